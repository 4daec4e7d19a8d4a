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
// The viewer shows one page at a time: CountEvents and GetPage ask the engine for the number of rows and
// for the rows of one page only (in the list's order), so a day of a million events costs one page.
// Detail rows (levels 11 to 13) are selected only with bDetail, whichever severity is chosen.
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
  // How many events the selection holds.
  int64_t CountEvents(const Selection& selection);
  // The rows from `firstRow` (counted from 0) on, at most `rows` of them, in the list's order.
  QVariantList GetPage(const Selection& selection, int64_t firstRow, int32_t rows);
  void Init(std::shared_ptr<platform::TextServer> objString);
  const std::shared_ptr<platform::TextServer>& textServer() const { return m_textServer; }

  // The condition on SeverityLevel of a choice (other choices are taken as all events).
  static QString severityCondition(int32_t enSeverityLevel, bool bDetail);
  // The query of `limit` rows of the selection from `offset` on (limit < 0: all) in the list's order,
  // its values appended to `values`.
  static QString pageQuery(const Selection& selection, int64_t offset, int64_t limit, QVariantList& values);
  // The query of their number.
  static QString countQuery(const Selection& selection, QVariantList& values);
  // The text of a severity level (1/11 warning, 2/12 error, 3/13 severe, 0/10 a notice: "Information";
  // any other level empty).
  QString FormatSeverityLevel(uint8_t level) const;

 private:
  void FormatSettings(const QString& path);
  void GetSessionStart(const QString& path);
  void BuildErrorStringsRS(const QString& path);
  QString MessageText(int32_t eventNumber) const;
  // The rows of the selection in the list's order, `limit` of them from `offset` (limit < 0: all),
  // as display rows.
  QVariantList readRows(const Selection& selection, int64_t offset, int64_t limit);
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
