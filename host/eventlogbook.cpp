#include "host/eventlogbook.h"

#include "database/emsupportarchive.h"
#include "instrument/errortexts.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"

namespace host {

namespace {
constexpr int32_t kErrorTextOffset = static_cast<int32_t>(0x80040200u);
constexpr int16_t kError = 2;
}

void EventCounts::add(int16_t severity) {
  if (severity == LoggedEvent::kNotice) {
    ++notices;
  } else if (severity == LoggedEvent::kWarning) {
    ++warnings;
  } else {
    ++errors;
  }
}

QString EventCounts::text() const {
  return QStringLiteral("notices %1, warnings %2, errors %3").arg(notices).arg(warnings).arg(errors);
}

EventLogBook::EventLogBook(QString errorsDatabasePath, QString languagesDatabasePath, QString userId)
    : m_errorsDatabasePath(std::move(errorsDatabasePath)),
      m_languagesDatabasePath(std::move(languagesDatabasePath)),
      m_userId(std::move(userId)) {}

QString EventLogBook::hexNumber(int32_t lNumber) {
  return QStringLiteral("0x%1").arg(static_cast<uint32_t>(lNumber), 8, 16, QLatin1Char('0')).toUpper().replace(
      QStringLiteral("0X"), QStringLiteral("0x"));
}

QString EventLogBook::kindOf(int16_t severity) {
  switch (severity) {
    case LoggedEvent::kNotice: return QStringLiteral("notice");
    case LoggedEvent::kWarning: return QStringLiteral("warning");
    case kError: return QStringLiteral("error");
    default: return QStringLiteral("severe error");
  }
}

LoggedEvent EventLogBook::record(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) const {
  QString text;
  QString notLogged;
  int16_t severity = LoggedEvent::kWarning;
  if (!m_errorsDatabasePath.isEmpty()) {
    try {
      strongbox::EMSupportArchive archive;
      archive.Setup(m_errorsDatabasePath, m_languagesDatabasePath, QStringLiteral("English"));
      if (platform::isObjectError(lNumber)) {
        const strongbox::typeGetErrorData found = archive.GetError(lNumber - kErrorTextOffset);
        if (found.lID != -1) {
          text = found.sMessage;
          severity = found.nSeverity;
        }
      }
      strongbox::typeErrorLogData row;
      row.lNumber = lNumber;
      row.nSeverity = severity;
      row.sSource = sSource;
      row.sAdditionalString = sAdditionalString;
      row.sUserID = m_userId;
      row.dtDate = platform::Clock::now();
      if (!archive.LogError(row)) notLogged = QStringLiteral(" (not logged)");
    } catch (const platform::Error& e) {
      notLogged = QStringLiteral(" (not logged: %1)").arg(e.description());
    }
  }
  // A number without a text of its own (an analyser status bit the table leaves out, a runtime error) is
  // still said in words.
  if (text.isEmpty()) text = instrument::ErrorTexts::text({lNumber, sSource, sAdditionalString});
  const QString note = m_notes.value(lNumber);
  const QString after = QStringLiteral("%1 [%2]%3%4").arg(text, sAdditionalString,
                                                         note.isEmpty() ? QString() : QLatin1Char(' ') + note, notLogged);
  return {severity, QStringLiteral("%1 %2 %3: %4").arg(kindOf(severity), hexNumber(lNumber), sSource, after),
          QStringLiteral("%1 %2: %3").arg(kindOf(severity), hexNumber(lNumber), after)};
}

}  // namespace host
