#include "platform/core/foreignerror.h"

#include <stdexcept>

namespace platform {

Error foreignError(const std::exception& exception, const QString& source) {
  if (const auto* own = dynamic_cast<const Error*>(&exception)) return *own;
  const int32_t number = dynamic_cast<const std::out_of_range*>(&exception)    ? RuntimeError::SubscriptOutOfRange
                         : dynamic_cast<const std::overflow_error*>(&exception) ? RuntimeError::Overflow
                                                                                : RuntimeError::InvalidProcedureCall;
  return Error(number, source,
               QStringLiteral("%1 (%2)").arg(runtimeErrorDescription(number), QString::fromLocal8Bit(exception.what())));
}

}  // namespace platform
