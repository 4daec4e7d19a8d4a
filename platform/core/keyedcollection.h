#pragma once
// An ordered keyed collection with the old runtime's rules: adding a key that is there raises 457,
// reading or removing a key that is not there raises 5. Keys of text compare without case, as the
// old collection's did. Iteration follows insertion order.
#include "platform/core/error.h"

#include <QString>
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

template <typename Key, typename Value>
class KeyedCollection {
 public:
  void Add(const Key& key, Value value) {
    if (find(key) != m_items.end()) throw Error::runtime(RuntimeError::KeyAlreadyAssociated, kSource);
    m_items.emplace_back(key, std::move(value));
  }
  bool Exists(const Key& key) const { return find(key) != m_items.end(); }
  Value& Item(const Key& key) {
    auto it = find(key);
    if (it == m_items.end()) throw Error::runtime(RuntimeError::InvalidProcedureCall, kSource);
    return it->second;
  }
  const Value& Item(const Key& key) const { return const_cast<KeyedCollection*>(this)->Item(key); }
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
  std::vector<Key> Keys() const {
    std::vector<Key> keys;
    keys.reserve(m_items.size());
    for (const auto& item : m_items) keys.push_back(item.first);
    return keys;
  }
  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  static inline const QString kSource = QStringLiteral("Collection");
  static bool sameKey(const Key& a, const Key& b) {
    if constexpr (std::is_same_v<Key, QString>)
      return a.compare(b, Qt::CaseInsensitive) == 0;
    else
      return a == b;
  }
  auto find(const Key& key) {
    return std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return sameKey(item.first, key); });
  }
  auto find(const Key& key) const {
    return std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return sameKey(item.first, key); });
  }
  std::vector<std::pair<Key, Value>> m_items;
};

}  // namespace platform
