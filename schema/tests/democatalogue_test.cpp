// The demo catalogue is what the demo installation and many fixtures stand on: every link in it must
// lead to a row, and its pieces must fit together the way the result road reads them.
#include "schema/tests/schematestdatabase.h"

#include "platform/compute/kitcurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>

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

// The demo kits' curves, read as the kit's labels mean them, fit their tests: each adjustor's gold count is
// the curve at a dose inside the assay's range, each control level's mean lies
// inside the assay's range, and the cortisol kit (formula 3, competitive) reads a count half its zero calibrator's
// inside its range, its adjustor's default count being P1 as the kit layer writes it.
TEST(DemoCatalogue, EachKitsCurveFitsItsAdjustorsControlsAndRange) {
  using platform::compute::KitCurve;
  SchemaTestDatabase db;
  const QList<QVariantList> kits = SchemaTestDatabase::rows(
      db.main(), "SELECT Kits_ID, Tests_Formula, Kits_P1, Kits_P2, Kits_P3, Kits_P4, Tests_AssayMin, Tests_AssayMax, "
                 "Tests_ID FROM Kits INNER JOIN Tests ON Tests_ID = Kits_TestsID ORDER BY Kits_ID");
  ASSERT_EQ(kits.size(), 6);
  for (const QVariantList& kit : kits) {
    SCOPED_TRACE(kit[0].toInt());
    const int formula = kit[1].toInt();
    const std::array<double, 4> p = {kit[2].toDouble(), kit[3].toDouble(), kit[4].toDouble(), kit[5].toDouble()};
    const double assayMin = kit[6].toDouble(), assayMax = kit[7].toDouble();
    if (formula == 3) {
      const KitCurve curve = KitCurve::relativeToZeroCalibrator(std::span(p).subspan(1));
      EXPECT_GT(curve.dose(0.5), assayMin);
      EXPECT_LT(curve.dose(0.5), assayMax);
      EXPECT_GT(curve.dose(0.9), 0.0);
      EXPECT_LT(curve.dose(0.9), curve.dose(0.2)) << "more analyte, fewer counts";
      EXPECT_EQ(SchemaTestDatabase::scalar(db.main(), "SELECT Adj_DefaultCPS FROM Adjustors WHERE Adj_KitsID = ?", {kit[0]})
                    .toDouble(),
                p[0]);
      continue;
    }
    ASSERT_TRUE(KitCurve::hasCurve(formula));
    const KitCurve curve = KitCurve::ofFormula(formula, p);
    for (const QVariantList& gold :
         SchemaTestDatabase::rows(db.main(), "SELECT Adj_GoldCount FROM Adjustors WHERE Adj_KitsID = ?", {kit[0]})) {
      const double dose = curve.dose(gold[0].toDouble());
      EXPECT_GE(dose, assayMin) << gold[0].toInt();
      EXPECT_LE(dose, assayMax) << gold[0].toInt();
      EXPECT_NEAR(std::floor(curve.signal(dose) + 0.5), gold[0].toDouble(), 1.0) << gold[0].toInt();
    }
    for (const QVariantList& level : SchemaTestDatabase::rows(
             db.main(), "SELECT Lev_Mean FROM Levels INNER JOIN TestsControls ON TstCtl_ID = Lev_TestsControlsID "
                        "WHERE TstCtl_TestsID = ?", {kit[8]}))
      EXPECT_TRUE(assayMin < level[0].toDouble() && level[0].toDouble() < assayMax) << level[0].toDouble();
  }
}

}  // namespace
