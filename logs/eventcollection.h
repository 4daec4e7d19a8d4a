#pragma once
// The events of one viewing of the event list, captured once when the list is loaded: the key of each
// row (its row number and the moment it was logged) in time order and, when the list is sorted by
// number, the list's order over them. Every page and the print are read from these keys, so rows logged
// after the load change neither, and a page costs its own rows whichever page it is. A row is told by
// both parts of its key: a row number that a purge freed and a later row took again is not the row
// that was loaded.
//
// At a million events: 16 bytes a row in time order and 4 more in the list's order by number.
#include <cstdint>
#include <span>
#include <vector>

namespace chronicler {

class EventCollection {
 public:
  struct Key {
    int64_t rowid = 0;
    double when = 0;
  };

  EventCollection() = default;
  // `timeOrder`: the keys by time; `shownNumbers`: the number each row shows, in the same order, when
  // the list is sorted by number (empty: the list keeps the time order).
  EventCollection(std::vector<Key> timeOrder, const std::vector<int32_t>& shownNumbers);

  int64_t size() const { return static_cast<int64_t>(m_keys.size()); }
  bool isEmpty() const { return m_keys.empty(); }
  // The keys of the list's rows from `first` (counted from 0), at most `count` of them, in the list's order.
  std::vector<Key> listed(int64_t first, int64_t count) const;
  // Every key by time: the order of the print.
  std::span<const Key> inTimeOrder() const { return m_keys; }

  // The list's order by number: the shown number as its five-digit text ("%05d"), highest text first,
  // rows of the same number in the order given. Answers positions in `shownNumbers`.
  static std::vector<uint32_t> byNumberText(const std::vector<int32_t>& shownNumbers);

 private:
  std::vector<Key> m_keys;
  std::vector<uint32_t> m_byNumber;  // empty: the list is in time order
};

}  // namespace chronicler
