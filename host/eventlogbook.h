#pragma once
// How the host keeps an event of the error channels: a row of the event log (with the severity of its
// text) and a line that says it: what kind of event it is (a notice such as a cup loaded or an
// adjustment accepted, a warning, an error), the number in hex and what it means, in the text of the
// languages database where it has one and otherwise as the line watcher says it.
#include <QHash>
#include <QString>
#include <cstdint>

namespace host {

// What one event was, by the severity of its text.
struct LoggedEvent {
  static constexpr int16_t kNotice = 0;
  static constexpr int16_t kWarning = 1;

  int16_t severity = kWarning;
  QString line;
  // The same for a person at the console: without the source (the procedures it passed through, which the
  // event log keeps).
  QString said;
};

// The events of a run, by kind.
struct EventCounts {
  int notices = 0;
  int warnings = 0;
  int errors = 0;

  void add(int16_t severity);
  int total() const { return notices + warnings + errors; }
  // "notices N, warnings N, errors N".
  QString text() const;
};

class EventLogBook {
 public:
  // Empty paths keep events to the lines alone.
  EventLogBook(QString errorsDatabasePath, QString languagesDatabasePath, QString userId);

  // Logs the event; answers its severity and its line, which says why it could not be logged when it
  // could not.
  LoggedEvent record(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) const;

  // Appends `note` to the lines of events numbered `lNumber` (what they are about: the LIS line, say).
  void explain(int32_t lNumber, const QString& note) { m_notes.insert(lNumber, note); }

  static QString hexNumber(int32_t lNumber);
  // "notice", "warning", "error" or "severe error".
  static QString kindOf(int16_t severity);

 private:
  QString m_errorsDatabasePath;
  QString m_languagesDatabasePath;
  QString m_userId;
  QHash<int32_t, QString> m_notes;
};

}  // namespace host
