#pragma once
// What the collaborators of the library share: the source that their own errors start with, the
// bounds of a property-name table, and the one sample-cup counter of the process (memory only, so it
// starts again at 0 in every new process).
#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <cstdint>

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
