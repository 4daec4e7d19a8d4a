/*
 * Hands out the result engine and fresh data objects for it, with kind 1 the only engine kind
 * accepted.
 */
#include "platform/format/formatenginefactory.h"

#include "platform/core/error.h"

namespace platform::format {

std::shared_ptr<FormatEngine> FormatEngineFactory::CreateEngine(int32_t lEngineKind) const {
  // Any other kind throws before anything is built.
  if (lEngineKind != kResultEngine)
    throw Error::runtime(RuntimeError::InvalidProcedureCall, QStringLiteral("FormatEngineFactory::CreateEngine"));
  return std::make_shared<FormatEngine>();
}

std::shared_ptr<FormatEngineData> FormatEngineFactory::CreateEngineData() const {
  return std::make_shared<FormatEngineData>();
}

}  // namespace platform::format
