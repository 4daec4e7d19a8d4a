#pragma once
// Where every error of a plain program's windows ends: the text in the message form (modal, OK only,
// exclamation, no title, no time-out), then every window of the program closes, which ends it (with a
// code that says so: endedOnFatalError). When
// the message form itself fails (a text too large to fit, say), a plain system box shows that failure's
// number, description and source, a line each, and the windows stay open.
#include "programs/common/frmmessage.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace common {

// Shows the text and closes every window. A program whose fatal message has its own icon and title (the
// export program's: critical, "Fatal Error") names them.
void FatalMessage(const QString& sMessage, int32_t nIcon = EXCLAMATION, const QString& sTitle = {});
// The three-argument entry: shows the description alone.
void ReportError(int32_t lNumber, const QString& sSource, const QString& sDescription);
// The text the windows' handlers pass: the description, CR LF, the number in decimal (ErrorText's form).
QString FatalText(int32_t lNumber, const QString& sDescription);

// Whether a fatal message has closed the program's windows (the program then ends with exit code 6).
bool endedOnFatalError();

// The system box of the last resort; tests replace it (an empty function restores the default).
void setFatalFallback(std::function<void(const QString& text)> fallback);

}  // namespace common
