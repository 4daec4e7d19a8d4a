/*
 * Holds the graph's choice and turns written date texts into day counts. An unwritten start or end
 * is filled from today's date at each call. The lists and the date format are read through a new
 * GraphStore on the shared connection each time, using the ids and name written before. Each
 * reading or writing member runs under the GraphSelection error trail with its own label.
 */
#include "programs/controlchart/graphselection.h"

#include "platform/core/clock.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/valueformatter.h"
#include "platform/db/connection.h"
#include "programs/controlchart/graphstore.h"

#include <QRegularExpression>
#include <cmath>

namespace trendscope {

namespace {

constexpr int kDefaultRangeDays = 30;
const platform::ErrorTrail kTrail(QStringLiteral("GraphSelection"));

// The day of a date text, read as "mm/dd/yyyy" unless it begins with the year.
double dayOfText(const QString& text) {
  // Four digits and then a slash or hyphen at the start (leading spaces allowed) mark a year-first
  // text; anything else is read as month first.
  static const QRegularExpression yearFirst(QStringLiteral("^\\s*\\d{4}[/-]"));
  const int32_t format = yearFirst.match(text).hasMatch() ? 3 : 1;
  QString normalised = text;
  // Hyphens become slashes so both year-first forms reach the formatter as one form (3). The floor
  // drops any time of day, so the day count is that day at 00:00.
  if (format == 3) normalised.replace(QLatin1Char('-'), QLatin1Char('/'));
  return std::floor(platform::ValueFormatter::DateTimeValue(normalised, format));
}

QString usText(double day) { return platform::OleDate::toDate(day).toString(QStringLiteral("MM/dd/yyyy")); }

}  // namespace

GraphSelection::GraphSelection(std::shared_ptr<platform::db::Connection> connection)
    : m_connection(std::move(connection)) {}

QString GraphSelection::DefaultStartDate() const { return usText(platform::Clock::today() - kDefaultRangeDays); }

void GraphSelection::setStartDate(const QString& value) {
  kTrail.plain("StartDate", [&] {
    // The text is parsed before either field changes, so a text that fails leaves both the day
    // count and the text as they were, and the two stay in step.
    m_startDay = dayOfText(value);
    m_StartDate = value;
  });
}

void GraphSelection::setEndDate(const QString& value) {
  kTrail.plain("EndDate", [&] {
    m_endDay = dayOfText(value);
    m_EndDate = value;
  });
}

double GraphSelection::RangeStart() const {
  // An unwritten start is recomputed on every call, so the default range moves with the clock.
  return m_StartDate.isEmpty() ? platform::Clock::today() - kDefaultRangeDays : m_startDay;
}

double GraphSelection::RangeEndExclusive() const {
  // Adding one makes the end day whole: for end day D the bound is D + 1, so a point at D + 0.75
  // falls inside and one at D + 1 does not.
  return (m_EndDate.isEmpty() ? platform::Clock::today() : m_endDay) + 1;
}

int32_t GraphSelection::DateFormat() const {
  return kTrail.plain("DateFormat", [&] { return GraphStore(m_connection).settings().dateFormat; });
}

QString GraphSelection::StartDateText() const {
  return kTrail.plain("StartDateText", [&] {
    return platform::ValueFormatter::FormatDate(RangeStart(), 1, GraphStore(m_connection).settings().dateFormat);
  });
}

QString GraphSelection::EndDateText() const {
  return kTrail.plain("EndDateText", [&] {
    // Subtracting one undoes the exclusive bound, so the end day itself is shown.
    return platform::ValueFormatter::FormatDate(RangeEndExclusive() - 1, 1,
                                                GraphStore(m_connection).settings().dateFormat);
  });
}

GraphDictionary GraphSelection::TestNames() const {
  return kTrail.plain("TestNames", [&] { return GraphStore(m_connection).testNames(); });
}

GraphDictionary GraphSelection::ControlNames() const {
  return kTrail.plain("ControlNames", [&] { return GraphStore(m_connection).controlNames(m_TestID); });
}

GraphDictionary GraphSelection::Lots() const {
  return kTrail.plain("Lots", [&] { return GraphStore(m_connection).lots(m_TestID, m_ControlName); });
}

GraphDictionary GraphSelection::Levels() const {
  // m_LotID is passed as the control id, because the ids that Lots() hands out are control ids,
  // one per control of the chosen name.
  return kTrail.plain("Levels", [&] { return GraphStore(m_connection).levels(m_TestID, m_LotID); });
}

}  // namespace trendscope
