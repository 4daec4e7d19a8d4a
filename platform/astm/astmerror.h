#pragma once
// Error numbers of the record layer. They travel as the number text of ErrorFromLIS and as the
// number of the errors the layer raises to its caller.
#include "platform/core/error.h"

namespace platform::astm {

class AstmError {
 public:
  static constexpr int32_t NoSession = objectError(0x80047680u);          // no session established
  static constexpr int32_t InvalidRecord = objectError(0x80047681u);      // a record given cannot be written
  static constexpr int32_t InvalidArgument = objectError(0x80047682u);    // control characters, timers
  static constexpr int32_t MessageAborted = objectError(0x80047683u);     // our message did not get through
  static constexpr int32_t MessageIncomplete = objectError(0x80047684u);  // a received message was cut
  static constexpr int32_t MessageMalformed = objectError(0x80047685u);   // a received message makes no sense
  static constexpr int32_t NoAnswer = objectError(0x80047686u);           // a query was not answered
  static constexpr int32_t LineDown = objectError(0x80047687u);           // the port cannot be used
  static constexpr int32_t ReceptionTooLarge = objectError(0x80047688u);  // a reception went over its limit
  static constexpr int32_t QueryNotAnswered = objectError(0x80047689u);   // the LIS asked what we do not answer
  static constexpr int32_t MessageNotHandled = objectError(0x8004768Au);  // a message kept could not be handled yet

  static Error make(int32_t number, const QString& source, const QString& description) {
    return Error(number, source, description);
  }
};

}  // namespace platform::astm
