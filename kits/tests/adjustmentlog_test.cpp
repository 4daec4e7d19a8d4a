/*
 * Tests the adjustment log's read path against a test database: a kit's adjustments in each
 * configured date, time and decimal format; read-only records that follow the wrapper's cursor;
 * the replicates of one adjustment; and error sources that name the failing operation. Records are
 * bound to the wrapper's Strongbox after CreateDataMember, and they then show whichever row
 * MoveFirst, MoveNext, Find or Fetch reaches.
 */
#include <gtest/gtest.h>

#include "database/istrongbox.h"
#include "database/tests/strongboxtestdatabase.h"
#include "kits/adjustmentdetails.h"
#include "kits/adjustments.h"
#include "kits/configsettings.h"
#include "kits/dawrapper.h"
#include "kits/formatter.h"
#include "kits/prioradjustment.h"
#include "kits/tests.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

namespace calibledger {
namespace {

using platform::testing::expectedError;

class AdjustmentLogTest : public ::testing::Test {
 protected:
  // The names, lots, slopes and adjustor values expected below are those of the rows this database
  // holds when each test starts.
  strongbox::testsupport::StrongboxTestDatabase db;
};

// One adjustment as the log screen lists it.
struct LogLine {
  // Every field is the text the log shows, except status, which stays the raw number; the
  // defaulted == lets EXPECT_EQ compare whole vectors of lines.
  QString test, lot, date, time, slope, intercept, guideline;
  int status;
  bool operator==(const LogLine&) const = default;
};

// gtest calls PrintTo when building failure messages, so a mismatched line prints as its fields
// joined by spaces.
void PrintTo(const LogLine& line, std::ostream* out) {
  *out << (QStringList{line.test, line.lot, line.date, line.time, line.slope, line.intercept, line.guideline}.join(
               QLatin1Char(' ')))
              .toStdString()
       << " status " << line.status;
}

TEST_F(AdjustmentLogTest, ListsAKitsAdjustmentsInTheConfiguredFormats) {
  const struct {
    int dateFormat, timeFormat, decimalFormat;
    std::vector<LogLine> lines;
  } cases[] = {
      {ISO_DATE,
       MILITARY_TIME,
       EUROPEAN_DECIMAL,
       {{"TSH", "2401", "2025/10/06", "09:00:00", "1", "0", "0", 0},
        {"TSH", "2401", "2025/10/08", "10:48:00", "1,04", "120", "1.245", 10}}},
      {US_DATE,
       STANDARD_TIME,
       US_DECIMAL,
       {{"TSH", "2401", "10/06/2025", "09:00:00 AM", "1", "0", "0", 0},
        {"TSH", "2401", "10/08/2025", "10:48:00 AM", "1.04", "120", "1,245", 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    // A fresh wrapper and configuration are built after this UPDATE in each pass, so each case
    // reads only its own three formats.
    db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_DateFormat = ?, IC_TimeFormat = ?, "
                              "IC_DecimalFormat = ?"),
               {c.dateFormat, c.timeFormat, c.decimalFormat});
    DAWrapper wrapper;
    wrapper.CreateDataMember(CONFIGURATION_ALL, QString());
    ConfigSettings config;
    config.Init(wrapper.Strongbox());
    EXPECT_EQ(config.InstrumentNumber(), QStringLiteral("VX1000-0001"));
    EXPECT_EQ(config.LabName(), QStringLiteral("Demo Laboratory"));
    Formatter formatter;
    // The formats come from the configuration record rather than from the case, which checks the
    // path from database to Formatter. For example, a guideline of 1245 shows as 1.245 with
    // European decimals and as 1,245 with US ones.
    formatter.Init(config.DateFormat(), config.TimeFormat(), config.DecimalFormat());

    // The filter is a WHERE body with an ORDER BY, so the 6 October adjustment is listed before
    // the 8 October one.
    wrapper.CreateDataMember(ADJUSTMENTS_DATA, QStringLiteral("AdjHist_KitsID = 1 ORDER BY AdjHist_CalibrationDate"));
    Adjustments adjustment;
    adjustment.Init(wrapper.Strongbox());
    std::vector<LogLine> lines;
    // MoveFirst answers false on an empty set, so the loop then adds nothing. The record follows
    // the cursor, so each pass reads the row just reached.
    for (bool more = wrapper.MoveFirst(ADJUSTMENTS_DATA); more; more = wrapper.MoveNext(ADJUSTMENTS_DATA))
      lines.push_back({adjustment.TestName(), adjustment.KitLot(), formatter.FormatDate(adjustment.AdjDate()),
                       formatter.FormatTime(adjustment.AdjDate()), formatter.FormatDecimal(adjustment.Slope()),
                       formatter.FormatDecimal(adjustment.Intercept()),
                       formatter.FormatDecimal(adjustment.InterceptGuideline()), adjustment.Status()});
    EXPECT_EQ(lines, c.lines);
    // After the loop the cursor stands past the last row.
    EXPECT_TRUE(wrapper.IsEOF(ADJUSTMENTS_DATA));
  }
}

TEST_F(AdjustmentLogTest, RecordsFollowTheWrapperAndWriteNothing) {
  DAWrapper wrapper;
  // Strongbox hands out the same pointer each time, so records initialised from separate calls
  // share one data object.
  EXPECT_EQ(wrapper.Strongbox(), wrapper.Strongbox());
  QString filter = QStringLiteral("Tests_ID < 3 ORDER BY Tests_ID");
  wrapper.CreateDataMember(TESTS_WITH_ADJUSTMENTS, filter);
  // The filter is passed by reference, and CreateDataMember leaves the caller's string as it was.
  EXPECT_EQ(filter, QStringLiteral("Tests_ID < 3 ORDER BY Tests_ID"));
  Tests test;
  test.Init(wrapper.Strongbox());
  EXPECT_EQ(test.Name(), QStringLiteral("TSH"));
  // The setter changes only the record's copy: the next move overwrites it, and the Tests table
  // still says TSH.
  test.setName(QStringLiteral("changed"));
  ASSERT_TRUE(wrapper.MoveNext(TESTS_WITH_ADJUSTMENTS));
  EXPECT_EQ(test.Name(), QStringLiteral("FT4"));
  EXPECT_EQ(test.NumOfCalibrators(), 2);
  ASSERT_TRUE(wrapper.MovePrevious(TESTS_WITH_ADJUSTMENTS));
  EXPECT_EQ(test.Name(), QStringLiteral("TSH"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT Tests_Name FROM Tests WHERE Tests_ID = 1")).toString(),
            QStringLiteral("TSH"));

  wrapper.CreateDataMember(PRIOR_ADJUSTMENT, QString());
  PriorAdjustment prior;
  prior.Init(wrapper.Strongbox());
  // Find positions the cursor on the row the filter matches, here adjustment 9, of kit 2 with
  // slope 0.96.
  ASSERT_TRUE(wrapper.Find(QStringLiteral("AdjHist_ID = 9"), PRIOR_ADJUSTMENT));
  EXPECT_EQ(prior.KitsID(), 2);
  EXPECT_DOUBLE_EQ(prior.PriorAdjSlope(), 0.96);
  // After a Fetch that matches nothing, MoveFirst also answers false and the cursor reports BOF.
  EXPECT_FALSE(wrapper.Fetch(QStringLiteral("AdjHist_KitsID = 999"), PRIOR_ADJUSTMENT));
  EXPECT_FALSE(wrapper.MoveFirst(PRIOR_ADJUSTMENT));
  EXPECT_TRUE(wrapper.IsBOF(PRIOR_ADJUSTMENT));

  // Unbound, the record keeps its values.
  prior.DestroyBindingCollection();
  // A second call checks that destroying an already destroyed binding collection raises nothing.
  prior.DestroyBindingCollection();
  ASSERT_TRUE(wrapper.Fetch(QStringLiteral("AdjHist_KitsID = 1"), PRIOR_ADJUSTMENT));
  // The cursor now stands on a kit-1 row, yet the unbound record still shows kit 2 from the
  // earlier Find.
  EXPECT_EQ(prior.KitsID(), 2);
}

// Builds one adjustor sample with a result of 4321 CPS at replicate 2, and links it to adjustor 2
// and adjustment history 8.
TEST_F(AdjustmentLogTest, AdjustorReplicatesOfAnAdjustment) {
  const int sample = db.addSample(3, 20, 1, QStringLiteral("ADJ"));
  const int result = db.addResult(sample, 1, 20);
  db.execute(QStringLiteral("UPDATE Results SET Res_CorrectedCPS = 4321, Res_ReplicateNum = 2 WHERE Res_ID = ?"),
             {result});
  db.execute(QStringLiteral("UPDATE AdjustorSamples SET AS_AdjustorsID = 2, AS_AdjustmentHistoriesID = 8, "
                            "AS_CV = 2.5, AS_Mean = 4300, AS_DroppedIndex = 1 WHERE AS_SamplesID = ?"),
             {sample});
  DAWrapper wrapper;
  // The filter joins Results, Samples, AdjustorSamples and Adjustors by their keys and keeps only
  // the rows of adjustment history 8.
  wrapper.CreateDataMember(ADJUSTMENT_DETAILS,
                           QStringLiteral("Results.Res_SamplesID = Samples.Sam_ID AND AdjustorSamples.AS_SamplesID = "
                                          "Samples.Sam_ID AND AdjustorSamples.AS_AdjustorsID = Adjustors.Adj_ID AND "
                                          "AdjustorSamples.AS_AdjustmentHistoriesID = 8"));
  AdjustmentDetails details;
  details.Init(wrapper.Strongbox());
  ASSERT_TRUE(wrapper.MoveFirst(ADJUSTMENT_DETAILS));
  EXPECT_EQ(details.CPS(), 4321);
  EXPECT_EQ(details.ReplicateNumber(), 2);
  // Level, gold count, default CPS and lot come from adjustor 2's row. CV, mean and dropped index
  // come from the AdjustorSamples row updated above.
  EXPECT_EQ(details.Level(), 2);
  EXPECT_EQ(details.GoldCount(), 605000);
  EXPECT_EQ(details.DefaultCPS(), 610000);
  EXPECT_EQ(details.AdjustorLotNumber(), 5101);
  EXPECT_DOUBLE_EQ(details.CV(), 2.5);
  EXPECT_DOUBLE_EQ(details.MeanCPS(), 4300);
  EXPECT_EQ(details.DroppedIndex(), 1);
}

TEST_F(AdjustmentLogTest, ErrorsNameTheirPlace) {
  DAWrapper wrapper;
  Adjustments adjustment;
  // No data member was created yet, so Init fails, and its source ends with the record's own
  // place.
  const platform::Error init = expectedError([&] { adjustment.Init(wrapper.Strongbox()); });
  EXPECT_NE(init.number(), 0);
  EXPECT_TRUE(init.source().endsWith(QStringLiteral("|Adjustments::Init"))) << init.source().toStdString();
  const struct {
    const char* place;
    std::function<void()> call;
  } cases[] = {
      {"|DAWrapper::MoveFirst", [&] { wrapper.MoveFirst(ADJUSTMENTS_DATA); }},
      {"|DAWrapper::EOF", [&] { wrapper.IsEOF(ADJUSTMENTS_DATA); }},
      {"|DAWrapper::Fetch", [&] { wrapper.Fetch(QString(), 999); }},
      {"|DAWrapper::CreateDataMember", [&] { wrapper.CreateDataMember(999, QString()); }},
  };
  // Each call uses a data member never created, or the unknown number 999. Each must raise with
  // its own wrapper operation at the end of the source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    const platform::Error error = expectedError(c.call);
    EXPECT_TRUE(error.source().endsWith(QString::fromLatin1(c.place))) << error.source().toStdString();
  }
}

}  // namespace
}  // namespace calibledger
