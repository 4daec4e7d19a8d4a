#pragma once
// How far a clock may step without being wrong: the one answer that every judgement of "made before"
// or "made after" takes, so that none of them reads a time sync as a clock set wrong.
//
// A time sync steps a drifting clock by seconds, at most a few minutes (a PC clock drifts a few seconds
// a day and may go weeks without a sync). Two moments (UTC) no further apart than that may have been
// made in either order; only a larger step back tells of a clock that was set wrong. Local stamps also
// repeat an hour when summer time ends, so between two local stamps the bound is an hour more.
#include <cstdint>

namespace platform {

class TimeSync {
 public:
  // The largest step of a time sync, in seconds.
  static constexpr int64_t kLargestStepSeconds = 10 * 60;
  // The largest step back between two local stamps that says nothing of a wrong clock: a time sync's
  // step and summer time's repeated hour.
  static constexpr int64_t kLargestLocalStepBackSeconds = kLargestStepSeconds + 60 * 60;

  // Whether a moment `secondsLater` after another (negative: before it) is clearly later, more than a
  // time sync could have moved it.
  static constexpr bool clearlyLater(double secondsLater) {
    return secondsLater > static_cast<double>(kLargestStepSeconds);
  }
  // The same between two local stamps (day counts), which summer time also steps back by an hour.
  static constexpr bool clearlyLaterLocal(double daysLater) {
    return daysLater * 86400.0 > static_cast<double>(kLargestLocalStepBackSeconds);
  }
};

}  // namespace platform
