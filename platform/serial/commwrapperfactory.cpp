/*
 * Builds a shared CommWrapper for a known mode, refusing any other mode number before a wrapper
 * exists.
 */
#include "platform/serial/commwrapperfactory.h"

#include "platform/core/error.h"

namespace platform::serial {

std::shared_ptr<CommWrapper> CommWrapperFactory::CreateCommWrapper(int32_t lMode,
                                                                   std::shared_ptr<IEventChannel> errorChannel) const {
  // Only 0 (serial port) and 1 (test files) pass; any other value raises an invalid-procedure-call
  // error.
  if (lMode != CommWrapper::kModeSerialPort && lMode != CommWrapper::kModeTestFiles) {
    throw Error(RuntimeError::InvalidProcedureCall, QStringLiteral("CommWrapperFactory"),
                QStringLiteral("Unknown wrapper mode %1").arg(lMode));
  }
  return std::make_shared<CommWrapper>(lMode, std::move(errorChannel));
}

}  // namespace platform::serial
