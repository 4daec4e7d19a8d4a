#pragma once
// The report writer's error convention: each procedure re-raises what fails in it with
// "|ReportManager::<name>" appended to the source, the first one on the trail also "(ADOError)-" and
// the innermost description, and with the number and description its table gives.
#include <QString>

#include "platform/core/error.h"
#include "reports/docuforgeerrors.h"

namespace docuforge::trail {

inline const QString& className() {
  static const QString name = QStringLiteral("ReportManager");
  return name;
}

inline QString AddAdoErrorTag(const QString& source, const QString& description) {
  if (source.contains(QLatin1String("(ADOError)"))) return source;
  return source + QStringLiteral("(ADOError)-") + description;
}

// What a procedure's handler raises in place of the error that reached it.
enum class Raise {
  PrintingError,                 // 0x80047A45 "PRINTING ERROR"
  InnerNumberPrintingError,      // the inner number, "PRINTING ERROR"
  Inner,                         // the inner number and description
  InnerDescriptionPrintingError  // 0x80047A45, the inner description followed by "PRINTING ERROR"
};

template <typename Body>
decltype(auto) procedure(const char* name, Raise raise, Body&& body) {
  try {
    return body();
  } catch (const platform::Error& error) {
    const QString source =
        AddAdoErrorTag(error.source() + platform::trailEntry(className(), QLatin1String(name)), error.description());
    switch (raise) {
      case Raise::PrintingError: throw platform::Error(kPrintingError, source, printingErrorText());
      case Raise::InnerNumberPrintingError: throw platform::Error(error.number(), source, printingErrorText());
      case Raise::Inner: throw platform::Error(error.number(), source, error.description());
      case Raise::InnerDescriptionPrintingError:
        throw platform::Error(kPrintingError, source, error.description() + printingErrorText());
    }
    throw;
  }
}

// A failure a procedure finds itself; its own handler adds its name a second time.
[[noreturn]] inline void fail(const char* name) {
  throw platform::Error(kPrintingError, platform::trailEntry(className(), QLatin1String(name)), printingErrorText());
}

// Runs one step of a report event; a type mismatch (13) is passed over so that the next step runs, as
// the report events do with each of their steps.
template <typename Body>
void step(Body&& body) {
  try {
    body();
  } catch (const platform::Error& error) {
    if (error.number() != platform::RuntimeError::TypeMismatch) throw;
  }
}

}  // namespace docuforge::trail
