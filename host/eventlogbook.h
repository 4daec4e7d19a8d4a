#pragma once
// How the host keeps an error event: a row of the event log (with the severity of its text) and a
// line that says it, with the number in hex and the text of the languages database where it has one.
#include <QString>
#include <cstdint>

namespace host {

class EventLogBook {
 public:
  // Empty paths keep events to the lines alone.
  EventLogBook(QString errorsDatabasePath, QString languagesDatabasePath, QString userId);

  // Logs the event; answers its line, and why it could not be logged when it could not.
  QString record(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) const;

  static QString hexNumber(int32_t lNumber);

 private:
  QString m_errorsDatabasePath;
  QString m_languagesDatabasePath;
  QString m_userId;
};

}  // namespace host
