#pragma once
// One row of the event log (the errors database named by PATHS/PATH_TO_ERRORSDB), written by the
// programs with a window for what they must leave a trace of. The user is the login name; the time
// is the clock's. A failure is raised.
#include <QString>
#include <cstdint>

namespace common {

void LogEvent(int32_t lNumber, int16_t nSeverity, const QString& sSource, const QString& sAdditionalString);

}  // namespace common
