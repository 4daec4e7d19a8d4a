/*
 * Turns the stored control results of the selected level and date range into what the graph window
 * shows: formatted points, chart series, target and actual statistics, titles and axis labels.
 * Every getter goes through read(), which keeps one snapshot of settings, targets and points. That
 * snapshot is reused while the level, range, today's date, the language and the connection's
 * change stamp stay the same. IncludePoint writes a point's inclusion and its log entry within one
 * atomic run of the connection. ReportRecordset shapes already formatted rows into the data
 * print-out's table.
 */
#include "programs/controlchart/graphdata.h"

#include "database/emsupportarchive.h"
#include "platform/core/accountname.h"
#include "platform/core/clock.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/timesync.h"
#include "platform/core/valueformatter.h"
#include "platform/db/connection.h"
#include "platform/reporting/datatable.h"
#include "programs/controlchart/graphselection.h"
#include "programs/controlchart/graphstore.h"
#include "programs/controlchart/qcstatistics.h"
#include "programs/controlchart/trendscopeerrors.h"
#include "programs/controlchart/trendscopetexts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace trendscope {

using platform::ValueFormatter;

namespace {

// Serves both as the error trail's class name and as the source prefix of the log row.
const QString kClass = QStringLiteral("GraphData");
const platform::ErrorTrail kTrail(kClass);

// Digits shown of values without a configured number of significant digits.
constexpr int32_t kDefaultSigDigits = 3;
// Series colours (0xBBGGRR, red in the low byte) by kit lot, in the order the lots first appear.
constexpr int32_t kSeriesColours[] = {0x000000, 0xFF0000, 0x008000, 0x800080, 0x0080FF, 0x808000};
// Used with the colour table in ChartSeries. Because both hold six entries, the seventh kit lot
// repeats the first lot's shape and colour.
constexpr int kMarkerShapes = 6;

// The column names of the data print-out's rows, which its layout binds by name.
const QStringList kReportColumns = {"Included", "TimeDateResulted", "Result", "Z", "KitLot", "AgnLot",
                                    "TimeDateAdjustment", "OperatorID", "Comment"};

// The fixed-width year-to-second form makes text order match time order, so grid columns can sort
// by these keys as strings.
QString sortKey(double dayCount) {
  return platform::OleDate::toDateTime(dayCount).toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Marks each point dated later than a point measured after it (by key): its clock was ahead, or a
// later one's behind. Points come in the order measured. Their moments (UTC) decide where both are
// kept, so summer time's repeated hour marks none; a time sync's step is no wrong clock either.
void markStampsOutOfOrder(std::vector<typeGraphPoint>& points, const std::vector<StoredPoint>& stored) {
  using platform::TimeSync;
  // Walked from the last point back, these hold the earliest stamp seen among the points measured
  // later. Each is empty until a later point of its kind has been seen.
  std::optional<int64_t> earliestLaterMoment;
  std::optional<double> earliestLaterStamp;           // of every later point
  std::optional<double> earliestLaterStampWithout;    // of the later points without a moment
  // Sets the running minimum, or starts it with the first value.
  const auto lower = [](auto& earliest, auto value) { earliest = earliest ? std::min(*earliest, value) : value; };
  // Iterates from the end with an unsigned index; the condition stops after index 0. stored[i]
  // lines up with points[i] because load makes one point per stored row, in the same order.
  for (size_t i = points.size(); i-- > 0;) {
    const StoredPoint& point = stored[i];
    bool outOfOrder = false;
    // A point with a UTC moment is judged by UTC against later points that have a moment, and by
    // local stamp against later points that lack one. Only UTC comparisons cover the moments where
    // local time repeats.
    if (point.analyzedUtc) {
      outOfOrder = (earliestLaterMoment && TimeSync::clearlyLater(double(*point.analyzedUtc - *earliestLaterMoment))) ||
                   (earliestLaterStampWithout && TimeSync::clearlyLaterLocal(point.timeAnalyzed - *earliestLaterStampWithout));
      lower(earliestLaterMoment, *point.analyzedUtc);
    } else {
      // A point without a moment can be compared only by local stamp, so it is checked against
      // every later point. Example: if A is stamped 10:00 and B, measured after it, 09:00, walking
      // back meets B first. A is then marked when TimeSync::clearlyLaterLocal accepts the one-hour
      // difference.
      outOfOrder = earliestLaterStamp && TimeSync::clearlyLaterLocal(point.timeAnalyzed - *earliestLaterStamp);
      lower(earliestLaterStampWithout, point.timeAnalyzed);
    }
    lower(earliestLaterStamp, point.timeAnalyzed);
    points[i].bStampOutOfOrder = outOfOrder;
  }
}

}  // namespace

// Everything one call reads: the configuration, the level's targets and its points in the range.
struct GraphData::Snapshot {
  GraphSettings settings;
  LevelTargets targets;
  std::vector<typeGraphPoint> points;
  QCStatistics actual;

  // Targets without a configured digit count (zero or less) use 3 significant digits.
  int32_t sigDigits() const { return targets.sigDigits > 0 ? targets.sigDigits : kDefaultSigDigits; }
  QString number(double value) const { return ValueFormatter::FormatSignificant(value, sigDigits(), settings.decimalFormat); }
  QString dateTime(double dayCount) const {
    return ValueFormatter::FormatDateTime(dayCount, settings.timeFormat, 1, settings.dateFormat);
  }
};

// What a kept snapshot was read for.
struct GraphData::SnapshotKey {
  int32_t levelID = 0;
  double start = 0;
  double endExclusive = 0;
  // Part of the key so that a snapshot read yesterday is not reused once the day changes, because
  // after-today flags depend on it.
  double today = 0;  // which times lie after today
  int32_t language = 0;
  platform::db::ChangeStamp stamp;
  bool operator==(const SnapshotKey&) const = default;
};

GraphData::GraphData(std::shared_ptr<platform::db::Connection> connection, std::shared_ptr<GraphSelection> selection)
    : m_connection(std::move(connection)),
      m_selection(std::move(selection)),
      m_operatorID(platform::AccountName::current()) {}

GraphData::~GraphData() = default;

GraphData::SnapshotKey GraphData::keyNow() const {
  return {m_selection->LevelID(), m_selection->RangeStart(), m_selection->RangeEndExclusive(), platform::Clock::today(),
          platform::TextServer::processLanguage(), m_connection->freshChangeStamp()};
}

// False before any read; afterwards true as soon as any part of the key differs from what the kept
// snapshot was read for.
bool GraphData::ChangedSinceRead() const { return m_kept && !(*m_keptKey == keyNow()); }

const GraphData::Snapshot& GraphData::read() const {
  const SnapshotKey key = keyNow();
  if (m_kept && *m_keptKey == key) return *m_kept;
  // The new snapshot replaces the old one whether or not its key is kept. The caller of this read
  // always gets what was just loaded.
  m_kept = std::make_unique<Snapshot>(load());
  // Kept for the next call only when nothing was written while it was read.
  if (m_connection->freshChangeStamp() == key.stamp)
    m_keptKey = std::make_unique<SnapshotKey>(key);
  else
    m_keptKey = std::make_unique<SnapshotKey>();
  return *m_kept;
}

// Reads every part of the snapshot from one GraphStore over the shared connection. The statistics
// are built from the included points only.
GraphData::Snapshot GraphData::load() const {
  const GraphStore store(m_connection);
  Snapshot snapshot;
  snapshot.settings = store.settings();
  snapshot.targets = store.targets(m_selection->LevelID());
  const double start = m_selection->RangeStart();
  const double endExclusive = m_selection->RangeEndExclusive();
  const double firstDayAfterToday = platform::Clock::today() + 1;
  const platform::TextServer texts;
  const QString noComment = texts.GetText(TrendscopeText::NoComment);
  std::vector<double> included;
  std::vector<double> stamps;
  const std::vector<StoredPoint> storedPoints = store.points(m_selection->LevelID(), start, endExclusive);
  for (const StoredPoint& stored : storedPoints) {
    typeGraphPoint point;
    point.dResult = stored.value;
    // Without a positive target SD the Z value is 0. Example: value 5.4, mean 5.0 and SD 0.2 give
    // Z 2.0, shown as "2.00" in the configured decimal format.
    point.dZValue = snapshot.targets.sd > 0 ? (stored.value - snapshot.targets.mean) / snapshot.targets.sd : 0.0;
    point.lResultID = stored.resultID;
    point.bStampAfterToday = stored.timeAnalyzed >= firstDayAfterToday;
    // Drawn on the day of its own time, which lies in the range.
    point.lDayOffset = static_cast<int32_t>(std::floor(stored.timeAnalyzed) - std::floor(start));
    stamps.push_back(stored.timeAnalyzed);
    point.lStatus = QCRules::pointStatus(stored.value, stored.usedForQC, snapshot.targets.mean, snapshot.targets.sd);
    point.nKitLot = stored.kitLot;
    point.nAgnLot = stored.reagentLot;
    // The adjustment kind is 0 for results without an adjustment, whatever status is stored.
    point.nAdjustmentKind = stored.hasAdjustment ? stored.adjustmentStatus : int16_t{0};
    point.sTimeDateResultedKey = sortKey(stored.timeAnalyzed);
    point.sResult = snapshot.number(stored.value);
    point.sZ = ValueFormatter::ConvertNumberText(QString::number(point.dZValue, 'f', 2), snapshot.settings.decimalFormat, 1, 2, 0);
    if (stored.hasAdjustment) {
      point.sTimeDateAdjustment = snapshot.dateTime(stored.adjustmentDate);
      point.sTimeDateAdjustmentKey = sortKey(stored.adjustmentDate);
    }
    point.sOperatorID = stored.operatorID;
    point.lCommentID = stored.commentID;
    // Comment id 0 shows the "no comment" text instead of any stored text.
    point.sComment = stored.commentID == 0 ? noComment : stored.commentText;
    if (point.lStatus == POINT_INCLUDED) included.push_back(point.dResult);
    snapshot.points.push_back(std::move(point));
  }
  // Must run before the loop below, whose date texts depend on the out-of-order marks.
  markStampsOutOfOrder(snapshot.points, storedPoints);
  for (size_t i = 0; i < snapshot.points.size(); ++i) {
    typeGraphPoint& point = snapshot.points[i];
    point.sTimeDateResulted = snapshot.dateTime(stamps[i]);
    // A stamp after today takes precedence. A point that is both after today and out of order is
    // labelled only as after today.
    if (point.bStampAfterToday)
      point.sTimeDateResulted = texts.GetText(TrendscopeText::StampAfterToday).arg(point.sTimeDateResulted);
    else if (point.bStampOutOfOrder)
      point.sTimeDateResulted = texts.GetText(TrendscopeText::StampOutOfOrder).arg(point.sTimeDateResulted);
  }
  snapshot.actual = QCRules::statistics(included);
  return snapshot;
}

QString GraphData::ActualMeanText() const {
  return kTrail.plain("ActualMeanText", [&] {
    const Snapshot& s = read();
    return s.actual.hasMean() ? s.number(s.actual.mean) : QString();
  });
}

QString GraphData::ActualSDText() const {
  return kTrail.plain("ActualSDText", [&] {
    const Snapshot& s = read();
    return s.actual.hasSD() ? s.number(s.actual.sd) : QString();
  });
}

QString GraphData::ActualCVText() const {
  return kTrail.plain("ActualCVText", [&] {
    const Snapshot& s = read();
    // Without a CV the text is empty. Otherwise one decimal and a percent sign are shown, e.g.
    // 4.25 gives "4.3%" with a point as the decimal mark.
    if (!s.actual.hasCV()) return QString();
    return ValueFormatter::ConvertNumberText(QString::number(s.actual.cv, 'f', 1), s.settings.decimalFormat, 1, 1, 0) +
           QStringLiteral("%");
  });
}

QString GraphData::PointCountText() const {
  // Counts the points that entered the actual statistics, while PointCount counts every point of
  // the range.
  return kTrail.plain("PointCountText", [&] { return QString::number(read().actual.n); });
}

int32_t GraphData::PointCount() const {
  return kTrail.plain("PointCount", [&] { return static_cast<int32_t>(read().points.size()); });
}

QString GraphData::XAxisLabel(int32_t lDayOffset) const {
  return kTrail.plain("XAxisLabel", [&] {
    // The label is the range's first day plus the offset, so offset 0 shows the start date.
    return ValueFormatter::FormatDate(m_selection->RangeStart() + lDayOffset, 1, read().settings.dateFormat);
  });
}

QString GraphData::YAxisLabel(double dValue) const {
  return kTrail.plain("YAxisLabel", [&] { return read().number(dValue); });
}

QString GraphData::TopTitle() const {
  return kTrail.plain("TopTitle", [&] {
    const platform::TextServer texts;
    // Trimming drops the joining blank when the second part is empty.
    const QString test = (m_selection->TestNamePart1() + QLatin1Char(' ') + m_selection->TestNamePart2()).trimmed();
    return QStringLiteral("%1 - %2 - %3 %4 - %5 %6")
        .arg(test, m_selection->ControlName(), texts.GetText(TrendscopeText::Lot), m_selection->LotText(),
             texts.GetText(TrendscopeText::Level), m_selection->LevelText());
  });
}

QString GraphData::BottomTitle() const {
  return kTrail.plain("BottomTitle", [&] {
    const platform::TextServer texts;
    return QStringLiteral("%1 %2 %3 %4")
        .arg(texts.GetText(TrendscopeText::From), m_selection->StartDateText(), texts.GetText(TrendscopeText::To),
             m_selection->EndDateText());
  });
}

QString GraphData::TitleSuffix() const {
  return kTrail.plain("TitleSuffix", [&] {
    const QString units = read().targets.units;
    // Empty units give no suffix at all, not empty brackets.
    return units.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(units);
  });
}

double GraphData::LimitLine1() const {
  return kTrail.plain("LimitLine1", [&] { return read().targets.lowLimit; });
}

double GraphData::LimitLine2() const {
  return kTrail.plain("LimitLine2", [&] { return read().targets.highLimit; });
}

double GraphData::TargetMean() const {
  return kTrail.plain("TargetMean", [&] { return read().targets.mean; });
}

double GraphData::TargetSD() const {
  return kTrail.plain("TargetSD", [&] { return read().targets.sd; });
}

QString GraphData::TargetMeanText() const {
  return kTrail.plain("TargetMeanText", [&] {
    const Snapshot& s = read();
    return s.targets.found ? s.number(s.targets.mean) : QString();
  });
}

QString GraphData::TargetSDText() const {
  return kTrail.plain("TargetSDText", [&] {
    const Snapshot& s = read();
    return s.targets.found ? s.number(s.targets.sd) : QString();
  });
}

QString GraphData::SerialNumber() const {
  return kTrail.plain("SerialNumber", [&] { return read().settings.serialNumber; });
}

QString GraphData::LabName() const {
  return kTrail.plain("LabName", [&] { return read().settings.labName; });
}

int32_t GraphData::Language() const {
  // Reads the settings straight from the store, bypassing and leaving untouched the kept snapshot.
  return kTrail.plain("Language", [&] { return GraphStore(m_connection).settings().language; });
}

std::vector<typeGraphPoint> GraphData::GridPoints() const {
  return kTrail.plain("GridPoints", [&] { return read().points; });
}

std::vector<typeGraphSeries> GraphData::ChartSeries() const {
  return kTrail.plain("ChartSeries", [&] {
    // One series a kit lot, in the order the lots first appear, each with its own marker and colour.
    std::vector<typeGraphSeries> series;
    // Each point is copied by value and then moved into its series, so the snapshot keeps its own
    // points.
    for (typeGraphPoint point : read().points) {
      auto it = std::find_if(series.begin(), series.end(), [&](const typeGraphSeries& candidate) {
        // Every series gets its first point right after it is added, so front() is never called on
        // an empty series.
        return candidate.atPoints.front().nKitLot == point.nKitLot;
      });
      if (it == series.end()) {
        // Example: kit lots 4, 4, 7, 4 in that order give series 0 for lot 4 (three points, shape
        // 0, 0x000000) and series 1 for lot 7 (one point, shape 1, 0xFF0000).
        const size_t index = series.size();
        typeGraphSeries added;
        added.nShape = static_cast<int16_t>(index % kMarkerShapes);
        added.lColor = kSeriesColours[index % std::size(kSeriesColours)];
        series.push_back(std::move(added));
        it = series.end() - 1;
      }
      it->atPoints.push_back(std::move(point));
    }
    return series;
  });
}

QStringList GraphData::PointInfo(int32_t lResultID) const {
  return kTrail.plain("PointInfo", [&] {
    const Snapshot& s = read();
    const auto found = std::find_if(s.points.begin(), s.points.end(),
                                    [&](const typeGraphPoint& point) { return point.lResultID == lResultID; });
    // Only results among the current snapshot's points are answered; an id from an older read that
    // no longer lies in the range is an error.
    if (found == s.points.end())
      throw platform::Error(TrendscopeError::NoSuchControlResult, kClass,
                            QStringLiteral("result %1 is no point of the selection").arg(lResultID));
    const platform::TextServer texts;
    QStringList lines;
    lines << QStringLiteral("%1: %2").arg(texts.GetText(TrendscopeText::DateTimeResulted), found->sTimeDateResulted)
          << QStringLiteral("%1: %2").arg(texts.GetText(TrendscopeText::Result), found->sResult)
          << QStringLiteral("%1: %2").arg(texts.GetText(TrendscopeText::Z), found->sZ)
          << QStringLiteral("%1: %2").arg(texts.GetText(TrendscopeText::OperatorID), found->sOperatorID)
          << QStringLiteral("%1: %2").arg(texts.GetText(TrendscopeText::Comment), found->sComment);
    // The closing question is the exclusion question for an included point and the limits notice
    // for a point outside 4 SD. Every other status gets the "is excluded" text.
    int32_t question = TrendscopeText::IsExcluded;
    if (found->lStatus == POINT_INCLUDED) question = TrendscopeText::AskExclude;
    if (found->lStatus == POINT_OUTSIDE_4SD) question = TrendscopeText::OutsideLimits;
    lines << QString() << texts.GetText(question);
    // The second entry tells the caller whether the point is included now: "1" or "0".
    return QStringList{lines.join(QLatin1Char('\n')),
                       found->lStatus == POINT_INCLUDED ? QStringLiteral("1") : QStringLiteral("0")};
  });
}

void GraphData::IncludePoint(int32_t lResultID, bool bInclude) {
  kTrail.plain("IncludePoint", [&] {
    const GraphStore store(m_connection);
    m_connection->runAtomically([&] {
      const std::optional<ControlResultState> state = store.controlResult(lResultID);
      if (!state)
        throw platform::Error(TrendscopeError::NoSuchControlResult, kClass,
                              QStringLiteral("result %1 is no control result").arg(lResultID));
      // Only inclusion is checked against the limits; excluding a point outside them is always
      // allowed.
      if (bInclude && QCRules::outsideLimits(state->value, state->targetMean, state->targetSD))
        throw platform::Error(TrendscopeError::PointOutsideLimits, kClass,
                              QStringLiteral("result %1 lies outside the mean +/- 4 SD and cannot be included").arg(lResultID));
      // Nothing is written or logged when the point already has the asked-for state.
      if (state->usedForQC == bInclude) return;
      store.setUsedForQC(lResultID, bInclude);
      // Logged before the change is committed: a change that the log does not show is never kept.
      logInclusion(lResultID, state->levelID, state->usedForQC, bInclude);
    });
  });
}

void GraphData::logInclusion(int32_t lResultID, int32_t lLevelID, bool bWasIncluded, bool bIncluded) const {
  const auto state = [](bool included) { return included ? QStringLiteral("included") : QStringLiteral("excluded"); };
  // Without the setting the path is empty and still handed to Setup.
  const QString path =
      platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB")).value_or(QString());
  strongbox::EMSupportArchive log;
  log.Setup(path, QString(), QStringLiteral("English"));
  strongbox::typeErrorLogData row;
  row.lNumber = TrendscopeError::PointIncludedOrExcluded;
  row.nSeverity = 0;
  row.sSource = kClass + QStringLiteral("::IncludePoint");
  // Example: "QC point result 17 (level 3): included -> excluded".
  row.sAdditionalString = QStringLiteral("QC point result %1 (level %2): %3 -> %4")
                              .arg(lResultID)
                              .arg(lLevelID)
                              .arg(state(bWasIncluded), state(bIncluded));
  row.sUserID = m_operatorID;
  row.dtDate = platform::Clock::now();
  bool written = false;
  QString reason;
  try {
    written = log.LogError(row);
  } catch (const platform::Error& error) {
    reason = QStringLiteral(": ") + error.description();
  }
  // A log call that returns false and one that throws both end here. Only the thrown one adds its
  // description to the reason.
  if (!written)
    throw platform::Error(TrendscopeError::EventLogUnavailable, kClass,
                          QStringLiteral("the event log %1 could not be written%2, so the point was left as it was")
                              .arg(path, reason));
}

std::shared_ptr<reporting::DataTable> GraphData::ReportRecordset(const std::vector<QStringList>& asRows) const {
  return kTrail.plain("ReportRecordset", [&] {
    auto table = std::make_shared<reporting::DataTable>(kReportColumns);
    for (const QStringList& row : asRows) {
      QVariantList values;
      // Each row is fitted to the nine columns: missing cells become empty strings and cells past
      // the ninth are dropped.
      for (qsizetype column = 0; column < kReportColumns.size(); ++column)
        values << (column < row.size() ? row.at(column) : QString());
      table->appendRow(values);
    }
    // Leaves the table positioned on its first row for the print-out that reads it.
    table->MoveFirst();
    return table;
  });
}

}  // namespace trendscope
