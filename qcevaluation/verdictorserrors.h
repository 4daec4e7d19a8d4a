#pragma once
// Error numbers of the QC rules library and the one way it raises its own error.
#include <QString>
#include <cstdint>

#include "platform/core/error.h"
#include "platform/core/errortrail.h"

namespace verdictors {

inline constexpr int32_t kVerdictorsError = platform::objectError(0x80047E38u);
inline constexpr int32_t kRunFailedSingleRule = platform::objectError(0x80047E39u);
inline constexpr int32_t kRunFailedMultiRules = platform::objectError(0x80047E3Au);
inline constexpr int32_t kRunTooFewResults = platform::objectError(0x80047E3Bu);
inline constexpr int32_t kRunTooManyResults = platform::objectError(0x80047E3Cu);

// Every trail step of this library names the driver's class, whichever helper does the work.
inline const platform::ErrorTrail kVerdictorsTrail{QStringLiteral("Verdictors")};

// The library's own error carries no source or text: the trail steps above it say where it arose.
[[noreturn]] inline void raiseVerdictorsError() { throw platform::Error(kVerdictorsError, QString(), QString()); }

}  // namespace verdictors
