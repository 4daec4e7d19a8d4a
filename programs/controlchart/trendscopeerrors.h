#pragma once
// The error numbers of the QC graph program.
#include "platform/core/error.h"

#include <cstdint>

namespace trendscope {

namespace TrendscopeError {
// Printing the chart or the QC data print-out failed.
inline constexpr int32_t PrintFailed = platform::objectError(0x80040265u);
}  // namespace TrendscopeError

}  // namespace trendscope
