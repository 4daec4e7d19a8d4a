#pragma once
// The keyed list that look-ups hand to their callers: entries in the order they were added, Add of a
// key that is there raises 457, Item or Remove of a missing key raises 5. Unlike KeyedCollection,
// keys compare case-sensitively unless text compare is asked for, as the old dictionary's default did.
#include "platform/core/error.h"

#include <QString>
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

enum class DictionaryCompare { Binary, Text };

template <typename Key, typename Value>
class Dictionary {
 public:
  explicit Dictionary(DictionaryCompare compareMode = DictionaryCompare::Binary) : m_compareMode(compareMode) {}

  void Add(const Key& key, Value value) {
    if (find(key) != m_items.end()) throw Error::runtime(RuntimeError::KeyAlreadyAssociated, kSource);
    m_items.emplace_back(key, std::move(value));
  }
  bool Exists(const Key& key) const { return find(key) != m_items.end(); }
  const Value& Item(const Key& key) const { return const_cast<Dictionary*>(this)->Item(key); }
  Value& Item(const Key& key) {
    auto it = find(key);
    if (it == m_items.end()) throw Error::runtime(RuntimeError::InvalidProcedureCall, kSource);
    return it->second;
  }
  // 1-based position, as the old collection counted.
  Value& ItemAt(int position) {
    if (position < 1 || position > Count()) throw Error::runtime(RuntimeError::SubscriptOutOfRange, kSource);
    return m_items[static_cast<size_t>(position - 1)].second;
  }
  void Remove(const Key& key) {
    auto it = find(key);
    if (it == m_items.end()) throw Error::runtime(RuntimeError::InvalidProcedureCall, kSource);
    m_items.erase(it);
  }
  void RemoveAll() { m_items.clear(); }
  int Count() const { return static_cast<int>(m_items.size()); }
  std::vector<Key> Keys() const { return collect([](const auto& item) { return item.first; }); }
  std::vector<Value> Items() const { return collect([](const auto& item) { return item.second; }); }
  DictionaryCompare compareMode() const { return m_compareMode; }

  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  static inline const QString kSource = QStringLiteral("Dictionary");

  bool sameKey(const Key& a, const Key& b) const {
    // Case folding keeps a text's length: texts of other lengths differ, and that is seen at once.
    if constexpr (std::is_same_v<Key, QString>)
      return a.size() == b.size() &&
             a.compare(b, m_compareMode == DictionaryCompare::Text ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    else
      return a == b;
  }
  auto find(const Key& key) {
    return std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return sameKey(item.first, key); });
  }
  auto find(const Key& key) const {
    return std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return sameKey(item.first, key); });
  }
  template <typename Pick>
  auto collect(Pick pick) const {
    std::vector<std::decay_t<decltype(pick(m_items.front()))>> out;
    out.reserve(m_items.size());
    for (const auto& item : m_items) out.push_back(pick(item));
    return out;
  }

  DictionaryCompare m_compareMode;
  std::vector<std::pair<Key, Value>> m_items;
};

}  // namespace platform
