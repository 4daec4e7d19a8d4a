#pragma once
// Whether two texts are one text object: the same characters in memory, of the same length. Caches that
// keep a copy of each text they were asked with use it to find that text again without hashing or
// comparing it. Sound for what a kept copy can hold: a text Qt owns cannot change while the copy
// shares it (a change makes the writer's own copy first), and a literal never changes. Texts made with
// QString::fromRawData over memory that changes must not be kept this way.
#include <QString>

namespace platform {

inline bool isSameTextObject(const QString& kept, const QString& asked) {
  return kept.constData() == asked.constData() && kept.size() == asked.size();
}

}  // namespace platform
