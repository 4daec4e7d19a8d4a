// Every data member's SQL against the real schema and demo catalogue: opened whole and with the kind of
// filter its callers pass.
#include "database/datamembercatalogue.h"
#include "database/factory.h"
#include "database/istrongbox.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/db/bindingcollection.h"

#include <gtest/gtest.h>

#include <set>

using namespace strongbox;

namespace {

// One row per catalogue member: the member, a filter written the way its callers write it, and how
// many rows that filter finds on the data SetUp adds to the demo catalogue. With -1 the row count
// is not checked, but Fetch is still expected to answer true, because the test compares Fetch with
// rowsWithFilter != 0.
struct MemberCase {
  enumDataMembers member;
  const char* filter;
  int rowsWithFilter;  // -1: not fixed by the catalogue
};

// One typical filter per member, as its callers write them.
const MemberCase kMemberCases[] = {
    {PS_AND_SAMPLES, "Sam_ID = 1", 1},
    {REVIEW_CTL_DATA, "((Sam_Status >= 20) OR (Sam_Status = 1)) ORDER BY Sam_CupNum ASC", 1},
    {REVIEW_ADJ_DATA, "Sam_Status >= 20", 0},
    {VS_AND_SAMPLES, "Sam_ID = 0", 0},
    {CLS_AND_SAMPLES, "Sam_AccessionNum = 'CTL-1'", 1},
    {AS_AND_SAMPLES, "Sam_ID = 3", 1},
    {LIS_TESTS, "LISTst_ResultsID = 0", 0},
    {TESTS_KITS_ADJUSTORS, "Tests_Name = 'TSH' and Kits_LotNum = 2401 and Adj_LotNum = 5101 and Adj_Level = 1", 1},
    {CONFIGURATION_ALL, "IC_LISMode = 0", 1},
    {CONTROL_NAMES_READ_ONLY, "ORDER BY Ctl_Name", 2},
    {TESTS_CONTROLS, "TstCtl_TestsID = 1", 1},
    {LEVELS, "Lev_TestsControlsID = 1", 2},
    {CONTROLS_DATA, "Ctl_Name = 'Thyroid Control' and Ctl_LotNum = 'TC2411' AND Ctl_Active = TRUE", 1},
    {ACTIVE_TEST_NAMES_READ_ONLY, "Kits.Kits_Active = True", 5},
    {TESTS, "Tests_ID = 1", 1},
    {CONTROL_RESULTS_CALCULATED_ANSWERS, "CLS_ControlsID = 1", 1},
    {CONTROL_LOT_NUMBERS_READ_ONLY, "Ctl_Name = 'Thyroid Control'", 2},
    {CONTROL_LEVEL_NUMBERS_READ_ONLY, "Lev_TestsControlsID = 1", 2},
    {LEVELS_FOR_TEST, "Tests.Tests_ID = 1", 2},
    {RESULTS_FOR_CONTROL_LEVEL, "CLR_LevelsID = 1", 1},
    {CONTROL_RESULTS_FOR_TEST, "Kits_TestsID = 1 ORDER BY Res_ID DESC", 1},
    {Samples, "Sam_ID = 0", 0},
    {ADJUSTORS_AND_AS, "AS_SamplesID = 3", 1},
    {ADJUSTMENT_HISTORIES, "AdjHist_KitsID = 1 ORDER BY AdjHist_CalibrationDate DESC", 2},
    {Kits, "Kits_TestsID = 1 AND Kits_Active = True", 1},
    {Results, "Res_KitsID = 1", 2},
    {SD_AND_MEAN_FOR_A_CONTROL_RESULT, "CLR_ResultsID = 0", 0},
    {ADJUSTMENTS_DATA, "AdjHist_CalibrationDate >= #2020-01-01 00:00:00# ORDER BY AdjHist_CalibrationDate", -1},
    {TESTS_WITH_ADJUSTMENTS, "AdjHist_CalibrationStatus = 10", 5},
    {ADJUSTMENT_DETAILS,
     "Results.Res_SamplesID = Samples.Sam_ID AND Samples.Sam_ID = AdjustorSamples.AS_SamplesID AND "
     "AdjustorSamples.AS_AdjustorsID = Adjustors.Adj_ID AND AdjustorSamples.AS_AdjustmentHistoriesID = 8",
     1},
    {ADJUSTORS_DATA, "Adj_KitsID = 1", 2},
    {REVIEW_RESULTS, "(Res_Status >= 20) ORDER BY Res_TimeAnalyzed ASC", 2},
    {TEST_RANGES, "TR_TestsID = 1 AND TR_RangeNum = 1", 1},
    {RESULTS_DATA, "Res_ID = 0", 0},
    {PATIENT_SAMPLE_DATA, "PS_SamplesID = 1", 1},
    {CONTROLS_AND_CLS_DATA, "CLS_SamplesID = 2", 1},
    {TESTS_AND_TESTRANGES, "Tests_ID = 1", 2},
    {TEST_VOLUMES, "TV_TestsID = 1 AND TV_Part = 1", 1},
    {LABEL_CONFIG, "LblConf_ID = 1", 1},
    {CONTROL_LEVEL_RESULTS, "CLR_ResultsID = 0", 0},
    {RAW_DATA, "Data = '0'", 0},
    {KITS_RESULTS_SAMPLES_LISTESTS_OJ, "Res_ID In (1, 2)", 2},
    {DILUTION_FACTORS, "DIL_ID = 253", 1},
    {REPETITIVE_TEST_RESULTS, "Sam_ID = 1 Order by Tests_ID", 0},
    {BATCH_NONADJ_RESULTS, "Res_Status >= 20 GROUP BY Samples.Sam_ID HAVING Min(Res_Status) >= 20", 2},
    {BATCH_ADJ_RESULTS, "AdjHist_CalibrationStatus >= 10 GROUP BY AdjustmentHistories.AdjHist_ID", 1},
    {QC_RUN_DATA, "QCRun_TestsID = 1 ORDER BY QCRun_TimeCompleted DESC", 0},
    {TESTS_WITH_QC_RUNS, "Tests_ID = 1", 0},
    {INSTRUMENT_SLOPE, "AdjHist_KitsID > 0", 1},
    {ASSAY_SLOPE, "AdjustmentHistories.AdjHist_CalibrationStatus = 10 AND Kits.Kits_TestsID = 1", 1},
    {PRIOR_ADJUSTMENT, "Tests.Tests_Name = 'TSH' ORDER BY AdjHist_CalibrationDate DESC", 4},
    {INTERCEPT_GUIDELINE_DATA, "AdjustmentHistories.AdjHist_ID = 8", 1},
    {RATIO_DEFS, "RDC_ID > 0 ORDER BY RDC_ID ASC", 1},
    {RATIO_TESTS, "RT_RatioDefConfigID = 1", 2},
    {RATIO_RESULTS, "RR_SampleID = 0", 0},
    {RATIODEFS_AND_RATIORESULTS, "RR_SampleID = 1 ORDER BY RR_ID", 0},
};

// Counts the rows the member currently holds by stepping from MoveFirst through MoveNext until it
// answers false. An empty member answers 0 without stepping. It counts whatever the last
// CreateDataMember or Fetch on that member left open, and it leaves the cursor past the last row.
int rowCount(IStrongbox& data, enumDataMembers member) {
  int rows = 0;
  if (!data.MoveFirst(member)) return 0;
  do {
    ++rows;
  } while (data.MoveNext(member));
  return rows;
}

// Each test gets its own test database (db), the three samples SetUp adds to it, and a data source
// made after those rows exist.
class DataMembersOnTheSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    // A finished patient sample, a finished control sample and an adjustor sample of adjustment 8, each
    // with a finished result on kit 1; the control result has its QC row.
    const int32_t patient = db.addSample(1, 20, 1, "PAT-1");
    // The case table's filters Sam_ID = 1, CLS_SamplesID = 2 and AS_SamplesID = 3 expect these
    // three samples to get ids 1, 2 and 3 in this order. Reordering them shifts which member finds
    // which sample.
    const int32_t control = db.addSample(2, 20, 2, "CTL-1");
    const int32_t adjustor = db.addSample(3, 5, 3, "ADJ-1");
    // This UPDATE only changes something if adding the sample already made its ControlLevelSamples
    // row; with no such row it changes nothing and the control-sample cases find no rows.
    db.execute("UPDATE ControlLevelSamples SET CLS_ControlsID = 1, CLS_LevelNum = 1 WHERE CLS_SamplesID = ?", {control});
    // Ties the adjustor sample to adjustment history 8, which the ADJUSTMENT_DETAILS and
    // INTERCEPT_GUIDELINE_DATA filters select by id.
    db.execute("UPDATE AdjustorSamples SET AS_AdjustorsID = 1, AS_AdjustmentHistoriesID = 8 WHERE AS_SamplesID = ?",
               {adjustor});
    // The patient and control results are both on kit 1, so Res_KitsID = 1 finds 2. The adjustor
    // result has status 5, so REVIEW_RESULTS (Res_Status >= 20) also finds 2.
    db.addResult(patient, 1, 20);
    const int32_t controlResult = db.addResult(control, 1, 20);
    db.addResult(adjustor, 2, 5);
    // The control result's level row on level 1 is what RESULTS_FOR_CONTROL_LEVEL finds with
    // CLR_LevelsID = 1.
    db.execute("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_LevelsID) VALUES (?, 1)", {controlResult});
    data = Factory().CreateIStrongbox();
  }

  // Owns the database the test runs on. SetUp writes its rows directly, bypassing the data source.
  testsupport::StrongboxTestDatabase db;
  std::shared_ptr<IStrongbox> data;
};

}  // namespace

// For each case the member is opened whole, reopened with its filter, counted and fetched. The
// loop ends by checking that the cases cover the catalogue.
TEST_F(DataMembersOnTheSchema, EveryMemberOpensWholeAndWithATypicalFilter) {
  std::set<int32_t> covered;
  for (const MemberCase& c : kMemberCases) {
    covered.insert(c.member);
    // Tags every failure inside this iteration with the member's number, since the loop body is
    // the same for all members.
    SCOPED_TRACE(::testing::Message() << "member " << c.member);
    // A platform::Error from one member's SQL is recorded as a failure and the loop moves on, so
    // one broken query does not hide the members after it.
    try {
      const QStringList whole = data->CreateDataMember(c.member, QString());
      EXPECT_FALSE(whole.isEmpty());
      const QStringList filtered = data->CreateDataMember(c.member, QString::fromLatin1(c.filter));
      // A filter may restrict or order rows but must not change the column list; the filtered open
      // answers the same names as the whole one.
      EXPECT_EQ(filtered, whole);
      if (c.rowsWithFilter >= 0) {
        // The count runs after the filtered open, so it reflects the filter, not the whole member.
        EXPECT_EQ(rowCount(*data, c.member), c.rowsWithFilter);
      }
      // Fetch answers whether the filter found rows. The ADJUSTMENTS_DATA case (-1) still needs at
      // least one.
      EXPECT_EQ(data->Fetch(QString::fromLatin1(c.filter), c.member), c.rowsWithFilter != 0);
    } catch (const platform::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // A member in the catalogue without a case, a case outside the catalogue, or a member listed
  // twice (the set keeps it once) makes the sizes differ.
  EXPECT_EQ(covered.size(), DataMemberCatalogue::all().size());
}

// Positions are zero-based indexes into the column names CreateDataMember answers; for example
// position 1 of PS_AND_SAMPLES is its second column. The filter is only an ORDER BY, and the names
// are compared without regard to case.
TEST_F(DataMembersOnTheSchema, ColumnPositionsThatPositionalBindingsRelyOn) {
  const struct {
    enumDataMembers member;
    int position;
    const char* column;
  } cases[] = {{PS_AND_SAMPLES, 1, "PS_SamplesID"},    {PS_AND_SAMPLES, 11, "Sam_ID"},
               {PS_AND_SAMPLES, 18, "Sam_AccessionNum"}, {REVIEW_CTL_DATA, 16, "Ctl_Name"},
               {REVIEW_CTL_DATA, 19, "Ctl_ExpDate"},  {REVIEW_ADJ_DATA, 20, "Adj_LotNum"},
               {REVIEW_ADJ_DATA, 25, "Adj_GoldCount"}, {VS_AND_SAMPLES, 7, "Sam_ID"},
               {CLS_AND_SAMPLES, 1, "CLS_SamplesID"}, {AS_AND_SAMPLES, 1, "AS_SamplesID"},
               {TESTS_KITS_ADJUSTORS, 52, "Kits_LotNum"}, {TESTS_KITS_ADJUSTORS, 61, "Adj_ID"},
               {TESTS_KITS_ADJUSTORS, 64, "Adj_LotNum"}, {TESTS_KITS_ADJUSTORS, 65, "Adj_Level"},
               {LEVELS, 3, "Lev_LowLimit"},           {REVIEW_RESULTS, 52, "Kits_LotNum"},
               {REVIEW_RESULTS, 61, "Res_ID"},        {REVIEW_RESULTS, 81, "Res_InControl"},
               {REVIEW_RESULTS, 90, "CLR_LevelsID"},  {TEST_RANGES, 7, "TR_HighOperator"},
               {RATIODEFS_AND_RATIORESULTS, 7, "RDC_Name"}, {RATIODEFS_AND_RATIORESULTS, 9, "RDC_DilAllowed"}};
  for (const auto& c : cases) {
    const QStringList names = data->CreateDataMember(c.member, QStringLiteral("ORDER BY 1"));
    // Guards the index below: a member with too few columns stops this test here instead of
    // reading past the list.
    ASSERT_GT(names.size(), c.position) << c.member;
    EXPECT_EQ(names[c.position].toLower(), QString::fromLatin1(c.column).toLower()) << c.member << " at " << c.position;
  }
  // Ten columns means position 9, RDC_DilAllowed, is the last column of this member.
  EXPECT_EQ(data->CreateDataMember(RATIODEFS_AND_RATIORESULTS, QString()).size(), 10);
}

// Each filter selects nothing, yet each member still answers one row, so Fetch answers true and
// rowCount answers 1.
TEST_F(DataMembersOnTheSchema, AggregateMembersAnswerOneRowAlsoWhenNothingQualifies) {
  for (const auto& [member, filter] : {std::pair{INSTRUMENT_SLOPE, "AdjHist_KitsID = 0"},
                                       std::pair{ASSAY_SLOPE, "Kits.Kits_TestsID = 0"}}) {
    EXPECT_TRUE(data->Fetch(QString::fromLatin1(filter), member)) << member;
    EXPECT_EQ(rowCount(*data, member), 1) << member;
  }
}

// Reads the two aggregate columns through a BindingCollection that names the member by key and its
// columns by name. Instrument slope with no filter is (0.97 + 1.04 + 0.96 + 1.02 + 0.99 + 1.01) /
// 6 = 5.99 / 6 ≈ 0.99833 over 6 kits; assay slope for test 1 is (0.97 + 1.04) / 2 = 1.005 over 2.
TEST_F(DataMembersOnTheSchema, SlopeAggregatesReadByTheirColumnNames) {
  const struct {
    enumDataMembers member;
    const char* key;
    const char* filter;
    const char* averageColumn;
    const char* countColumn;
    double average;
    int32_t count;
  } cases[] = {
      // the first accepted slope of each of the six kits
      {INSTRUMENT_SLOPE, "Instrument_Slope", "", "Avg of FirstOfAdjHist_Slope", "Count of qryAllFirstSlopes",
       (0.97 + 1.04 + 0.96 + 1.02 + 0.99 + 1.01) / 6, 6},
      {ASSAY_SLOPE, "Assay_Slope", "AdjustmentHistories.AdjHist_CalibrationStatus = 10 AND Kits.Kits_TestsID = 1",
       "AvgOfAdjHist_Slope", "CountOfAdjHist_TimeCreated", (0.97 + 1.04) / 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The member is opened whole first and its column list is ignored. The binding is then
    // attached by key, and the filtered Fetch below fills the bound variables.
    data->CreateDataMember(c.member, QString());
    // Starting from zero means a Fetch that does not write the bound variables fails both
    // expectations.
    double average = 0;
    int32_t count = 0;
    platform::db::BindingCollection binding;
    binding.setDataMember(QString::fromLatin1(c.key));
    binding.setDataSource(data);
    binding.Add(&average, "Average", QString::fromLatin1(c.averageColumn));
    binding.Add(&count, "Count", QString::fromLatin1(c.countColumn));
    ASSERT_TRUE(data->Fetch(QString::fromLatin1(c.filter), c.member));
    EXPECT_NEAR(average, c.average, 1e-12);
    EXPECT_EQ(count, c.count);
  }
}

// Without a filter ADJUSTMENT_DETAILS has no join terms, since its case-table filter supplies
// them, so it answers every combination of rows from the four tables. The expected count is read
// from the live tables rather than fixed.
TEST_F(DataMembersOnTheSchema, CrossedMemberWithoutFilterGivesTheCrossProduct) {
  const int expected = db.scalar("SELECT (SELECT COUNT(*) FROM Results) * (SELECT COUNT(*) FROM Samples) * "
                                 "(SELECT COUNT(*) FROM AdjustorSamples) * (SELECT COUNT(*) FROM Adjustors)")
                           .toInt();
  data->CreateDataMember(ADJUSTMENT_DETAILS, QString());
  EXPECT_EQ(rowCount(*data, ADJUSTMENT_DETAILS), expected);
}

// Each member is opened before AddNew, and AddNew on it must throw platform::Error.
TEST_F(DataMembersOnTheSchema, ReadOnlyMembersRefuseWrites) {
  for (enumDataMembers member : {CONTROL_NAMES_READ_ONLY, ACTIVE_TEST_NAMES_READ_ONLY, CONTROL_RESULTS_CALCULATED_ANSWERS,
                                 CONTROL_LOT_NUMBERS_READ_ONLY, CONTROL_LEVEL_NUMBERS_READ_ONLY, ADJUSTMENTS_DATA,
                                 TESTS_WITH_ADJUSTMENTS, ADJUSTMENT_DETAILS, REVIEW_RESULTS}) {
    data->CreateDataMember(member, QString());
    EXPECT_THROW(data->AddNew(member), platform::Error) << member;
  }
}
