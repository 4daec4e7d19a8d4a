#pragma once
// The own change count after the last write of each row of one table, by rowid. Asked at every move
// of a recordset and written at every save: an open-addressing table (linear probing, at most half
// full), one probe in the usual case and no allocation per row.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::db {

class RowStamps {
 public:
  // The row's stamp; 0 when the row is not held (a held stamp is never 0).
  uint64_t stampOf(int64_t rowid) const;
  // Holds `stamp` (> 0) for the row, replacing the one held; true when the row was not held before.
  bool set(int64_t rowid, uint64_t stamp);
  // Lets go of every row whose stamp is at most `upTo`.
  void dropUpTo(uint64_t upTo);
  size_t size() const { return m_size; }
  template <typename Visit>
  void forEachStamp(Visit&& visit) const {
    for (const Slot& slot : m_slots)
      if (slot.stamp != 0) visit(slot.stamp);
  }

 private:
  struct Slot {
    int64_t rowid = 0;
    uint64_t stamp = 0;  // 0: empty
  };
  size_t firstProbe(int64_t rowid) const;
  void rebuild(size_t slotCount, uint64_t keepAbove);
  std::vector<Slot> m_slots;  // a power of two in size
  size_t m_size = 0;
  int m_shift = 64;
};

}  // namespace platform::db
