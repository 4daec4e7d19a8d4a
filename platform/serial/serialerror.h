#pragma once
// Error numbers of the serial wrapper. They travel as the data of the wrapper's error event and as
// the number of the errors it raises.
#include "platform/core/error.h"

namespace platform::serial {

class SerialError {
 public:
  static constexpr int32_t OpenFailed = objectError(0x80047600u);
  static constexpr int32_t ReadFailed = objectError(0x80047601u);
  static constexpr int32_t WriteFailed = objectError(0x80047602u);
  static constexpr int32_t NotOpen = objectError(0x80047603u);
  static constexpr int32_t InputOverflow = objectError(0x80047604u);
  // No failure: a line that went away is open again (its owner logs it as a notice).
  static constexpr int32_t LineBack = objectError(0x80047605u);

  static Error make(int32_t number, const QString& description) {
    return Error(number, QStringLiteral("CommWrapper"), description);
  }
};

}  // namespace platform::serial
