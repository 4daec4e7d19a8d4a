#pragma once
// Where the result formatter gets its engine and the engine's data object. Engine kind 1 is the
// result engine (formatengine.h), the only one there is; any other kind raises Invalid procedure
// call (5), so a caller that asks for an engine it does not know fails at once instead of formatting
// with rules it did not choose.
#include "platform/format/formatengine.h"
#include "platform/format/formatenginedata.h"

#include <cstdint>
#include <memory>

namespace platform::format {

class FormatEngineFactory {
 public:
  static constexpr int32_t kResultEngine = 1;

  std::shared_ptr<FormatEngine> CreateEngine(int32_t lEngineKind) const;
  std::shared_ptr<FormatEngineData> CreateEngineData() const;
};

}  // namespace platform::format
