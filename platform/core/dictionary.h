#pragma once
// The keyed list that look-ups hand to their callers: entries in the order they were added, Add of a
// key that is there raises 457, Item or Remove of a missing key raises 5. Unlike KeyedCollection,
// keys compare case-sensitively unless text compare is asked for.
#include "platform/core/error.h"
#include "platform/core/textidentity.h"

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
    const size_t hash = hashOf(key);
    if (find(key, hash) != m_items.end()) throw Error::runtime(RuntimeError::KeyAlreadyAssociated, kSource);
    m_items.emplace_back(key, std::move(value));
    if constexpr (kHashedKeys) m_hashes.push_back(hash);
  }
  // Adds the item last under the key, dropping the entry the key had: one look-up where Exists,
  // Remove and Add take three.
  void Replace(const Key& key, Value value) {
    auto it = find(key);
    size_t hash = 0;
    if (it != m_items.end()) {
      const auto position = it - m_items.begin();
      if constexpr (kHashedKeys) {
        hash = m_hashes[static_cast<size_t>(position)];  // the same key, so the same hash
        m_hashes.erase(m_hashes.begin() + position);
      }
      m_items.erase(it);
    } else {
      hash = hashOf(key);
    }
    m_items.emplace_back(key, std::move(value));
    if constexpr (kHashedKeys) m_hashes.push_back(hash);
  }
  bool Exists(const Key& key) const { return find(key) != m_items.end(); }
  const Value& Item(const Key& key) const { return const_cast<Dictionary*>(this)->Item(key); }
  Value& Item(const Key& key) {
    auto it = find(key);
    if (it == m_items.end()) throw Error::runtime(RuntimeError::InvalidProcedureCall, kSource);
    return it->second;
  }
  // 1-based position: the first entry is 1.
  Value& ItemAt(int position) {
    if (position < 1 || position > Count()) throw Error::runtime(RuntimeError::SubscriptOutOfRange, kSource);
    return m_items[static_cast<size_t>(position - 1)].second;
  }
  void Remove(const Key& key) {
    auto it = find(key);
    if (it == m_items.end()) throw Error::runtime(RuntimeError::InvalidProcedureCall, kSource);
    if constexpr (kHashedKeys) m_hashes.erase(m_hashes.begin() + (it - m_items.begin()));
    m_items.erase(it);
  }
  void RemoveAll() {
    m_items.clear();
    m_hashes.clear();
  }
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
  // Text keys are looked up often (a data object's open members, by key name): each carries a hash of
  // its text, folded under text compare, and texts are compared only where the hashes agree.
  static constexpr bool kHashedKeys = std::is_same_v<Key, QString>;

  size_t hashOf(const Key& key) const {
    size_t hash = 0;
    if constexpr (kHashedKeys) {
      const bool fold = m_compareMode == DictionaryCompare::Text;
      for (const QChar c : key) {
        char32_t unit = c.unicode();
        if (fold) {
          // Keys that compare equal fold to the same units: an ASCII fold is hashed as it is, any
          // other as one mark, so that folding a pair of surrogates whole or unit by unit agrees.
          if (unit < 0x80) {
            unit |= static_cast<char32_t>(unit - u'A' < 26u) << 5;  // A-Z to a-z
          } else {
            unit = QChar::toCaseFolded(unit);
            if (unit >= 0x80) unit = 0x80;
          }
        }
        hash = hash * 31 + unit;
      }
    }
    return hash;
  }
  bool sameKey(const Key& a, const Key& b) const {
    // Case folding keeps a text's length: texts of other lengths differ, and that is seen at once.
    if constexpr (std::is_same_v<Key, QString>)
      return a.size() == b.size() &&
             (a == b || (m_compareMode == DictionaryCompare::Text && a.compare(b, Qt::CaseInsensitive) == 0));
    else
      return a == b;
  }
  // The item under the key, else end(); `hash`: the key's hashOf when the caller has it.
  template <typename Self>
  static auto findIn(Self& self, const Key& key, const size_t* hash) {
    if constexpr (kHashedKeys) {
      // Callers often look up with the very text they added under (a shared copy): found without
      // hashing.
      for (auto it = self.m_items.begin(); it != self.m_items.end(); ++it)
        if (isSameTextObject(it->first, key)) return it;
      const size_t wanted = hash ? *hash : self.hashOf(key);
      auto it = self.m_items.begin();
      for (size_t i = 0; i < self.m_items.size(); ++i, ++it)
        if (self.m_hashes[i] == wanted && self.sameKey(it->first, key)) return it;
      return it;
    } else {
      return std::find_if(self.m_items.begin(), self.m_items.end(),
                          [&](const auto& item) { return self.sameKey(item.first, key); });
    }
  }
  auto find(const Key& key, size_t hash) { return findIn(*this, key, &hash); }
  auto find(const Key& key) { return findIn(*this, key, nullptr); }
  auto find(const Key& key) const { return findIn(*this, key, nullptr); }
  template <typename Pick>
  auto collect(Pick pick) const {
    std::vector<std::decay_t<decltype(pick(m_items.front()))>> out;
    out.reserve(m_items.size());
    for (const auto& item : m_items) out.push_back(pick(item));
    return out;
  }

  DictionaryCompare m_compareMode;
  std::vector<std::pair<Key, Value>> m_items;
  std::vector<size_t> m_hashes;  // per item, for text keys only
};

}  // namespace platform
