#pragma once
// The numbers the instrument proxy reports on its error channel. Status bits of the analyser are
// kStatusBitBase + 8 x byte index + bit, status codes kStatusBitBase + code.
#include "platform/core/error.h"

namespace instrument {

class IPError {
 public:
  static constexpr int32_t kStatusBitBase = platform::objectError(0x80047730u);
  static constexpr int32_t StatusLatched = platform::objectError(0x80047756u);
  static constexpr int32_t LotExchangeFailed = platform::objectError(0x8004775Du);
  static constexpr int32_t TemperaturesFrozen = platform::objectError(0x8004775Eu);
  static constexpr int32_t MessageCheckFailed = platform::objectError(0x80047761u);
  static constexpr int32_t MessageLogged = platform::objectError(0x80047762u);
  static constexpr int32_t CarouselLogged = platform::objectError(0x80047763u);
  static constexpr int32_t LotMessageLogged = platform::objectError(0x80047764u);
  static constexpr int32_t SequenceGap = platform::objectError(0x80047768u);
  // The numbering jumped too far to ask for what lies between: the message in hand is dropped and its
  // number taken.
  static constexpr int32_t SequenceJump = platform::objectError(0x80047769u);
  // A subscriber could not keep what a status message carries: the message is not acknowledged.
  static constexpr int32_t StatusNotStored = platform::objectError(0x8004776Au);
  // Missing numbers the analyser left unanswered were given up, and the message after them taken.
  static constexpr int32_t NumbersGivenUp = platform::objectError(0x80047773u);
  static constexpr int32_t LinkTestFailed = platform::objectError(0x80047775u);
  static constexpr int32_t DownloadNotReady = platform::objectError(0x80047776u);
  static constexpr int32_t LineResendRequested = platform::objectError(0x80047777u);
  static constexpr int32_t LineRefused = platform::objectError(0x80047778u);
  static constexpr int32_t LineUnanswered = platform::objectError(0x80047779u);
};

}  // namespace instrument
