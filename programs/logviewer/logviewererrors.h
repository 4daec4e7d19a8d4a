#pragma once
// The numbers the event log viewer writes to the event log.
#include "platform/core/error.h"

namespace logscope {

// A wrong entry in the detailed view's password window (the entry itself is never logged).
inline constexpr int32_t kWrongPassword = platform::objectError(0x80047DA0u);

}  // namespace logscope
