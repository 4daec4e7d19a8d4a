// The QC graph's load of one selection beside the same work done plainly, side by side in one run:
// 1,000,000 results in the main database, one control level with about 1,000 points in the chosen
// range. The components' GridPoints (configuration, the level's targets, the points with their
// statuses and texts, the actual statistics) against the same three queries through the sqlite3 C API,
// prepared once and reading only the columns they use, with the same conversions and statistics;
// counter `components_over_plain` (CPU time ratio, goal <= 2). Then the window's whole set of calls for
// that screen (points, series, statistics, labels) on one data object: `screen_cpu_ms`.
#include <benchmark/benchmark.h>

#include "bench/benchfolder.h"
#include "globals/varenluxglobals.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/db/connection.h"
#include "programs/controlchart/graphdata.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/graphselection.h"
#include "programs/controlchart/graphstore.h"
#include "schema/testing/testdatafolder.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

// The script numbers the results i = 1..1,000,000 and spreads their analysis times evenly over 365
// days, at i·365/1,000,000 days after kFirstDay. Results whose Res_ID is a multiple of 10 become
// control results. Their level is 1 + (Res_ID/10) % 8, so each level takes every eighth one:
// 12,500 a level, about 34 a day. A 29-day range therefore holds about 990 points.
constexpr int kResults = 1000000;
constexpr int kControlEvery = 10;  // every tenth result is a control result, spread over the 8 levels
const double kFirstDay = platform::OleDate::fromParts(2025, 1, 1);
const double kLastDay = kFirstDay + 365;

// Process CPU time is summed over all threads. Time spent waiting for the disk or other processes
// does not count toward either side.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The folder's clock is fixed at kLastDay and its settings live in the folder. The settings store
// is pointed at this main database so that the components open the same file as the plain side.
struct QCGraphData {
  schema::testing::TestDataFolder folder{schema::DatabaseCreator::Catalogue::Demo, kLastDay,
                                         schema::testing::TestDataFolder::Settings::InFolder};
  QCGraphData() {
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB"),
                                      folder.path(schema::DatabaseKind::Main));
    platform::db::Connection& main = folder.open(schema::DatabaseKind::Main);
    // CalcAnswer = 0.5 + ((i·7919) % 101 − 50)/1000 lies between 0.45 and 0.55; i = 1 gives 7919 %
    // 101 = 41, so 0.491. Every seventh Res_ID gets CLR_UsedForQC 0 and the others −1. The whole
    // script runs in one transaction.
    main.executeScript(QStringLiteral(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Type, Res_Status, Res_CalcAnswer, Res_TimeAnalyzed, "
        "Res_ReagentLot, Res_AdjustmentHistoriesID, Res_UserID) "
        "SELECT i, 1 + i % 5, 1, 20, 0.5 + ((i * 7919) % 101 - 50) / 1000.0, %2 + i * (365.0 / %1), 21, 8, 'bench' FROM n;"
        "INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_ZScore, CLR_UsedForQC, CLR_LevelsID) "
        "SELECT Res_ID, 0, CASE WHEN Res_ID % 7 = 0 THEN 0 ELSE -1 END, 1 + (Res_ID / %3) % 8 FROM Results "
        "WHERE Res_ID % %3 = 0;"
        "COMMIT;")
                           .arg(kResults)
                           .arg(kFirstDay, 0, 'f', 6)
                           .arg(kControlEvery));
  }
};

// The same rows, statistics and texts without the components.
class PlainLoad {
 public:
  explicit PlainLoad(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    prepare(&m_settings, "SELECT IC_DateFormat, IC_TimeFormat, IC_DecimalFormat FROM VarenluxConfiguration "
                         "ORDER BY rowid LIMIT 1");
    prepare(&m_targets, "SELECT Levels.Lev_Mean, Levels.Lev_SD, Tests.Tests_SigDigits FROM (Levels INNER JOIN "
                        "TestsControls ON TestsControls.TstCtl_ID = Levels.Lev_TestsControlsID) LEFT JOIN Tests ON "
                        "Tests.Tests_ID = TestsControls.TstCtl_TestsID WHERE Levels.Lev_ID = ?1");
    prepare(&m_points, trendscope::GraphStore::kPointsQuery);
  }
  ~PlainLoad() {
    for (sqlite3_stmt* statement : {m_settings, m_targets, m_points}) sqlite3_finalize(statement);
    sqlite3_close(m_db);
  }

  // If there is no configuration row, each format stays at 1. The significant digits stay at 3
  // unless the test gives a positive count. Each statement is reset after use so that the next
  // call can step it again from the start.
  std::vector<trendscope::typeGraphPoint> load(int levelID, double from, double toExclusive, double& mean, double& sd) {
    int dateFormat = 1, timeFormat = 1, decimalFormat = 1;
    if (sqlite3_step(m_settings) == SQLITE_ROW) {
      dateFormat = sqlite3_column_int(m_settings, 0);
      timeFormat = sqlite3_column_int(m_settings, 1);
      decimalFormat = sqlite3_column_int(m_settings, 2);
    }
    sqlite3_reset(m_settings);
    double targetMean = 0, targetSD = 0;
    int sig = 3;
    sqlite3_bind_int(m_targets, 1, levelID);
    if (sqlite3_step(m_targets) == SQLITE_ROW) {
      targetMean = sqlite3_column_double(m_targets, 0);
      targetSD = sqlite3_column_double(m_targets, 1);
      if (sqlite3_column_int(m_targets, 2) > 0) sig = sqlite3_column_int(m_targets, 2);
    }
    sqlite3_reset(m_targets);
    // Text 2300 is used as the comment of every point whose comment id is 0. Other points read the
    // comment text from column 5.
    const QString noComment = m_texts.GetText(2300);
    const auto dateTime = [&](double day) {
      return platform::ValueFormatter::FormatDateTime(day, timeFormat, 1, dateFormat);
    };
    const auto key = [](double day) { return platform::OleDate::toDateTime(day).toString(QStringLiteral("yyyyMMddHHmmss")); };
    std::vector<trendscope::typeGraphPoint> points;
    std::vector<double> included;
    // The points query takes the level, the half-open range [from, toExclusive) and two status
    // bounds. Its columns are: 0 id, 1 result, 2 analysed time, 3 used flag, 4 comment id, 5
    // comment, 6 and 7 lots, 8 operator, 9 to 11 the adjustment.
    sqlite3_bind_int(m_points, 1, levelID);
    sqlite3_bind_double(m_points, 2, from);
    sqlite3_bind_double(m_points, 3, toExclusive);
    sqlite3_bind_int(m_points, 4, globals::kFirstFinishedStatus);
    sqlite3_bind_int(m_points, 5, globals::kFirstStatusWithoutDose);
    while (sqlite3_step(m_points) == SQLITE_ROW) {
      trendscope::typeGraphPoint p;
      p.lResultID = sqlite3_column_int(m_points, 0);
      p.dResult = sqlite3_column_double(m_points, 1);
      const double analysed = sqlite3_column_double(m_points, 2);
      const bool used = sqlite3_column_int(m_points, 3) != 0;
      p.lCommentID = sqlite3_column_int(m_points, 4);
      p.sComment = p.lCommentID == 0 ? noComment : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_points, 5)));
      p.nKitLot = static_cast<int16_t>(sqlite3_column_int(m_points, 6));
      p.nAgnLot = static_cast<int16_t>(sqlite3_column_int(m_points, 7));
      p.sOperatorID = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_points, 8)));
      // The adjustment time, kind and texts are filled only when column 9 is not NULL. Otherwise
      // those fields keep their defaults.
      if (sqlite3_column_type(m_points, 9) != SQLITE_NULL) {
        const double adjusted = sqlite3_column_double(m_points, 10);
        p.nAdjustmentKind = static_cast<int16_t>(sqlite3_column_int(m_points, 11));
        p.sTimeDateAdjustment = dateTime(adjusted);
        p.sTimeDateAdjustmentKey = key(adjusted);
      }
      // A target SD that is not positive gives z = 0. The day offset compares whole days: a point
      // analysed at from + 3.7 gets offset 3.
      p.dZValue = targetSD > 0 ? (p.dResult - targetMean) / targetSD : 0;
      p.lDayOffset = static_cast<int32_t>(std::floor(analysed) - std::floor(from));
      // Status 3 marks a result more than 4 target SDs from the mean; otherwise it is 1 when used
      // and 2 when not. For example, with mean 0.50 and SD 0.01, a result of 0.55 is 0.05 away,
      // more than 0.04, so it gets status 3.
      p.lStatus = targetSD > 0 && std::fabs(p.dResult - targetMean) > 4 * targetSD ? 3 : used ? 1 : 2;
      p.sTimeDateResulted = dateTime(analysed);
      p.sTimeDateResultedKey = key(analysed);
      p.sResult = platform::ValueFormatter::FormatSignificant(p.dResult, sig, decimalFormat);
      p.sZ = platform::ValueFormatter::ConvertNumberText(QString::number(p.dZValue, 'f', 2), decimalFormat, 1, 2, 0);
      // Only status-1 points feed the actual statistics.
      if (p.lStatus == 1) included.push_back(p.dResult);
      points.push_back(std::move(p));
    }
    sqlite3_reset(m_points);
    double sum = 0;
    for (double v : included) sum += v;
    // The mean is 0 with no included point. The SD is the sample SD (n − 1) and is 0 below two
    // points.
    mean = included.empty() ? 0 : sum / static_cast<double>(included.size());
    double squares = 0;
    for (double v : included) squares += (v - mean) * (v - mean);
    sd = included.size() > 1 ? std::sqrt(squares / static_cast<double>(included.size() - 1)) : 0;
    return points;
  }

 private:
  void prepare(sqlite3_stmt** statement, const char* sql) { sqlite3_prepare_v2(m_db, sql, -1, statement, nullptr); }
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_settings = nullptr;
  sqlite3_stmt* m_targets = nullptr;
  sqlite3_stmt* m_points = nullptr;
  platform::TextServer m_texts{0};
};

void BM_QCGraphLoadAgainstPlain(benchmark::State& state) {
  // The million-row database is built once per process. useFolder then points the settings store
  // and clock back at it on every run, because other benchmarks move them.
  static QCGraphData data;
  vlbench::useFolder(data.folder, kLastDay);
  // A range of level 1 that holds about 1,000 of its points.
  const double from = kFirstDay + 100;
  // The plain side reads [from, from + 29). The selection is given its end date as toExclusive −
  // 1, the last whole day of that range.
  const double toExclusive = from + 29;
  trendscope::GraphDataFactory factory;
  auto selection = factory.GraphSelection();
  selection->setLevelID(1);
  selection->setStartDate(platform::OleDate::toDate(from).toString(QStringLiteral("MM/dd/yyyy")));
  selection->setEndDate(platform::OleDate::toDate(toExclusive - 1).toString(QStringLiteral("MM/dd/yyyy")));
  PlainLoad plain(data.folder.path(schema::DatabaseKind::Main));
  double componentsCpu = 0, plainCpu = 0;
  size_t points = 0;
  for (auto _ : state) {
    // A new data object each time: what one object read serves its next calls until the data change.
    auto graph = factory.GraphData();
    double before = cpuSeconds();
    const std::vector<trendscope::typeGraphPoint> loaded = graph->GridPoints();
    componentsCpu += cpuSeconds() - before;
    double mean = 0, sd = 0;
    before = cpuSeconds();
    const std::vector<trendscope::typeGraphPoint> same = plain.load(1, from, toExclusive, mean, sd);
    plainCpu += cpuSeconds() - before;
    points = loaded.size();
    // The check compares only the counts, that the result is not empty, and the last point's
    // formatted result.
    if (loaded.size() != same.size() || loaded.empty() || loaded.back().sResult != same.back().sResult)
      state.SkipWithError("the two loads differ");
  }
  // The reads of one screen, as the graph window makes them, on one data object.
  double screenCpu = 0;
  // Five passes, each on a fresh data object, are averaged into screen_cpu_ms. The X labels are
  // asked at 0 to 45 in steps of 3. The Y labels are asked at 0.34 to 0.66 in steps of 0.04, which
  // brackets the 0.45 to 0.55 answers.
  for (int i = 0; i < 5; ++i) {
    auto graph = factory.GraphData();
    const double before = cpuSeconds();
    benchmark::DoNotOptimize(graph->GridPoints());
    benchmark::DoNotOptimize(graph->TargetMeanText());
    benchmark::DoNotOptimize(graph->TargetSDText());
    benchmark::DoNotOptimize(graph->PointCount());
    benchmark::DoNotOptimize(graph->ChartSeries());
    for (int label = 0; label < 16; ++label) benchmark::DoNotOptimize(graph->XAxisLabel(label * 3));
    for (int label = 0; label < 9; ++label) benchmark::DoNotOptimize(graph->YAxisLabel(0.34 + label * 0.04));
    benchmark::DoNotOptimize(graph->ActualMeanText());
    benchmark::DoNotOptimize(graph->ActualSDText());
    benchmark::DoNotOptimize(graph->ActualCVText());
    benchmark::DoNotOptimize(graph->PointCountText());
    screenCpu += cpuSeconds() - before;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["screen_cpu_ms"] = 1000 * screenCpu / 5;
  state.counters["points"] = static_cast<double>(points);
  state.counters["components_cpu_ms"] = 1000 * componentsCpu / n;
  state.counters["plain_cpu_ms"] = 1000 * plainCpu / n;
  // The ratio is of the summed CPU times, not an average of per-iteration ratios.
  state.counters["components_over_plain"] = componentsCpu / plainCpu;
}
// A fixed 20 iterations keeps the run length set, given the database the first run builds.
BENCHMARK(BM_QCGraphLoadAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
