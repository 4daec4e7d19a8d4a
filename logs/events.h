#pragma once
// The event log reader (Chronicler): turns the logged events of a date range, a number range and a
// severity choice into display rows for the event log viewer (udtEventLog: number, date and time texts
// in the configured formats, severity text, message text in the configured language). It opens its own
// connections: the main database once for the formats and language, the languages database once for
// the message texts (kept in memory), the errors database at construction for the session start and
// again in every GetData.
//
// Event numbers: a logged object error 0x80040200 + n shows as n; a logged number that is not negative
// shows unchanged. The number range of GetData is a range of shown numbers and selects exactly the
// events that show a number in it (0 and 0: every event); the date range's end takes in its whole
// last second.
//
// The viewer captures the keys of its selection's rows once (LoadCollection, on any thread) and reads
// each page and the print from them (GetRows, GetAll): rows logged after the load change neither.
// Detail rows (levels 11 to 13) are selected only with bDetail, whichever severity is chosen.
#include "logs/eventcollection.h"
#include "reports/reportrecords.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class TextServer;
}

namespace chronicler {

enum enumSeverity : int32_t { ALL_EVENTS = 0, WARNINGS_ONLY = 1, ERRORS_ONLY = 2, SEVERE_ONLY = 3 };

class Events {
 public:
  // Offset of the system's own error numbers: logged number = 0x80040200 + event number.
  static constexpr int32_t kEventNumberBase = static_cast<int32_t>(0x80040200u);

  // Reads formats, language, session start and the message texts; raises what fails, with the step.
  Events();
  ~Events();
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  int32_t DateFormat() const { return m_dateFormat; }
  int32_t TimeFormat() const { return m_timeFormat; }
  int32_t Language() const { return m_language; }
  double SessionStarted() const { return m_sessionStart; }

  // A new collection of udtEventLog (possibly empty) in the order of the query's rows.
  QVariantList GetData(double dtStartDate, double dtEndDate, int32_t lStartRange, int32_t lEndRange,
                       int32_t enSeverityLevel, bool bDetail);

  // One choice of the viewer: the selection of GetData and the list's order (by date and time, or by
  // the shown number as its five-digit text, highest first, ties by date and time).
  struct Selection {
    double dtStartDate = 0;
    double dtEndDate = 0;
    int32_t lStartRange = 0;
    int32_t lEndRange = 0;
    int32_t enSeverityLevel = ALL_EVENTS;
    bool bDetail = false;
    bool bSortByEventNum = false;
  };
  // The keys of the selection's rows in the list's order, read from the errors database at `errorsPath`
  // with a connection of its own: it touches nothing of an Events object and may run on any thread.
  static EventCollection LoadCollection(const QString& errorsPath, const Selection& selection);
  // The errors database's path as the settings name it now.
  static QString errorsPath();
  // The display rows of the list's rows from `firstRow` (counted from 0), at most `rows` of them, in the
  // list's order; and every row of the collection in time order, as the print takes them. A row gone
  // from the log since the load (a purge) is left out.
  QVariantList GetRows(const EventCollection& collection, int64_t firstRow, int32_t rows);
  QVariantList GetAll(const EventCollection& collection);
  // GetAll from the errors database at `errorsPath`, with a connection of its own. It changes nothing of
  // this object once a read has made the text server (or Init gave one), so from then on it may run on
  // another thread as long as nothing calls Init meanwhile.
  QVariantList GetAll(const EventCollection& collection, const QString& errorsPath);
  // A part of GetAll: the rows of at most `count` keys in time order from `first` (counted from 0), so
  // that a print of a long day takes its rows a part at a time. The same thread rule as GetAll.
  QVariantList GetPart(const EventCollection& collection, const QString& errorsPath, int64_t first, int64_t count);
  void Init(std::shared_ptr<platform::TextServer> objString);
  const std::shared_ptr<platform::TextServer>& textServer() const { return m_textServer; }

  // The condition on SeverityLevel of a choice (other choices are taken as all events).
  static QString severityCondition(int32_t enSeverityLevel, bool bDetail);
  // The query of the selection's display columns in time order (GetData), and that of its keys (row
  // number, time, number) in the same order (LoadCollection); the values are appended to `values`.
  static QString rowsQuery(const Selection& selection, QVariantList& values);
  static QString keysQuery(const Selection& selection, QVariantList& values);
  // The text of a severity level (1/11 warning, 2/12 error, 3/13 severe; any other level, a notice,
  // empty).
  QString FormatSeverityLevel(uint8_t level) const;

 private:
  void FormatSettings(const QString& path);
  void GetSessionStart(const QString& path);
  void BuildErrorStringsRS(const QString& path);
  QString MessageText(int32_t eventNumber) const;
  // The display row of one logged event (Number, DateAndTime, SeverityLevel, AdditionalString).
  docuforge::udtEventLog displayRow(const QVariant& number, const QVariant& when, const QVariant& level,
                                    const QVariant& additional) const;
  // The display rows of the keys still in the log, in their order.
  QVariantList readKeys(std::span<const EventCollection::Key> keys, const QString& errorsPath);
  const std::shared_ptr<platform::TextServer>& ensureTextServer();
  // The selection's WHERE clause, its values appended to `values`.
  static QString whereOf(const Selection& selection, QVariantList& values);

  int32_t m_dateFormat = 0;
  int32_t m_timeFormat = 0;
  int32_t m_language = 0;
  double m_sessionStart = 0;
  // The message texts by ID: the language columns (English first) of the table Errors.
  QHash<int32_t, std::vector<QVariant>> m_errorTexts;
  std::shared_ptr<platform::TextServer> m_textServer;
};

}  // namespace chronicler
