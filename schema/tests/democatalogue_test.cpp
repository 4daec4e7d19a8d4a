// The demo catalogue is what the demo installation and many fixtures stand on: every link in it must
// lead to a row, and its pieces must fit together the way the result road reads them.
#include "schema/tests/schematestdatabase.h"

#include <gtest/gtest.h>

namespace {

using schema::testing::SchemaTestDatabase;

TEST(DemoCatalogue, EveryLinkLeadsToARow) {
  SchemaTestDatabase db;
  const char* links[][3] = {
      {"Kits", "Kits_TestsID", "SELECT Tests_ID FROM Tests"},
      {"Adjustors", "Adj_KitsID", "SELECT Kits_ID FROM Kits"},
      {"AdjustmentHistories", "AdjHist_KitsID", "SELECT Kits_ID FROM Kits"},
      {"TestsControls", "TstCtl_TestsID", "SELECT Tests_ID FROM Tests"},
      {"TestsControls", "TstCtl_ControlsID", "SELECT Ctl_ID FROM Controls"},
      {"Levels", "Lev_TestsControlsID", "SELECT TstCtl_ID FROM TestsControls"},
      {"TestRanges", "TR_TestsID", "SELECT Tests_ID FROM Tests"},
      {"TestVolumes", "TV_TestsID", "SELECT Tests_ID FROM Tests"},
      {"RatioDefConfiguration", "RDC_Test1", "SELECT Tests_ID FROM Tests"},
      {"RatioDefConfiguration", "RDC_Test2", "SELECT Tests_ID FROM Tests"},
      {"RatioTests", "RT_RatioDefConfigID", "SELECT RDC_ID FROM RatioDefConfiguration"},
      {"RatioTests", "RT_TestCode", "SELECT Tests_ID FROM Tests"},
  };
  for (const auto& [table, column, targets] : links) {
    EXPECT_GT(SchemaTestDatabase::scalar(db.main(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0)
        << table;
    EXPECT_EQ(SchemaTestDatabase::scalar(db.main(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 NOT IN (%3)")
                                                        .arg(table, column, targets))
                  .toInt(),
              0)
        << table << "." << column;
  }
}

TEST(DemoCatalogue, EachTestIsReadyToMeasure) {
  SchemaTestDatabase db;
  // Per test: one active kit with an accepted adjustment, as many adjustors as the test has levels, a
  // normal range, and (when QC is on) two control levels whose limits hold their mean.
  const QList<QVariantList> tests = SchemaTestDatabase::rows(
      db.main(), "SELECT Tests_ID, Tests_NumOfCalibrators, Tests_AcceptCriteria, Tests_NumControls FROM Tests");
  ASSERT_EQ(tests.size(), 5);
  for (const QVariantList& test : tests) {
    const int id = test[0].toInt();
    const auto number = [&](const char* sql) {
      return SchemaTestDatabase::scalar(db.main(), QString::fromLatin1(sql), {id}).toInt();
    };
    EXPECT_EQ(number("SELECT COUNT(*) FROM Kits WHERE Kits_TestsID = ? AND Kits_Active = -1"), 1) << id;
    EXPECT_EQ(number("SELECT COUNT(*) FROM Adjustors INNER JOIN Kits ON Kits_ID = Adj_KitsID "
                     "WHERE Kits_TestsID = ? AND Kits_Active = -1"),
              test[1].toInt())
        << id;
    EXPECT_EQ(number("SELECT COUNT(*) FROM AdjustmentHistories INNER JOIN Kits ON Kits_ID = AdjHist_KitsID "
                     "WHERE Kits_TestsID = ? AND Kits_Active = -1 AND AdjHist_CalibrationStatus = 10"),
              1)
        << id;
    EXPECT_EQ(number("SELECT COUNT(*) FROM TestRanges WHERE TR_TestsID = ? AND TR_RangeNum = 1"), 1) << id;
    const int levels = number("SELECT COUNT(*) FROM Levels INNER JOIN TestsControls ON TstCtl_ID = Lev_TestsControlsID "
                              "WHERE TstCtl_TestsID = ? AND Lev_LowLimit < Lev_Mean AND Lev_Mean < Lev_HighLimit "
                              "AND Lev_SD > 0");
    EXPECT_EQ(levels, test[2].toInt() == 0 ? 0 : test[3].toInt()) << id;
  }
  EXPECT_EQ(SchemaTestDatabase::scalar(db.main(), "SELECT COUNT(*) FROM VarenluxConfiguration").toInt(), 1);
}

}  // namespace
