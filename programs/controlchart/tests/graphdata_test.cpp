// The QC graph's data over the main database: the selection lists, the points of a selection with
// their statuses, the target and actual statistics, series, point information, and include and exclude
// with their trace in the event log.
#include "programs/controlchart/graphdata.h"

#include "database/factory.h"
#include "database/iqcsupportarchive.h"
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/valueformatter.h"
#include "platform/reporting/datatable.h"
#include "programs/controlchart/commentlist.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/graphselection.h"
#include "programs/controlchart/qcstatistics.h"
#include "programs/controlchart/tests/qcgraphtestdata.h"
#include "programs/controlchart/trendscopeerrors.h"
#include "globals/varenluxglobals.h"
#include "programs/controlchart/graphstore.h"
#include "schema/schemaupgrade.h"
#include "schema/testing/queryplansteps.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>

namespace {

using platform::testing::caughtError;
using trendscope::GraphDataFactory;
using trendscope::GraphDictionary;
using trendscope::QCRules;
using trendscope::typeGraphPoint;
using trendscope::testsupport::ControlPoint;
using trendscope::testsupport::QCGraphTestData;

// Flattens a dictionary into key/text pairs in its own iteration order, so a whole list is
// compared in one EXPECT_EQ, order included. The test names below are expected sorted by text
// (CORT, FPSA, FT4, TPSA, TSH) rather than by key.
std::vector<std::pair<int32_t, QString>> entries(const GraphDictionary& dictionary) {
  std::vector<std::pair<int32_t, QString>> out;
  for (const auto& [key, text] : dictionary) out.emplace_back(key, text);
  return out;
}

// Members are built in declaration order. `test` exists before `factory`, and `selection` and
// `data` are taken from `factory` once it exists. Tests that need a new range swap both pointers
// through chooseRange.
class GraphDataTest : public ::testing::Test {
 protected:
  // A clock after the range chosen (12/04/2025 06:00): its points are past measurements.
  static constexpr double kAfterTheRange = 45995.25;
  // TSH, Thyroid Control lot TC2411, level 1 (mean 0.50, SD 0.04), the range 11/01 to 11/30 of 2025
  // (day counts 45962 to 45991).
  void choose(int32_t levelID = 1) {
    // Sets each choice of the chain, from test through dates, giving IDs and texts together. The
    // lists below filter on the name chosen before them: the control name decides the lots. The
    // titles read the texts ("TSH - Thyroid Control - Lot TC2411 - Level 1"). The level text is
    // the level number, so level 1 reads "1".
    selection->setTestID(1);
    selection->setTestNamePart1(QStringLiteral("TSH"));
    selection->setControlName(QStringLiteral("Thyroid Control"));
    selection->setLotID(1);
    selection->setLotText(QStringLiteral("TC2411"));
    selection->setLevelID(levelID);
    selection->setLevelText(QString::number(levelID));
    selection->setStartDate(QStringLiteral("11/01/2025"));
    selection->setEndDate(QStringLiteral("11/30/2025"));
  }
  // Level 1 over a new selection of the range ("mm/dd/yyyy"; empty: the default view).
  void chooseRange(const QString& start, const QString& end) {
    // A new factory gives a selection with no dates set. `selection` and `data` are repointed at
    // its objects, so later calls in the test read this range and not the fixture's.
    ownFactory = std::make_unique<GraphDataFactory>();
    selection = ownFactory->GraphSelection();
    data = ownFactory->GraphData();
    selection->setTestID(1);
    selection->setLevelID(1);
    // With an empty start no date is set, and the selection keeps its default view: the last 30
    // days to today, 45920 to 45950 with the clock of these tests. The end is not looked at in
    // that case.
    if (start.isEmpty()) return;
    selection->setStartDate(start);
    selection->setEndDate(end);
  }
  // Searches the grid points as they are now. For an absent ID it records a non-fatal failure and
  // returns a default point, so the test goes on and its later checks fail on default values.
  typeGraphPoint pointOf(int32_t resultID) {
    for (const typeGraphPoint& point : data->GridPoints())
      if (point.lResultID == resultID) return point;
    ADD_FAILURE() << "no point " << resultID;
    return {};
  }

  // Declared first so it is built before the factory that reads its database.
  QCGraphTestData test;
  GraphDataFactory factory;
  std::shared_ptr<trendscope::GraphSelection> selection = factory.GraphSelection();
  std::shared_ptr<trendscope::GraphData> data = factory.GraphData();
  // Empty until chooseRange sets it; it then owns the factory behind `selection` and `data`.
  std::unique_ptr<GraphDataFactory> ownFactory;
};

// Texts set as selection choices must be bound as values. A quote, a statement separator or a
// wildcard matches no lot and changes no table.
TEST_F(GraphDataTest, EachListHoldsWhatFitsTheChoicesBeforeItAndSelectionTextsAreNeverPartOfTheStatement) {
  EXPECT_EQ(entries(selection->TestNames()),
            (std::vector<std::pair<int32_t, QString>>{{5, "CORT"}, {4, "FPSA"}, {2, "FT4"}, {3, "TPSA"}, {1, "TSH"}}));
  // The older Thyroid Control lot is tested for TSH too, with a level of its own.
  test.database().execute("INSERT INTO TestsControls (TstCtl_ID, TstCtl_TestsID, TstCtl_ControlsID) VALUES (9, 1, 3)");
  // Level 20 belongs to the new test/control link 9 (test 1, control 3). This is what puts lot 3
  // (TC2305) under Thyroid Control for TSH below.
  test.database().execute("INSERT INTO Levels (Lev_ID, Lev_TestsControlsID, Lev_Level, Lev_Mean, Lev_SD) VALUES (20, 9, 1, 0.5, 0.05)");
  selection->setTestID(1);
  EXPECT_EQ(entries(selection->ControlNames()), (std::vector<std::pair<int32_t, QString>>{{1, "Thyroid Control"}}));
  selection->setControlName(QStringLiteral("Thyroid Control"));
  EXPECT_EQ(entries(selection->Lots()), (std::vector<std::pair<int32_t, QString>>{{1, "TC2411"}, {3, "TC2305"}}));
  selection->setLotID(1);
  EXPECT_EQ(entries(selection->Levels()), (std::vector<std::pair<int32_t, QString>>{{1, "1"}, {2, "2"}}));
  selection->setLotID(3);
  // Each level entry is keyed by the level's row ID with the level number as text, so lot 3 lists
  // {20, "1"}.
  EXPECT_EQ(entries(selection->Levels()), (std::vector<std::pair<int32_t, QString>>{{20, "1"}}));
  selection->setTestID(3);
  EXPECT_EQ(entries(selection->ControlNames()), (std::vector<std::pair<int32_t, QString>>{{1, "Tumour Marker Control"}}));
  // The control name chosen for TSH is still set. With test 3 it names no control of that test, so
  // no lots are listed.
  EXPECT_EQ(selection->Lots().Count(), 0);  // Thyroid Control is not a TPSA control

  // If these were spliced into the statement, the first would match every row and "%" could act as
  // a LIKE pattern. Each must give zero lots.
  for (const char* name : {"Thyroid Control' OR '1'='1", "x\"; DROP TABLE Controls; --", "%"}) {
    SCOPED_TRACE(name);
    selection->setTestID(1);
    selection->setControlName(QString::fromUtf8(name));
    EXPECT_EQ(selection->Lots().Count(), 0);
  }
  // Still three controls: the DROP text never ran.
  EXPECT_EQ(test.database().scalar("SELECT COUNT(*) FROM Controls").toInt(), 3);
}

TEST_F(GraphDataTest, DatesAreReadInTheirFormsShownInTheConfiguredFormatAndANonDateIsRefused) {
  // The clock stands at 45950.25 (2025-10-20 06:00); the demo configuration shows ISO dates.
  EXPECT_EQ(selection->DefaultStartDate(), QStringLiteral("09/20/2025"));
  EXPECT_EQ(selection->StartDateText(), QStringLiteral("2025/09/20"));
  EXPECT_EQ(selection->EndDateText(), QStringLiteral("2025/10/20"));
  // Three accepted input forms. StartDate returns the text as given and StartDateText reformats
  // it, e.g. "2025-11-04" shows as "2025/11/04".
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"11/02/2025", "2025/11/02"}, {"2025/11/03", "2025/11/03"}, {"2025-11-04", "2025/11/04"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    selection->setStartDate(QString::fromLatin1(c.text));
    EXPECT_EQ(selection->StartDate(), QString::fromLatin1(c.text));
    EXPECT_EQ(selection->StartDateText(), QString::fromLatin1(c.shown));
  }
  // A text that is no date raises error 13, and the end date keeps its earlier value, as the next
  // line checks.
  EXPECT_EQ(caughtError([&] { selection->setEndDate(QStringLiteral("not a date")); }).number(), 13);
  EXPECT_EQ(selection->EndDateText(), QStringLiteral("2025/10/20"));
  // Format 2 shows day/month/year. The last start set, 2025-11-04, reads "04/11/2025".
  test.database().execute("UPDATE VarenluxConfiguration SET IC_DateFormat = 2");
  EXPECT_EQ(selection->StartDateText(), QStringLiteral("04/11/2025"));
}

TEST_F(GraphDataTest, PointsOfTheLevelInTheRangeGetTheirStatusByTheFlagAndTheFourSDLimits) {
  // Fixes the clock after the range so none of its points is stamped after today.
  platform::Clock::setFixed(kAfterTheRange);
  choose();
  // Target mean 0.50 and SD 0.04 give limits 0.50 ± 0.16, that is 0.34 and 0.66, both inside.
  // Status 1 is included, 2 excluded by the flag, and 3 outside: 0.70 is outside though flagged,
  // and 0.30 is outside rather than excluded. The range ends before 45992.0, so 45991.99999 is in
  // and the next day is out.
  const struct {
    const char* what;
    ControlPoint point;
    int32_t status;  // 0: not a point of the selection
  } cases[] = {
      {"included at the mean", {.value = 0.50, .analysed = 45962.25}, 1},
      {"excluded", {.value = 0.55, .analysed = 45963.5, .usedForQC = false}, 2},
      {"above mean + 4 SD although flagged", {.value = 0.70, .analysed = 45964.5}, 3},
      {"below mean - 4 SD and not flagged", {.value = 0.30, .analysed = 45965.5, .usedForQC = false}, 3},
      {"exactly mean + 4 SD", {.value = 0.66, .analysed = 45966.5}, 1},
      {"exactly mean - 4 SD", {.value = 0.34, .analysed = 45967.5}, 1},
      {"last moment of the end day", {.value = 0.51, .analysed = 45991.99999}, 1},
      {"the day before the start", {.value = 0.5, .analysed = 45961.99}, 0},
      {"the day after the end", {.value = 0.5, .analysed = 45992.0}, 0},
      {"another level", {.levelID = 2, .value = 8.0, .analysed = 45970.5}, 0},
      {"not finished", {.value = 0.5, .analysed = 45970.5, .status = 1}, 0},
      {"finished without a dose", {.value = 0.5, .analysed = 45970.5, .status = 42}, 0},
  };
  std::vector<int32_t> ids;
  for (const auto& c : cases) ids.push_back(test.add(c.point));
  // Gives the status-42 row the no-dose answer (-999), making it the "finished without a dose"
  // case.
  test.database().execute("UPDATE Results SET Res_CalcAnswer = -999 WHERE Res_Status = 42");

  // Seven cases have a non-zero status. PointCount counts excluded and outside points too.
  const std::vector<typeGraphPoint> points = data->GridPoints();
  EXPECT_EQ(data->PointCount(), 7);
  ASSERT_EQ(points.size(), 7u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Matched by result ID, so a case is found wherever its point sits in the grid.
    const auto found = std::find_if(points.begin(), points.end(), [&](const typeGraphPoint& p) { return p.lResultID == ids[i]; });
    if (cases[i].status == 0) {
      EXPECT_EQ(found, points.end());
      continue;
    }
    ASSERT_NE(found, points.end());
    EXPECT_EQ(found->lStatus, cases[i].status);
    EXPECT_DOUBLE_EQ(found->dResult, cases[i].point.value);
    // Whole days from the range start 45962: a point at 45966.5 is on day 4.
    EXPECT_EQ(found->lDayOffset, static_cast<int32_t>(std::floor(cases[i].point.analysed)) - 45962);
    // The z value uses the target mean and SD: 0.55 gives (0.55 - 0.5) / 0.04 = 1.25, shown as
    // "1.25" below.
    EXPECT_NEAR(found->dZValue, (cases[i].point.value - 0.5) / 0.04, 1e-9);
  }
  // In the order analysed, each with the texts the grid shows.
  const typeGraphPoint& first = points.front();
  EXPECT_EQ(first.lResultID, ids[0]);
  // Result text has three decimals and z text two. 45962.25 is 2025/11/01 06:00. The key holds the
  // same moment as digits only, so keys order as text the way moments do.
  EXPECT_EQ(first.sResult, QStringLiteral("0.500"));
  EXPECT_EQ(first.sZ, QStringLiteral("0.00"));
  EXPECT_EQ(first.sTimeDateResulted, QStringLiteral("2025/11/01 06:00:00"));
  EXPECT_EQ(first.sTimeDateResultedKey, QStringLiteral("20251101060000"));
  // Kit lot, reagent lot, adjustment and operator come from the test data's defaults for a control
  // point.
  EXPECT_EQ(first.nKitLot, 2401);
  EXPECT_EQ(first.nAgnLot, 21);
  EXPECT_EQ(first.nAdjustmentKind, 10);
  EXPECT_EQ(first.sTimeDateAdjustment, QStringLiteral("2025/10/08 10:48:00"));
  EXPECT_EQ(first.sTimeDateAdjustmentKey, QStringLiteral("20251008104800"));
  EXPECT_EQ(first.sOperatorID, QStringLiteral("anna"));
  EXPECT_EQ(first.lCommentID, 0);
  // Comment ID 0 means no comment and shows as "(no comment)".
  EXPECT_EQ(first.sComment, QStringLiteral("(no comment)"));
  EXPECT_EQ(points[1].sZ, QStringLiteral("1.25"));
  // Strictly rising keys: the grid is in the order analysed, with no two points at one moment.
  for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].sTimeDateResultedKey, points[i].sTimeDateResultedKey);
}

// Mean, SD (n - 1) and CV by the textbook sums, apart from the code under test.
struct Expected {
  // Counts and figures the test derives itself, without the code under test.
  int n = 0;
  double mean = 0, sd = 0, cv = 0;
};
// One-pass textbook sums. Example {0.48, 0.52}: sum 1.0, squares 0.5008, SD = sqrt((0.5008 -
// 1.0²/2) / 1) ≈ 0.0283, CV ≈ 5.66%. With n < 2 the SD stays 0, and with a zero mean the CV stays
// 0.
Expected independently(const std::vector<double>& values) {
  Expected e;
  double sum = 0, squares = 0;
  for (double v : values) {
    ++e.n;
    sum += v;
    squares += v * v;
  }
  if (e.n == 0) return e;
  e.mean = sum / e.n;
  if (e.n > 1) e.sd = std::sqrt((squares - sum * sum / e.n) / (e.n - 1));
  if (e.n > 1 && e.mean != 0) e.cv = 100 * e.sd / std::fabs(e.mean);
  return e;
}

TEST_F(GraphDataTest, ActualStatisticsAreThoseOfTheIncludedPointsAgainstAnIndependentComputation) {
  const struct {
    const char* what;
    int32_t levelID;
    std::vector<double> included;
    std::vector<double> excluded;  // flag off, or outside the four SD
  } cases[] = {
      {"no point", 1, {}, {}},
      {"one point", 1, {0.52}, {0.45}},
      {"two points", 1, {0.48, 0.52}, {}},
      {"a run with excluded and outside points", 1, {0.50, 0.47, 0.55, 0.52, 0.49, 0.51, 0.44}, {0.58, 0.75, 0.20}},
      {"level 2 values", 2, {7.9, 8.4, 7.6, 8.1, 8.0, 8.6, 7.5, 8.2}, {9.9}},
  };
  // Each case gets its own test data, factory, selection and graph. `selection` is pointed at the
  // case's selection because choose() sets the fixture field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QCGraphTestData fresh;
    GraphDataFactory own;
    auto sel = own.GraphSelection();
    auto graph = own.GraphData();
    selection = sel;
    choose(c.levelID);
    // One point a day from 45962.5. At most eleven points stay inside the range ending at 45991.
    double day = 45962.5;
    for (double v : c.included) fresh.add({.levelID = c.levelID, .value = v, .analysed = day++});
    for (double v : c.excluded)
      fresh.add({.levelID = c.levelID, .value = v, .analysed = day++, .usedForQC = std::fabs(v - 0.5) > 0.16 && c.levelID == 1});
    const Expected e = independently(c.included);
    const auto shown = [](double v) { return platform::ValueFormatter::FormatSignificant(v, 3, 1); };
    // PointCount holds every point of the selection. PointCountText counts only the included ones.
    EXPECT_EQ(graph->PointCount(), static_cast<int32_t>(c.included.size() + c.excluded.size()));
    EXPECT_EQ(graph->PointCountText(), QString::number(e.n));
    // The mean is shown from one point, SD and CV from two. CV has one decimal plus "%". Fewer
    // points leave the text empty.
    EXPECT_EQ(graph->ActualMeanText(), e.n >= 1 ? shown(e.mean) : QString());
    EXPECT_EQ(graph->ActualSDText(), e.n >= 2 ? shown(e.sd) : QString());
    EXPECT_EQ(graph->ActualCVText(), e.n >= 2 ? QString::number(e.cv, 'f', 1) + "%" : QString());
    // Checks the statistics routine against the independent sums directly, not only through the
    // graph's texts.
    const trendscope::QCStatistics computed = QCRules::statistics(c.included);
    EXPECT_EQ(computed.n, e.n);
    EXPECT_NEAR(computed.mean, e.mean, 1e-12);
    EXPECT_NEAR(computed.sd, e.sd, 1e-12);
    EXPECT_NEAR(computed.cv, e.cv, 1e-9);
  }
}

TEST_F(GraphDataTest, ThePointsOfARangeAreReadThroughTheTimeIndexAndAreThoseAnyPlanGives) {
  // Points of two levels before, in and after the range, some at one moment, some unfinished or
  // without a dose, some stamped after today, and patient results in the range.
  const double start = 45962, end = 45991;
  int n = 0;
  // Days before the range, on its start, twice at start + 3 (one moment for two points), just
  // before the end, and after it, once per level.
  for (double day : {start - 40, start - 1, start, start + 0.5, start + 3, start + 3, end - 0.001, end + 1, end + 30}) {
    for (int32_t level : {1, 2}) {
      ControlPoint point;
      point.levelID = level;
      point.analysed = day;
      point.value = 0.4 + (++n % 7) / 50.0;
      // Every fifth point has status 10 instead of 20 and every third is unflagged, so the rows
      // mix finished states and flags.
      point.status = n % 5 == 0 ? 10 : 20;
      point.usedForQC = n % 3 != 0;
      test.add(point);
    }
  }
  // The last control result added gets the no-dose answer.
  test.database().execute("UPDATE Results SET Res_CalcAnswer = -999 WHERE Res_ID = (SELECT MAX(CLR_ResultsID) FROM ControlLevelResults)");
  // Patient results dated in the range, so both plans below must agree with non-control rows
  // present.
  const int32_t patient = test.database().addSample(1, 20, 9, "P");
  for (int i = 0; i < 3; ++i)
    test.database().execute("UPDATE Results SET Res_TimeAnalyzed = ? WHERE Res_ID = ?",
                            {start + i, test.database().addResult(patient, 1, 20)});
  const QString query = QString::fromLatin1(trendscope::GraphStore::kPointsQuery);
  // The same statement with every index open to the planner, which reads the level's whole history.
  QString open = query;
  // A unary "+" keeps SQLite from using an index on that column, and CROSS JOIN fixes the join
  // order. Stripping them gives the planner a free hand. At least three "+" must be there to
  // strip.
  ASSERT_GE(open.count("+"), 3);
  open.remove('+').replace("CROSS JOIN", "INNER JOIN");
  platform::db::Connection& main = test.database().main();
  for (int32_t level : {1, 2}) {
    SCOPED_TRACE(level);
    // Bound in order: level, start, end, and the two status bounds the query filters on.
    const QVariantList values{level, start, end, globals::kFirstFinishedStatus, globals::kFirstStatusWithoutDose};
    const QList<QVariantList> plain = schema::testing::TestDataFolder::rows(main, open, values);
    EXPECT_GE(plain.size(), 4);
    // The hinted statement returns the same rows in the same order as the open one; the hints
    // change only the plan.
    EXPECT_EQ(schema::testing::TestDataFolder::rows(main, query, values), plain);
    // Only points dated in the range.
    for (const QVariantList& row : plain) {
      // Column 2 is the analysed time. Each row lies in [start, end), e.g. end - 0.001 is in and
      // end + 1 is out.
      EXPECT_GE(row.value(2).toDouble(), start);
      EXPECT_LT(row.value(2).toDouble(), end);
    }
  }
  // The plan must start with a range search on Results_TimeAnalyzed, scan no table whole and use
  // no temporary B-tree. Rows then come in time order without a sort step.
  const QStringList steps = schema::testing::queryPlanSteps(main, query);
  EXPECT_EQ(steps.value(0), "SEARCH r USING INDEX Results_TimeAnalyzed (Res_TimeAnalyzed>? AND Res_TimeAnalyzed<?)")
      << steps.join("; ").toStdString();
  EXPECT_TRUE(schema::testing::fullScans(steps).isEmpty()) << steps.join("; ").toStdString();
  EXPECT_FALSE(steps.join(";").contains("TEMP B-TREE")) << steps.join("; ").toStdString();
}

// Seven level 1 runs, the first measured with the clock a month ahead: a range holds it only when it
// reaches its date, and then in the order measured and marked; the default view (the last 30 days to
// today) holds the six dated in it and counts only them.
TEST_F(GraphDataTest, ARunStampedAMonthAheadIsInARangeOnlyByItsDateAndMarkedThere) {
  // Tests that use the default clock depend on day 45950 (2025-10-20).
  const double today = std::floor(platform::Clock::today());
  ASSERT_EQ(today, 45950);
  const std::vector<double> values = {0.53, 0.47, 0.50, 0.52, 0.49, 0.51, 0.46};
  std::vector<int32_t> ids;
  std::vector<double> stamps;
  for (size_t i = 0; i < values.size(); ++i) {
    // Run 0 is stamped 45980.4, 30 days ahead. Runs 1 to 6 are stamped 45944.4 to 45949.4, all
    // inside the default view 45920–45950.
    stamps.push_back(i == 0 ? today + 30.4 : today - 7 + static_cast<double>(i) + 0.4);
    ids.push_back(test.add({.value = values[i], .analysed = stamps.back()}));
  }
  const auto shown = [](double v) { return platform::ValueFormatter::FormatSignificant(v, 3, 1); };
  const struct {
    const char* what;
    QString start, end;  // empty: the default view
    size_t first;        // the first run of the range
  } ranges[] = {
      {"the default view", {}, {}, 1},
      {"a range that reaches the stamp", "10/01/2025", "12/31/2025", 0},
  };
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.what);
    chooseRange(range.start, range.end);
    const std::vector<typeGraphPoint> points = data->GridPoints();
    std::vector<int32_t> shownIDs;
    for (const typeGraphPoint& point : points) shownIDs.push_back(point.lResultID);
    // Runs are listed from the range's first run on, in the order added. In the wider range the
    // misdated run leads because it was measured first.
    EXPECT_EQ(shownIDs, std::vector<int32_t>(ids.begin() + static_cast<std::ptrdiff_t>(range.first), ids.end()));
    const Expected counted = independently(std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(range.first), values.end()));
    EXPECT_EQ(data->PointCountText(), QString::number(counted.n));
    EXPECT_EQ(data->ActualMeanText(), shown(counted.mean));
    EXPECT_EQ(data->ActualSDText(), shown(counted.sd));
    for (const typeGraphPoint& point : points) {
      const bool misdated = point.lResultID == ids[0];
      // Only run 0 is marked: stamped after today, and dated later than runs measured after it.
      // Its time text carries the note.
      EXPECT_EQ(point.bStampAfterToday, misdated) << point.lResultID;
      EXPECT_EQ(point.bStampOutOfOrder, misdated) << point.lResultID;
      EXPECT_EQ(point.sTimeDateResulted.contains("(dated after today)"), misdated) << point.lResultID;
      const size_t index = static_cast<size_t>(std::find(ids.begin(), ids.end(), point.lResultID) - ids.begin());
      // Drawn on the day of its stamp. In the range from 10/01 (day 45931), run 0 at 45980.4 is on
      // day 49.
      EXPECT_EQ(point.lDayOffset, static_cast<int32_t>(std::floor(stamps[index]) - selection->RangeStart()));
    }
    if (range.first == 0) {
      // The point information of the misdated run repeats the note.
      EXPECT_TRUE(data->PointInfo(ids[0]).value(0).contains("(dated after today)"));
    }
  }
}

// A level 1 run a day for 50 days, the sixth measured with the clock 25 days ahead: its date lies in the
// default view (the last 30 days), which holds the runs dated there, the misdated one among them in the
// order measured and marked, and none of the runs measured after it but dated before the range.
TEST_F(GraphDataTest, ARunStampedAheadWhoseDateHasComeBringsNoRunDatedBeforeTheRange) {
  // Runs on days 0 to 50 before today. Day 5 is stamped firstDay + 30.2 (today - 19.8), later than
  // the runs of days 6 to 29 measured after it.
  const double today = std::floor(platform::Clock::today());
  const double firstDay = today - 50;
  std::vector<int32_t> ids;
  std::vector<double> stamps;
  for (int day = 0; day <= 50; ++day) {
    const double stamp = day == 5 ? firstDay + 30.2 : firstDay + day + 0.4;
    stamps.push_back(stamp);
    ids.push_back(test.add({.value = 0.50, .analysed = stamp}));
  }
  chooseRange({}, {});
  const double start = selection->RangeStart(), end = selection->RangeEndExclusive();
  std::vector<int32_t> expected;
  for (size_t i = 0; i < ids.size(); ++i)
    if (stamps[i] >= start && stamps[i] < end) expected.push_back(ids[i]);
  // The default view from today - 30 holds days 20 to 50 (31 runs) plus the misdated day-5 run:
  // 32. Days 6 to 19 are dated before the range and must not be drawn in.
  ASSERT_EQ(expected.size(), 32u);
  std::vector<int32_t> shownIDs;
  for (const typeGraphPoint& point : data->GridPoints()) {
    shownIDs.push_back(point.lResultID);
    const bool misdated = point.lResultID == ids[5];
    EXPECT_EQ(point.bStampOutOfOrder, misdated) << point.lResultID;
    EXPECT_EQ(point.sTimeDateResulted.contains("(dated later than a run measured after it)"), misdated)
        << point.sTimeDateResulted.toStdString();
    EXPECT_FALSE(point.bStampAfterToday);
  }
  EXPECT_EQ(shownIDs, expected);
  EXPECT_EQ(data->PointCountText(), "32");
  // Equal values: their SD is zero as the figures show it.
  EXPECT_EQ(data->ActualMeanText(), "0.500");
  EXPECT_EQ(data->ActualSDText(), "0.00");
}

// Which points a range holds, and where each is drawn, when stamps contradict the order of measuring:
// the points dated in the range, in the order measured, each on the day of its date; a point dated
// later than one measured after it, or after today, is marked.
TEST_F(GraphDataTest, ARangeHoldsThePointsDatedInItInTheOrderMeasured) {
  // The expected day offsets and the after-today checks assume day 45950 as today.
  ASSERT_EQ(std::floor(platform::Clock::today()), 45950);
  // By key: stamps with the clock right, behind and ahead.
  const std::vector<double> stamps = {45900.5, 45960.5, 45901.5, 45899.5, 45902.5, 45980.5, 45945.5, 45949.5, 45990.5};
  std::vector<int32_t> ids;
  for (double stamp : stamps) ids.push_back(test.add({.analysed = stamp}));
  // Turns a day count into the mm/dd/yyyy form setStartDate accepts.
  const auto day = [](double dayCount) { return platform::OleDate::toDate(dayCount).toString(QStringLiteral("MM/dd/yyyy")); };
  // Indices are in the order added. For 45920 to 45995: indices 1, 5, 6, 7, 8 on days 40, 60, 25,
  // 29, 70. Indices 1 and 5 are dated later than 6 and 7, which were measured after them, so they
  // are out of order. For 45899 to 45902: 0, 2, 3, 4 on days 1, 2, 0, 3, where 0 and 2 are dated
  // later than 3.
  const struct {
    const char* what;
    QString start, end;  // empty: the default view (45920 to 45950)
    std::vector<size_t> points;
    std::vector<int32_t> days;
    std::vector<size_t> outOfOrder;
  } cases[] = {
      {"the default view", {}, {}, {6, 7}, {25, 29}, {}},
      {"to a day after today", day(45920), day(45995), {1, 5, 6, 7, 8}, {40, 60, 25, 29, 70}, {1, 5}},
      {"days with a stamp behind among them", day(45899), day(45902), {0, 2, 3, 4}, {1, 2, 0, 3}, {0, 2}},
      {"one day", day(45901), day(45901), {2}, {0}, {}},
      {"no stamp in the range", day(45930), day(45940), {}, {}, {}},
      {"long before", day(45000), day(45100), {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chooseRange(c.start, c.end);
    std::vector<size_t> shown;
    std::vector<int32_t> days;
    std::vector<size_t> outOfOrder;
    for (const typeGraphPoint& point : data->GridPoints()) {
      const size_t index = static_cast<size_t>(std::find(ids.begin(), ids.end(), point.lResultID) - ids.begin());
      shown.push_back(index);
      days.push_back(point.lDayOffset);
      if (point.bStampOutOfOrder) outOfOrder.push_back(index);
      // After today means day 45951 or later, independent of the out-of-order mark.
      EXPECT_EQ(point.bStampAfterToday, stamps[index] >= 45951) << index;
    }
    EXPECT_EQ(shown, c.points);
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(outOfOrder, c.outOfOrder);
  }
}

// Runs measured one after another whose local stamps step back without a wrong clock: summer time's
// repeated hour, a time sync of seconds. Their moments (UTC) tell the order, and none is marked; a clock
// that was a day ahead is. Rows kept without moments are judged by their stamps, allowing the same.
TEST_F(GraphDataTest, SummerTimesRepeatedHourAndATimeSyncMarkNoRunAndAWrongClockDoes) {
  // Subtracting 25569, the OLE day count of 1970-01-01, turns a day count into Unix seconds. 25
  // minutes is 160 vs 130 minutes of stamp, 40 vs 70 minutes of moment.
  constexpr double kMinute = 1.0 / 1440;
  const double day = std::floor(platform::Clock::today()) - 5;  // in the default view
  const int64_t dayUtc = (static_cast<int64_t>(day) - 25569) * 86400;  // that day's midnight as a moment
  // With moments, order follows UTC: a stamp 30 minutes back with moments 30 minutes forward, or a
  // stamp 3 s back with moments 5 s forward, marks nothing. Without moments, a 30-minute step back
  // is allowed and two hours is marked.
  const struct {
    const char* what;
    std::vector<std::pair<double, std::optional<int64_t>>> runs;  // in the order measured: stamp, moment
    std::vector<size_t> marked;
  } cases[] = {
      {"02:40 summer time, then 02:10 winter time half an hour later",
       {{day + 160 * kMinute, dayUtc + 40 * 60}, {day + 130 * kMinute, dayUtc + 70 * 60}}, {}},
      {"a time sync steps the clock back 8 s between two runs",
       {{day + 0.5, dayUtc + 43200}, {day + 0.5 - 3.0 / 86400, dayUtc + 43205}}, {}},
      {"a run with the clock a day ahead (its moment too), then right",
       {{day + 1.5, dayUtc + 86400 + 43200}, {day + 0.5 + kMinute, dayUtc + 43260}}, {0}},
      {"kept without moments: 02:40, then 02:10", {{day + 160 * kMinute, {}}, {day + 130 * kMinute, {}}}, {}},
      {"kept without moments: 10:00, then 08:00", {{day + 10.0 / 24, {}}, {day + 8.0 / 24, {}}}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no results, so only its runs are in the default view.
    test.database().execute("DELETE FROM Results");
    std::vector<int32_t> ids;
    for (const auto& [stamp, moment] : c.runs) {
      ids.push_back(test.add({.analysed = stamp}));
      // A run with a moment gets that UTC value. Without one its moment row is deleted, leaving
      // only the local stamp.
      if (moment)
        test.database().execute("UPDATE ResultMoments SET RM_AnalyzedUTC = ? WHERE RM_ResultsID = ?",
                                {qlonglong(*moment), ids.back()});
      else
        test.database().execute("DELETE FROM ResultMoments WHERE RM_ResultsID = ?", {ids.back()});
    }
    chooseRange({}, {});
    std::vector<size_t> marked;
    for (const typeGraphPoint& point : data->GridPoints())
      if (point.bStampOutOfOrder)
        marked.push_back(static_cast<size_t>(std::find(ids.begin(), ids.end(), point.lResultID) - ids.begin()));
    EXPECT_EQ(marked, c.marked);
  }
}

// Mean 8, SD 0.5 give limits 6 and 10, both inside; 10.001 and 5.999 are outside whatever the
// flag. An SD of 0 applies no limit (100 stays included). With SD -1 and the flag off the point is
// excluded, not outside. 0.66 is on the limit, 0.6601 beyond it.
TEST(QCRules, APointIsOutsideOnlyBeyondFourTargetSDAndTheFlagDecidesInside) {
  const struct {
    double value, mean, sd;
    bool used;
    int32_t status;
  } cases[] = {
      {8.0, 8.0, 0.5, false, 2},  {10.0, 8.0, 0.5, true, 1},   {6.0, 8.0, 0.5, true, 1},
      {10.001, 8.0, 0.5, true, 3}, {5.999, 8.0, 0.5, false, 3}, {0.66, 0.5, 0.04, true, 1},
      {0.6601, 0.5, 0.04, true, 3}, {100.0, 8.0, 0.0, true, 1},  {100.0, 8.0, -1.0, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " against " << c.mean << " +/- 4 x " << c.sd);
    EXPECT_EQ(QCRules::pointStatus(c.value, c.used, c.mean, c.sd), c.status);
  }
}

// Even at 1e9 + 0.7, where sums of squares can leave a remainder, the SD must be exactly 0 and the
// mean the value itself.
TEST(QCRules, EqualValuesHaveTheirValueAsMeanAndAnSDOfExactlyZero) {
  for (const std::vector<double>& values : {std::vector<double>{0.1, 0.1, 0.1}, std::vector<double>(7, 0.53),
                                            std::vector<double>(12, 8.3), std::vector<double>(5, 1e9 + 0.7)}) {
    SCOPED_TRACE(values.size());
    const trendscope::QCStatistics s = QCRules::statistics(values);
    EXPECT_EQ(s.mean, values.front());
    EXPECT_EQ(s.sd, 0.0);
    EXPECT_EQ(s.cv, 0.0);
  }
}

// Deviations from 1e9 + 10 are -6, -3, 3, 6. Squares 36 + 9 + 9 + 36 = 90, over n - 1 = 3 gives
// 30, SD √30 ≈ 5.477.
TEST(QCRules, StatisticsKeepTheirDigitsForLargeValuesCloseTogether) {
  // The textbook sums lose every digit here; the two-pass form keeps them.
  const std::vector<double> values = {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16};
  const trendscope::QCStatistics s = QCRules::statistics(values);
  EXPECT_DOUBLE_EQ(s.mean, 1e9 + 10);
  EXPECT_NEAR(s.sd, std::sqrt(90.0 / 3.0), 1e-6);
}

TEST_F(GraphDataTest, TargetStatisticsLimitsAndTitlesComeFromTheLevelTheTestAndTheConfiguration) {
  choose();
  EXPECT_DOUBLE_EQ(data->TargetMean(), 0.5);
  EXPECT_DOUBLE_EQ(data->TargetSD(), 0.04);
  EXPECT_EQ(data->TargetMeanText(), QStringLiteral("0.500"));
  EXPECT_EQ(data->TargetSDText(), QStringLiteral("0.0400"));
  // The limit lines are mean ∓ 3 SD: 0.5 ∓ 0.12.
  EXPECT_DOUBLE_EQ(data->LimitLine1(), 0.38);
  EXPECT_DOUBLE_EQ(data->LimitLine2(), 0.62);
  EXPECT_EQ(data->TitleSuffix(), QStringLiteral(" (mIU/L)"));
  EXPECT_EQ(data->TopTitle(), QStringLiteral("TSH - Thyroid Control - Lot TC2411 - Level 1"));
  EXPECT_EQ(data->BottomTitle(), QStringLiteral("From 2025/11/01 To 2025/11/30"));
  EXPECT_EQ(data->XAxisLabel(0), QStringLiteral("2025/11/01"));
  // X labels count days from the range start: day 31 after 2025/11/01 is 2025/12/02.
  EXPECT_EQ(data->XAxisLabel(31), QStringLiteral("2025/12/02"));
  EXPECT_EQ(data->YAxisLabel(0.34), QStringLiteral("0.340"));
  EXPECT_EQ(data->Language(), 0);
  // Values read after this update change: serial, lab, language 2 and a decimal comma ("0,0400").
  test.database().execute("UPDATE VarenluxConfiguration SET IC_SerialNum = 'VL-0042', IC_CompName = 'Lab North', "
                          "IC_DecimalFormat = 2, IC_Language = 2");
  EXPECT_EQ(data->SerialNumber(), QStringLiteral("VL-0042"));
  EXPECT_EQ(data->LabName(), QStringLiteral("Lab North"));
  EXPECT_EQ(data->Language(), 2);
  EXPECT_EQ(data->TargetSDText(), QStringLiteral("0,0400"));
  // A level that does not exist has no targets.
  selection->setLevelID(999);
  EXPECT_EQ(data->TargetMeanText(), QString());
  EXPECT_EQ(data->PointCount(), 0);
}

TEST_F(GraphDataTest, EmptyConfigurationFieldsReadAsTheirUnsetValuesAndTheGraphStillLoads) {
  // Null fields read as unset: language 0, empty serial and lab, a decimal point, and
  // month/day/year dates.
  choose();
  // Null in every field the graph reads of the configuration row, as a row made by hand can have.
  test.database().execute("UPDATE VarenluxConfiguration SET IC_DateFormat = NULL, IC_TimeFormat = NULL, "
                          "IC_DecimalFormat = NULL, IC_Language = NULL, IC_SerialNum = NULL, IC_CompName = NULL");
  EXPECT_EQ(data->Language(), 0);
  EXPECT_EQ(data->SerialNumber(), QString());
  EXPECT_EQ(data->LabName(), QString());
  EXPECT_EQ(data->TargetSDText(), QStringLiteral("0.0400"));
  // No date format reads as the first one, as a format outside the known ones does.
  EXPECT_EQ(data->BottomTitle(), QStringLiteral("From 11/01/2025 To 11/30/2025"));
}

TEST_F(GraphDataTest, SeriesSplitTheSamePointsByKitLotEachWithItsOwnMarkerAndColour) {
  // Kit 7 has lot 2410. Point b uses it and a, c keep the default lot 2401, so two series follow.
  choose();
  test.database().execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum) VALUES (7, 1, 2410)");
  const int32_t a = test.add({.value = 0.50, .analysed = 45963.5});
  const int32_t b = test.add({.value = 0.52, .analysed = 45964.5, .kitID = 7});
  const int32_t c = test.add({.value = 0.49, .analysed = 45965.5, .usedForQC = false});
  const auto series = data->ChartSeries();
  ASSERT_EQ(series.size(), 2u);
  EXPECT_NE(series[0].nShape, series[1].nShape);
  EXPECT_NE(series[0].lColor, series[1].lColor);
  ASSERT_EQ(series[0].atPoints.size(), 2u);
  EXPECT_EQ(series[0].atPoints[0].lResultID, a);
  // Within a series points stay in the order analysed, and an excluded point keeps status 2 there.
  EXPECT_EQ(series[0].atPoints[1].lResultID, c);
  EXPECT_EQ(series[0].atPoints[1].lStatus, 2);
  ASSERT_EQ(series[1].atPoints.size(), 1u);
  EXPECT_EQ(series[1].atPoints[0].lResultID, b);
  EXPECT_EQ(series[1].atPoints[0].nKitLot, 2410);
}

// PointInfo returns the text and a flag: "1" only where exclude may be offered. 45963.5 reads
// 2025/11/02 12:00:00.
TEST_F(GraphDataTest, PointInformationOffersTheExcludeOnlyForAnIncludedPoint) {
  platform::Clock::setFixed(kAfterTheRange);
  choose();
  const struct {
    const char* what;
    ControlPoint point;
    const char* flag;
    const char* ends;
  } cases[] = {
      {"included", {.value = 0.53, .analysed = 45963.5}, "1", "Exclude this point from the QC statistics?"},
      {"excluded", {.value = 0.53, .analysed = 45963.5, .usedForQC = false}, "0", "This point is excluded from the QC statistics."},
      {"outside", {.value = 0.9, .analysed = 45963.5}, "0", "A point outside the mean +/- 4 SD cannot be included."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList info = data->PointInfo(test.add(c.point));
    ASSERT_EQ(info.size(), 2);
    EXPECT_EQ(info[1], QString::fromLatin1(c.flag));
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("Date/Time Resulted: 2025/11/02 12:00:00\nResult: ")))
        << info[0].toStdString();
    EXPECT_TRUE(info[0].contains(QStringLiteral("\nOperator ID: anna\n"))) << info[0].toStdString();
    EXPECT_TRUE(info[0].endsWith(QString::fromLatin1(c.ends))) << info[0].toStdString();
  }
  // An ID with no control result raises NoSuchControlResult.
  EXPECT_EQ(caughtError([&] { data->PointInfo(424242); }).number(), trendscope::TrendscopeError::NoSuchControlResult);
}

TEST_F(GraphDataTest, IncludeAndExcludeWriteTheQCFlagAndEveryChangeGoesToTheEventLog) {
  // The operator set here is the one checked in the event-log rows below.
  choose();
  data->setOperatorID(QStringLiteral("supervisor"));
  const int32_t id = test.add({.value = 0.53, .analysed = 45963.5});
  // Excluding the only point leaves no included point: count "0" and status 2.
  data->IncludePoint(id, false);
  EXPECT_FALSE(test.usedForQC(id));
  EXPECT_EQ(pointOf(id).lStatus, 2);
  EXPECT_EQ(data->PointCountText(), QStringLiteral("0"));
  data->IncludePoint(id, true);
  EXPECT_TRUE(test.usedForQC(id));
  EXPECT_EQ(pointOf(id).lStatus, 1);
  EXPECT_EQ(data->ActualMeanText(), QStringLiteral("0.530"));
  // Asking for the state the point has already changes and logs nothing.
  data->IncludePoint(id, true);

  // Two rows: the repeated include added none. Each holds operator, source, the change text, the
  // clock time 45950.25 and 0.
  const QList<QVariantList> log = test.inclusionLog();
  ASSERT_EQ(log.size(), 2);
  const QString first = QStringLiteral("QC point result %1 (level 1): included -> excluded").arg(id);
  const QString second = QStringLiteral("QC point result %1 (level 1): excluded -> included").arg(id);
  EXPECT_EQ(log[0], (QVariantList{"supervisor", "GraphData::IncludePoint", first, 45950.25, 0}));
  EXPECT_EQ(log[1], (QVariantList{"supervisor", "GraphData::IncludePoint", second, 45950.25, 0}));
}

TEST_F(GraphDataTest, TheEventLogRowNamesTheAccountsLoginNameWhateverUserSays) {
  // The login name as the system reports it, compared with each row logged below.
  QProcess id;
  id.start(QStringLiteral("id"), {QStringLiteral("-un")});
  ASSERT_TRUE(id.waitForFinished(60000));
  const QString login = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(login.isEmpty());
  const QByteArray saved = qgetenv("USER");
  const char* const users[] = {nullptr, "", "someone-else"};  // null: not set (a service, cron, a container)
  choose();
  const int32_t pointID = test.add({.value = 0.53, .analysed = 45963.5});
  bool include = false;
  // `include` flips each pass, so every call is a real change and logs a row. The point starts
  // included, so the first pass excludes it.
  for (const char* user : users) {
    SCOPED_TRACE(user ? user : "(not set)");
    if (user) qputenv("USER", user);
    else qunsetenv("USER");
    const std::shared_ptr<trendscope::GraphData> opened = factory.GraphData();
    opened->IncludePoint(pointID, include);
    include = !include;
    const QList<QVariantList> log = test.inclusionLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.back().value(0).toString(), login);
  }
  // Restores USER as it was, unset included, so later tests see the same environment.
  if (saved.isNull()) qunsetenv("USER");
  else qputenv("USER", saved);
}

TEST_F(GraphDataTest, QCEvaluationLeavesOutAPointExcludedHereAndTakesItAgainOnceIncluded) {
  choose();
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(test.add({.value = 0.5 + 0.01 * i, .analysed = 45963.5 + i}));
  // Z scores 0.25, 0.5, 0.75 for the three runs, oldest first.
  for (int i = 0; i < 3; ++i)
    test.database().execute("UPDATE ControlLevelResults SET CLR_ZScore = ? WHERE CLR_ResultsID = ?", {0.25 * (i + 1), ids[i]});
  // The archive opens the main database on its own connection, so it sees only what IncludePoint
  // wrote there. Init at the newest run lists scores newest first.
  const auto archive = strongbox::Factory().CreateQCSupportArchive();
  archive->SetupDBConnection(platform::db::Connection::open(test.database().mainPath()));
  archive->Init(ids[2]);
  EXPECT_EQ(archive->GetZScores(globals::RULE_TYPE_WITHIN), (std::vector<double>{0.75, 0.5, 0.25}));
  // Excluding the middle run drops its 0.5, and including it again brings it back.
  data->IncludePoint(ids[1], false);
  EXPECT_EQ(archive->GetZScores(globals::RULE_TYPE_WITHIN), (std::vector<double>{0.75, 0.25}));
  data->IncludePoint(ids[1], true);
  EXPECT_EQ(archive->GetZScores(globals::RULE_TYPE_WITHIN), (std::vector<double>{0.75, 0.5, 0.25}));
}

TEST_F(GraphDataTest, ARefusedIncludeOrExcludeLeavesTheFlagAndTheLogAsTheyWere) {
  choose();
  // An unflagged point beyond 4 SD, a patient result, and a flagged normal point.
  const int32_t outside = test.add({.value = 0.9, .analysed = 45963.5, .usedForQC = false});
  const int32_t patient = test.database().addResult(test.database().addSample(1, 20, 90, "P1"), 1, 20);
  const int32_t normal = test.add({.value = 0.5, .analysed = 45964.5});
  const struct {
    const char* what;
    int32_t id;
    bool include;
    bool breakLog;
    int32_t number;
  } cases[] = {
      {"outside the four SD", outside, true, false, trendscope::TrendscopeError::PointOutsideLimits},
      {"a patient result", patient, false, false, trendscope::TrendscopeError::NoSuchControlResult},
      {"no such result", 987654, false, false, trendscope::TrendscopeError::NoSuchControlResult},
      {"the event log cannot be written", normal, false, true, trendscope::TrendscopeError::EventLogUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.breakLog)
      platform::SettingsStore::setValue("PATHS", "PATH_TO_ERRORSDB", test.database().errorsPath() + "-missing/errors.db");
    const platform::Error error = caughtError([&] { data->IncludePoint(c.id, c.include); });
    EXPECT_EQ(error.number(), c.number);
    EXPECT_TRUE(error.source().endsWith("|GraphData::IncludePoint")) << error.source().toStdString();
  }
  EXPECT_FALSE(test.usedForQC(outside));
  EXPECT_TRUE(test.usedForQC(normal));
  // Restores the log path before reading the log, which must hold no row of the refused calls.
  platform::SettingsStore::setValue("PATHS", "PATH_TO_ERRORSDB", test.database().errorsPath());
  EXPECT_TRUE(test.inclusionLog().isEmpty());
  // Excluding the point outside is no change of the flag; the flag can still be cleared if it was set.
  test.database().execute("UPDATE ControlLevelResults SET CLR_UsedForQC = -1 WHERE CLR_ResultsID = ?", {outside});
  data->IncludePoint(outside, false);
  EXPECT_FALSE(test.usedForQC(outside));
  EXPECT_EQ(test.inclusionLog().size(), 1);
}

TEST(GraphDataFactory, ADatabaseOfAnEarlierBuildGetsTheCommentsWhenOpenedAndKeepsItsControlResults) {
  QCGraphTestData test;
  const int32_t point = test.add({.value = 0.53, .analysed = 45963.5});
  // Takes the comments table, its index and column away and sets version 1, as a database of an
  // earlier build has.
  test.database().main().executeScript(
      "DROP TABLE QCComments; DROP INDEX ControlLevelResults_Comment; "
      "ALTER TABLE ControlLevelResults DROP COLUMN CLR_CommentID; PRAGMA user_version = 1");
  // Opening the factory upgrades the file to the current version. A comment can then be stored on
  // the existing result, whose answer and flag remain.
  GraphDataFactory factory;
  auto comments = factory.CommentList();
  const int32_t id = comments->Add();
  comments->AssignToResult(point, id);
  EXPECT_EQ(test.commentOf(point), id);
  EXPECT_EQ(test.database().scalar("PRAGMA user_version").toInt(),
            schema::SchemaUpgrade::currentVersion(schema::DatabaseKind::Main));
  EXPECT_DOUBLE_EQ(test.database().scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = ?", {point}).toDouble(), 0.53);
  EXPECT_TRUE(test.usedForQC(point));
  // A file of a later build is not used.
  test.database().main().executeScript(
      QStringLiteral("PRAGMA user_version = %1").arg(schema::SchemaUpgrade::currentVersion(schema::DatabaseKind::Main) + 1));
  EXPECT_EQ(caughtError([] { GraphDataFactory later; }).number(), schema::SchemaUpgrade::SchemaTooNew);
}

TEST_F(GraphDataTest, TheDataPrintOutRowsBecomeATableWithTheLayoutsColumnNames) {
  // Each row is nine texts in the layout's column order, from Included to Comment.
  const auto table = data->ReportRecordset({{"+", "2025/11/01 06:00:00", "0.500", "0.00", "2401", "21", "", "anna", "c"},
                                            {"-", "2025/11/02 06:00:00", "0.550", "1.25", "2401", "21", "", "bob", ""}});
  EXPECT_EQ(table->columns(), (QStringList{"Included", "TimeDateResulted", "Result", "Z", "KitLot", "AgnLot",
                                            "TimeDateAdjustment", "OperatorID", "Comment"}));
  ASSERT_EQ(table->rowCount(), 2);
  // The cursor starts at row 0, so value() reads the first row ("anna").
  EXPECT_EQ(table->position(), 0);
  EXPECT_EQ(table->value("OperatorID").toString(), QStringLiteral("anna"));
  EXPECT_EQ(table->row(1).at(0).toString(), QStringLiteral("-"));
  EXPECT_EQ(table->row(1).at(3).toString(), QStringLiteral("1.25"));
  // No rows gives an empty table rather than an error.
  EXPECT_EQ(data->ReportRecordset({})->rowCount(), 0);
}

}  // namespace
