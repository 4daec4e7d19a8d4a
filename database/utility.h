#pragma once
// Library-wide helpers: the member number to key name look-up that the data object and the factory
// share, and the innermost source of the errors this library raises itself.
#include "database/datamembers.h"

#include <QString>

namespace strongbox {

class Utility {
 public:
  // The source that errors raised by this library start their trail with.
  static const QString& librarySource();
  // The member's key name; a number without a member raises 327 with this step in its trail.
  static const QString& GetDataMemberName(int32_t member);
};

}  // namespace strongbox
