// The batch print data: which samples and adjustments a print request selects (status, type, the latest
// analysed result in the range, its whole last second, each id once), the limit on the ids read, the
// bound ids after a fetch, the same selection under day-first locales, and the records' one binding.
#include "logs/batchadjustmentids.h"
#include "logs/batchdawrapper.h"
#include "logs/batchsampleids.h"
#include "logs/batchselection.h"

#include "database/datamembercatalogue.h"
#include "database/datamembers.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/db/connection.h"
#include "schema/testing/queryplansteps.h"
#include "platform/core/testing/switchedlocale.h"

#include <gtest/gtest.h>


using namespace bulkfeeder;
using platform::OleDate;
using strongbox::testsupport::StrongboxTestDatabase;

namespace {

// One second in OLE date units, where one day is 1.0. It places results just inside or just
// outside the range limits.
constexpr double kSecond = 1.0 / 86400.0;

// Each test gets a fresh database. Both data members exist before the records' Init binds to them,
// and TearDown releases the bindings.
class BatchData : public ::testing::Test {
 protected:
  void SetUp() override {
    kitId = db.scalar(QStringLiteral("SELECT MIN(Kits_ID) FROM Kits")).toInt();
    wrapper = std::make_unique<BatchDAWrapper>();
    wrapper->CreateDataMember(strongbox::BATCH_ADJ_RESULTS, QStringLiteral("AdjustmentHistories.AdjHist_ID = 0"));
    wrapper->CreateDataMember(strongbox::BATCH_NONADJ_RESULTS, QStringLiteral("Samples.Sam_ID = 0"));
    adjustments.Init(wrapper->Strongbox());
    samples.Init(wrapper->Strongbox());
  }
  void TearDown() override {
    adjustments.DestroyBindingCollection();
    samples.DestroyBindingCollection();
  }
  // A sample with one finished result a time analysed.
  int32_t sample(int16_t type, int16_t status, std::initializer_list<double> analysed) {
    // The serial gives every sample its own name: B1, B2, and so on.
    const int32_t id = db.addSample(type, status, 1, QStringLiteral("B%1").arg(++serial));
    for (double when : analysed) {
      // Each analysed time gets its own result on the first kit, and the result's analysis time is
      // then set to that value.
      const int32_t result = db.addResult(id, kitId, 20);
      db.execute(QStringLiteral("UPDATE Results SET Res_TimeAnalyzed = ? WHERE Res_ID = ?"), {when, result});
    }
    return id;
  }
  // A calibration on the first kit with the given status and date, plus `adjustorSamples`
  // AdjustorSamples rows that point at it. More than one row checks that the selection still lists
  // the adjustment once.
  int32_t adjustment(int status, double calibrated, int adjustorSamples) {
    db.execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate) VALUES (?, ?, ?)"),
               {kitId, status, calibrated});
    // The new adjustment's id is read back as the highest id in the table.
    const int32_t id = db.scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories")).toInt();
    for (int i = 0; i < adjustorSamples; ++i)
      db.execute(QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID, AS_AdjustmentHistoriesID) VALUES (0, ?)"), {id});
    return id;
  }
  // The selection's ids for one type over [start, end], read with the given limit (300 if none is
  // passed).
  std::vector<int32_t> select(int16_t type, int32_t maxIds = 300) {
    return BatchSelection::forType(type, start, end).ids(*wrapper, samples, adjustments, maxIds);
  }

  StrongboxTestDatabase db;
  int kitId = 0;
  int serial = 0;
  std::unique_ptr<BatchDAWrapper> wrapper;
  BatchSampleIDs samples;
  BatchAdjustmentIDs adjustments;
  const double start = OleDate::fromParts(2031, 5, 1);
  // The range ends at 23:59:59 but takes in that whole second, so end + 0.5 s is inside and end +
  // 1 s is outside.
  const double end = OleDate::fromParts(2031, 5, 31, 23, 59, 59);
};

TEST_F(BatchData, SelectsTheFinishedSamplesOfATypeWhoseLatestResultLiesInTheRange) {
  const int32_t twoResults = sample(1, 20, {start + 0.5, start + 1.5});
  const int32_t lastSecond = sample(1, 20, {end + 0.5 * kSecond});
  sample(1, 20, {start - kSecond});                  // before the range
  // Its first result lies in the range, but it is left out because only the latest result counts.
  sample(1, 20, {start + 1, end + 1.0 * kSecond});   // latest result after the range
  sample(1, 10, {start + 1});                        // not finished
  const int32_t control = sample(2, 20, {start + 2});
  // The ids come in creation order. Type 4 has no samples here, so its selection is empty.
  EXPECT_EQ(select(1), (std::vector<int32_t>{twoResults, lastSecond}));
  EXPECT_EQ(select(2), std::vector<int32_t>{control});
  EXPECT_TRUE(select(4).empty());
}

// Each type has eight samples. Three of them are selected: the two in-range ones and the one whose
// latest result, at start + 2 days, lies in the range even though an earlier result is before it.
TEST_F(BatchData, TheSamplesAreFoundThroughTheRangesResultsAndAreTheSameAsByGroupingEverySample) {
  // Samples of every kind around the range: results before, in, across and after it, unfinished ones.
  const double day = 1.0;
  for (int16_t type : {1, 2, 4}) {
    sample(type, 20, {start + 0.5, start + 1.5});
    sample(type, 20, {end + 0.5 * kSecond});
    sample(type, 20, {start - kSecond});
    sample(type, 20, {start - 3 * day, start + 2 * day});
    sample(type, 20, {start + 1, end + 1.0 * kSecond});
    sample(type, 10, {start + 1});
    sample(type, 20, {start - 40 * day});
    sample(type, 20, {end + 40 * day, start + 4 * day});
  }
  // The selection as it was made before: every finished sample grouped, then kept by its latest result.
  const QString earlier = QStringLiteral(
      "(((Samples.Sam_Status) = 20) And ((Results.Res_Type) = ?)) GROUP BY Samples.Sam_ID"
      " HAVING ((Max(Results.Res_TimeAnalyzed) >= ?) AND (Max(Results.Res_TimeAnalyzed) < ?))"
      " ORDER BY Samples.Sam_ID");
  for (int16_t type : {1, 2, 4}) {
    SCOPED_TRACE(type);
    std::vector<int32_t> before;
    // The old query's upper bound is the second after `end`, exclusive, so it covers the same last
    // second as the new selection.
    ASSERT_TRUE(wrapper->Fetch(earlier, {int(type), start, OleDate::nextSecond(end)}, strongbox::BATCH_NONADJ_RESULTS));
    for (; !wrapper->IsEOF(strongbox::BATCH_NONADJ_RESULTS); wrapper->MoveNext(strongbox::BATCH_NONADJ_RESULTS))
      before.push_back(samples.SamplesID());
    EXPECT_EQ(before.size(), 3u);
    EXPECT_EQ(select(type), before);
  }

  // The engine starts from the range's results by their analysis time, and reads no table whole.
  const BatchSelection selection = BatchSelection::forType(1, start, end);
  // The data member's full SQL with the selection's filter joined in, so that the test reads the
  // plan the engine would run.
  const QString sql = strongbox::DataMemberCatalogue::joinFilter(
      QString::fromLatin1(strongbox::DataMemberCatalogue::find(selection.enDataMember)->sqlText), selection.sWhere);
  const QStringList steps = schema::testing::queryPlanSteps(db.main(), sql);
  // The search must start from the analysis-time index bounded on both sides. It must scan no
  // table whole and build no temporary B-tree for grouping or sorting.
  EXPECT_TRUE(steps.contains("SEARCH Results USING INDEX Results_TimeAnalyzed (Res_TimeAnalyzed>? AND Res_TimeAnalyzed<?)"))
      << steps.join("; ").toStdString();
  EXPECT_TRUE(schema::testing::fullScans(steps).isEmpty()) << steps.join("; ").toStdString();
  EXPECT_FALSE(steps.join(";").contains("TEMP B-TREE")) << steps.join("; ").toStdString();
}

// Only status 10 is taken. A date of end + 0.999 s is inside the range and end + 1 s is outside.
// The first adjustment has two adjustor samples but is listed once.
TEST_F(BatchData, SelectsTheAcceptedAdjustmentsOfTheRangeOnce) {
  const int32_t accepted = adjustment(10, start + 3, 2);
  const int32_t atTheEnd = adjustment(10, end + 0.999 * kSecond, 1);
  adjustment(2, start + 3, 1);
  adjustment(10, end + kSecond, 1);
  EXPECT_EQ(select(BatchSelection::kAdjustor), (std::vector<int32_t>{accepted, atTheEnd}));
}

// With five samples in the range, a limit of 3 gives 4 ids, a limit of 5 gives all 5, and a limit
// of 0 still gives 1. So the read stops one past the limit, which lets a caller see that the limit
// was exceeded.
TEST_F(BatchData, ReadsOneIdMoreThanTheLimitAtMost) {
  for (int i = 0; i < 5; ++i) sample(1, 20, {start + i});
  EXPECT_EQ(select(1, 3).size(), 4u);
  EXPECT_EQ(select(1, 5).size(), 5u);
  EXPECT_EQ(select(1, 0).size(), 1u);
}

// Fetch leaves the record on the first row, so its id can be read without MoveNext. A selection
// with no rows makes Fetch return false and leaves the member at EOF.
TEST_F(BatchData, HoldsTheFirstIdRightAfterTheFetch) {
  const int32_t first = sample(1, 20, {start + 1});
  sample(1, 20, {start + 2});
  const BatchSelection selection = BatchSelection::forType(1, start, end);
  ASSERT_TRUE(wrapper->Fetch(selection.sWhere, selection.values, selection.enDataMember));
  EXPECT_EQ(samples.SamplesID(), first);
  const BatchSelection none = BatchSelection::forType(4, start, end);
  EXPECT_FALSE(wrapper->Fetch(none.sWhere, none.values, none.enDataMember));
  EXPECT_TRUE(wrapper->IsEOF(none.enDataMember));
}

// A result at exactly the range's end is selected under each locale. The test fails, naming the
// locale, when the locale cannot be switched.
TEST_F(BatchData, GivesTheSameSelectionUnderDayFirstLocales) {
  const int32_t id = sample(1, 20, {end});
  for (const char* name : {"de_DE", "fr_FR"}) {
    SCOPED_TRACE(name);
    const platform::testing::SwitchedLocale local(name);
    ASSERT_TRUE(local.took) << local.missing;
    EXPECT_EQ(select(1), std::vector<int32_t>{id});
  }
}

// Batch records are BoundOnce, so Init after DestroyBindingCollection raises ObjectVariableNotSet,
// and the source ends with the spaced trail.
TEST_F(BatchData, ARecordCannotBeBoundAgainAfterItsBindingIsReleased) {
  BatchSampleIDs once;
  once.Init(wrapper->Strongbox());
  once.DestroyBindingCollection();
  try {
    once.Init(wrapper->Strongbox());
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
    EXPECT_TRUE(error.source().endsWith(QStringLiteral(" | BatchSampleIDs::Init"))) << error.source().toStdString();
  }
}

}  // namespace
