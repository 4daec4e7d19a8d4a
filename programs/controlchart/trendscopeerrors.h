#pragma once
// The error and event numbers of the QC graph program.
#include "platform/core/error.h"

#include <cstdint>

namespace trendscope {

namespace TrendscopeError {
// Printing the chart or the QC data print-out failed.
inline constexpr int32_t PrintFailed = platform::objectError(0x80040265u);
// The event log's note of a point included in or excluded from the QC statistics (not an error).
inline constexpr int32_t PointIncludedOrExcluded = platform::objectError(0x80040266u);
// A point outside the target mean +/- 4 SD cannot be included.
inline constexpr int32_t PointOutsideLimits = platform::objectError(0x80040267u);
// The result id names no control result.
inline constexpr int32_t NoSuchControlResult = platform::objectError(0x80040268u);
// The comment id names no stock comment.
inline constexpr int32_t NoSuchComment = platform::objectError(0x80040269u);
// The entry that stands for no comment cannot be changed, removed or moved.
inline constexpr int32_t NoCommentEntryFixed = platform::objectError(0x8004026Au);
// The event log cannot take the note of an include or exclude, so the point was left as it was.
inline constexpr int32_t EventLogUnavailable = platform::objectError(0x8004026Bu);
// The comment's stored text is no longer the one the change was made to (another window reworded it).
inline constexpr int32_t CommentChangedElsewhere = platform::objectError(0x8004026Cu);
}  // namespace TrendscopeError

}  // namespace trendscope
