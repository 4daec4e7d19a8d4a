#pragma once
// What the collaborators of the library share: the source that their own errors start with, the
// bounds of a property-name table, and the one sample-cup counter of the process (memory only, so it
// starts again at 0 in every new process).
#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace collaborators {

// Bounds of the table by which a collaborator names the property shown by each column position.
enum enumCollabPropNameArrayLimits : int32_t {
  COLLAB_PROPNAME_FIRST_ROW = 0,
  COLLAB_PROPNAME_LAST_ROW = 127,
};

// Slot i names the property bound to column i of a data member; an empty text leaves it unbound.
using PropNameArray = QStringList;

class CollaboratorGlobals {
 public:
  static const QString& librarySource();
  // A table of 128 empty slots (COLLAB_PROPNAME_FIRST_ROW to COLLAB_PROPNAME_LAST_ROW).
  static PropNameArray emptyPropNameArray();
  // A table of `slotCount` empty slots with the named ones filled: {position, property name}.
  static PropNameArray propNameArray(std::initializer_list<std::pair<int, const char*>> named,
                                     int slotCount = COLLAB_PROPNAME_LAST_ROW + 1);

  // Search criteria of the condition texts. A text goes in through SqlQuote, so whatever it holds is
  // compared as data: " AND (column = 'O''Brien')", nothing for the empty text. A number:
  // " AND (column = -3)", nothing for 0.
  static QString textCriterion(const QString& column, const QString& value);
  static QString numberCriterion(const QString& column, int32_t value);

  // The last sample cup handed out, shared by every worklist object of the process.
  static int16_t lastSampleCup();
  static void setLastSampleCup(int16_t nSampleCup);
  // A new process as far as the counter goes; for tests.
  static void resetSampleCupCounter();

  // Error 91 (object not set), raised by this library.
  static platform::Error objectNotSet();
  // The object a call needs; error 91 when the holder has none.
  template <typename Pointer>
  static auto& objectSet(const Pointer& object) {
    if (!object) throw objectNotSet();
    return *object;
  }
};

}  // namespace collaborators
