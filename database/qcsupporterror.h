#pragma once
// The QC support archive's one error of its own: a missing row or a refused argument. It carries no
// text and no source; the trail steps above it say where it arose. The QC rule evaluation shares the
// number.
#include <QString>
#include <cstdint>

#include "platform/core/error.h"

namespace strongbox {

inline constexpr int32_t kQCSupportError = platform::objectError(0x80047E38u);

[[noreturn]] inline void raiseQCSupportError() { throw platform::Error(kQCSupportError, QString(), QString()); }

}  // namespace strongbox
