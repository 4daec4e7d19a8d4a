#pragma once
// The old keyed collection: a Dictionary whose text keys compare without regard to case.
#include "platform/core/dictionary.h"

namespace platform {

template <typename Key, typename Value>
class KeyedCollection : public Dictionary<Key, Value> {
 public:
  KeyedCollection() : Dictionary<Key, Value>(DictionaryCompare::Text) {}
};

}  // namespace platform
