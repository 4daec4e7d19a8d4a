/*
 * Numbers of texts that the QC graph's data components look up in the text server. Each value is a
 * lookup key, not a count or range: To lies far above From, and Comment below both.
 */
#pragma once
// Text numbers of the text server that the QC graph's data components use.
#include <cstdint>

namespace trendscope::TrendscopeText {

inline constexpr int32_t From = 240;
inline constexpr int32_t To = 573;
inline constexpr int32_t Level = 301;
inline constexpr int32_t Lot = 317;
inline constexpr int32_t NewComment = 341;
inline constexpr int32_t OperatorID = 375;
inline constexpr int32_t Result = 455;
inline constexpr int32_t OutsideLimits = 564;
inline constexpr int32_t Z = 628;
inline constexpr int32_t Comment = 115;
inline constexpr int32_t DateTimeResulted = 1270;
inline constexpr int32_t NoComment = 2300;
inline constexpr int32_t AskExclude = 2301;
inline constexpr int32_t IsExcluded = 2302;
inline constexpr int32_t CommentNoLongerStored = 2307;
inline constexpr int32_t StampAfterToday = 2310;
inline constexpr int32_t StampOutOfOrder = 2313;

}  // namespace trendscope::TrendscopeText
