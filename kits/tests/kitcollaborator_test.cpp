/*
 * Tests KitCollaborator against a seeded database. It covers walking the active kit list with each
 * kit's test, finding kits by test name and lot, the details and adjustment status shown for a
 * kit, and the active lots of a decoded test. It also covers adding, overwriting, deleting and
 * deactivating kits. The fixture's helpers read and add rows directly. KitLabels builds labels,
 * and decode feeds them to the collaborator before AddNewKit or OverWriteKit. Clock::setFixed sets
 * "now" for the status cases.
 */
#include "kits/kitcollaborator.h"

#include <gtest/gtest.h>

#include <memory>

#include "database/tests/strongboxtestdatabase.h"
#include "kits/goldcountcurve.h"
#include "kits/kitinfo.h"
#include "kits/tests/kitlabels.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"

namespace reagentry {
namespace {

using platform::testing::caughtError;
using platform::testing::expectedError;
using testing::decode;
using testing::kitLabel;
using testing::KitLabels;

class KitCollaboratorTest : public ::testing::Test {
 protected:
  strongbox::testsupport::StrongboxTestDatabase db;

  // Also used for ids and counts: it reads the first value of the query as an int.
  int count(const QString& sql, const QVariantList& parameters = {}) { return db.scalar(sql, parameters).toInt(); }
  // The column name is spliced into the SQL text, so only fixed names from this file are passed;
  // the kit id is a bound parameter.
  QVariant kitColumn(const QString& column, int kitId) {
    return db.scalar(QStringLiteral("SELECT %1 FROM Kits WHERE Kits_ID = ?").arg(column), {kitId});
  }
  int kitId(int testId, int lot) {
    return count(QStringLiteral("SELECT Kits_ID FROM Kits WHERE Kits_TestsID = ? AND Kits_LotNum = ?"), {testId, lot});
  }
  // Kits_Active is stored as -1 for active and 0 for inactive, as the checks below expect. P1
  // starts at 7, so a refused overwrite can be seen. The largest Kits_ID is the row just added.
  int addKit(int testId, int lot, bool active = true) {
    db.execute(QStringLiteral("INSERT INTO Kits (Kits_TestsID, Kits_LotNum, Kits_Active, Kits_P1) VALUES (?, ?, ?, 7)"),
               {testId, lot, active ? -1 : 0});
    return count(QStringLiteral("SELECT MAX(Kits_ID) FROM Kits"));
  }
  // Level 0 is a single-level kit's adjustor; levels 1 and 2 are the low and high adjustors of a
  // two-level kit.
  void addAdjustor(int kit, int level, double defaultCps = 1000, int goldCount = 900) {
    db.execute(QStringLiteral("INSERT INTO Adjustors (Adj_KitsID, Adj_Level, Adj_DefaultCPS, Adj_GoldCount, Adj_LotNum) "
                              "VALUES (?, ?, ?, ?, 1)"),
               {kit, level, defaultCps, goldCount});
  }
  void addAdjustment(int kit, int status, double date, double created, double slope = 1.0) {
    db.execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, "
                              "AdjHist_CalibrationDate, AdjHist_TimeCreated, AdjHist_Slope) VALUES (?, ?, ?, ?, ?)"),
               {kit, status, date, created, slope});
  }
  // What the kit list shows: test name and lot of the current kit.
  static std::pair<QString, int> shown(KitCollaborator& kits) {
    const typeKitInfo info = kits.GetKitInfo();
    return {info.sTestName, info.nKitLot};
  }
};

using Shown = std::pair<QString, int>;

// The seeded active kits run TSH 2401 to CORT 2405. Moving past either end answers false, sets EOF
// or BOF, and keeps answering false. PrevKit from past the end returns to the last kit.
TEST_F(KitCollaboratorTest, WalksTheActiveKitsWithTheirTestsInStep) {
  KitCollaborator kits;
  ASSERT_TRUE(kits.FirstKit());
  EXPECT_EQ(shown(kits), Shown(QStringLiteral("TSH"), 2401));
  const Shown forward[] = {{QStringLiteral("FT4"), 2402}, {QStringLiteral("TPSA"), 2403},
                           {QStringLiteral("FPSA"), 2404}, {QStringLiteral("CORT"), 2405}};
  for (const Shown& expected : forward) {
    ASSERT_TRUE(kits.NextKit());
    EXPECT_EQ(shown(kits), expected);
  }
  EXPECT_FALSE(kits.NextKit());
  EXPECT_TRUE(kits.KitEOF());
  EXPECT_FALSE(kits.NextKit());
  EXPECT_TRUE(kits.KitEOF());
  ASSERT_TRUE(kits.PrevKit());
  EXPECT_EQ(shown(kits), Shown(QStringLiteral("CORT"), 2405));
  ASSERT_TRUE(kits.FirstKit());
  EXPECT_FALSE(kits.PrevKit());
  EXPECT_TRUE(kits.KitBOF());
  EXPECT_FALSE(kits.PrevKit());
}

TEST_F(KitCollaboratorTest, EmptyKitListAnswersFalse) {
  // All kits are deactivated, not deleted, so the table still holds its 6 rows at the end.
  db.execute(QStringLiteral("UPDATE Kits SET Kits_Active = 0"));
  KitCollaborator kits;
  EXPECT_FALSE(kits.FirstKit());
  EXPECT_FALSE(kits.NextKit());
  EXPECT_FALSE(kits.PrevKit());
  EXPECT_TRUE(kits.KitEOF());
  EXPECT_TRUE(kits.KitBOF());
  const typeKitLot lots = kits.GetKitLot();
  EXPECT_EQ(lots.sTestName, QString());
  EXPECT_EQ(lots.nKitLot1, 0);
  EXPECT_EQ(lots.nKitLot2, 0);
  // With no current kit, DeleteKit only answers false, but KitDelete raises and names its place.
  EXPECT_FALSE(kits.DeleteKit(QStringLiteral("TSH"), 2401));
  const platform::Error error = expectedError([&] { kits.KitDelete(); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|KitCollaborator::KitDelete"))) << error.source().toStdString();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), 6);
}

TEST_F(KitCollaboratorTest, FindsKitsByTestNameAndLot) {
  // A name with an apostrophe checks that the search quotes the name.
  db.execute(QStringLiteral("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_Formula) VALUES (7, 'O''Brien', 5)"));
  const int obrien = addKit(7, 20);
  addAdjustor(obrien, 0);
  addAdjustment(obrien, 0, 45950, 45950);
  const int tshLot2403 = addKit(1, 2403);  // a TSH kit with the lot of the TPSA kit, later in the list
  addAdjustor(tshLot2403, 1);
  addAdjustor(tshLot2403, 2);
  addAdjustment(tshLot2403, 0, 45950, 45950);

  const struct {
    const char* name;
    int lot;
    bool found;
    Shown current;  // where the list stands afterwards
  } cases[] = {
      {"FT4", 0, true, {QStringLiteral("FT4"), 2402}},
      {"tsh", 2401, true, {QStringLiteral("TSH"), 2401}},
      {"TSH", 2403, true, {QStringLiteral("TSH"), 2403}},
      {"", 2403, true, {QStringLiteral("TSH"), 2403}},  // lowest test id first
      {"O'Brien", 0, true, {QStringLiteral("O'Brien"), 20}},
      // A lot the test lacks leaves the list on its last kit.
      {"FT4", 999, false, {QStringLiteral("O'Brien"), 20}},
  };
  // Each case uses a fresh collaborator, so no case starts from where the previous search stopped.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.lot);
    KitCollaborator kits;
    EXPECT_EQ(kits.FindKit(QString::fromUtf8(c.name), static_cast<int16_t>(c.lot)), c.found);
    EXPECT_EQ(shown(kits), c.current);
  }

  KitCollaborator kits;
  // Names that match nothing, including ones with quote characters, answer false and raise no
  // error (number 0).
  for (const char* name : {"NOPE", "x' OR Tests_Name <> '", "TSH'", "'", ""}) {
    SCOPED_TRACE(name);
    const platform::Error error = caughtError([&] { EXPECT_FALSE(kits.FindKit(QString::fromUtf8(name), 0)); });
    EXPECT_EQ(error.number(), 0) << error.source().toStdString();
  }
}

// The slope 1.11 comes from the status-10 adjustment; the newer status-12 and status-5 ones do not
// change it. The last date is kept without its time, 45940.0. With a frequency of 7, day 45947 is
// still adjusted at any hour (45947.99), and 45948.0 is overdue.
TEST_F(KitCollaboratorTest, KitDetailsAndAdjustmentState) {
  // Kit 3 (TPSA): adjustment frequency 7 days, calibrated at 14:00 on day 45940.
  db.execute(QStringLiteral("UPDATE Tests SET Tests_CalibrationFreq = 7 WHERE Tests_ID = 3"));
  addAdjustment(3, 10, 45940 + 14.0 / 24, 45940.6, 1.11);
  addAdjustment(3, 12, 45941, 45941, 0.5);  // newer, failed
  addAdjustment(3, 5, 45942, 45942, 0.6);   // newer, running
  const struct {
    double now;
    int32_t status;
  } cases[] = {{45947.99, KCC_ADJUSTED}, {45947.0, KCC_ADJUSTED}, {45948.0, KCC_OVERDUE}, {45960.5, KCC_OVERDUE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    platform::Clock::setFixed(c.now);
    KitCollaborator kits;
    ASSERT_TRUE(kits.FindKit(QStringLiteral("TPSA"), 0));
    const typeKitInfo info = kits.GetKitInfo();
    EXPECT_EQ(info.lAdjStatus, c.status);
    EXPECT_DOUBLE_EQ(info.dSlope, 1.11);
    EXPECT_EQ(info.dtLastAdjDate, 45940.0);
    EXPECT_EQ(info.nFormula, 1);
    // The adjustor CPS values, adjustor lot, expiry and limits are those of kit 3's seeded rows.
    EXPECT_EQ(info.lLoAdjCPS, 3550);
    EXPECT_EQ(info.lHiAdjCPS, 715000);
    EXPECT_EQ(info.nAdjustorLot, 5103);
    EXPECT_EQ(info.dtKitExpiration, 46356.0);
    EXPECT_DOUBLE_EQ(info.dMaxSlope, 1.30);
    EXPECT_DOUBLE_EQ(info.dInterceptLimit, 2000);
  }
}

// "Made last" means added last: B is added after A, although A's dates are a year later.
TEST_F(KitCollaboratorTest, TheAdjustmentMadeLastCountsAndOneDatedAheadIsOverdue) {
  // Kit 3 (TPSA): adjustment frequency 7 days. Adjustment A made with the clock a year ahead, then B
  // with the clock set right: B is the kit's adjustment, whatever the stamps say.
  db.execute(QStringLiteral("UPDATE Tests SET Tests_CalibrationFreq = 7 WHERE Tests_ID = 3"));
  const double day = 45940;
  addAdjustment(3, 10, day + 365.5, day + 365.5, 1.01);
  addAdjustment(3, 10, day + 0.5, day + 0.5, 1.11);
  const struct {
    const char* name;
    bool withoutB;
    double now;
    double slope;
    int32_t status;
  } cases[] = {{"B, adjusted", false, day + 1, 1.11, KCC_ADJUSTED},
               {"B, overdue after the frequency", false, day + 20, 1.11, KCC_OVERDUE},
               {"A alone, dated a year ahead", true, day + 1, 1.01, KCC_OVERDUE},
               {"A alone, still ahead 20 days on", true, day + 20, 1.01, KCC_OVERDUE},
               {"A alone, once its day has come", true, day + 365.6, 1.01, KCC_ADJUSTED}};
  // The cases run in order: the first "A alone" case deletes B, and the cases after it find B
  // already gone. An adjustment dated after "now" shows as overdue until its date passes, at 365.6
  // against 365.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withoutB)
      db.execute(QStringLiteral("DELETE FROM AdjustmentHistories WHERE AdjHist_KitsID = 3 AND AdjHist_Slope = 1.11"));
    platform::Clock::setFixed(c.now);
    KitCollaborator kits;
    ASSERT_TRUE(kits.FindKit(QStringLiteral("TPSA"), 0));
    const typeKitInfo info = kits.GetKitInfo();
    EXPECT_DOUBLE_EQ(info.dSlope, c.slope);
    EXPECT_EQ(info.lAdjStatus, c.status);
  }
}

// Ties go to the even neighbour: 2500.5 gives 2500 and 2501.5 gives 2502. CORT's kit has one
// adjustor, so there is no high value and it shows 0.
TEST_F(KitCollaboratorTest, SingleLevelKitRoundsItsDefaultCountRateHalfToEven) {
  const struct {
    double defaultCps;
    int32_t shown;
  } cases[] = {{2500.5, 2500}, {2501.5, 2502}, {2501.4, 2501}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultCps);
    db.execute(QStringLiteral("UPDATE Adjustors SET Adj_DefaultCPS = ? WHERE Adj_KitsID = 5"), {c.defaultCps});
    KitCollaborator kits;
    ASSERT_TRUE(kits.FindKit(QStringLiteral("CORT"), 0));
    const typeKitInfo info = kits.GetKitInfo();
    EXPECT_EQ(info.lLoAdjCPS, c.shown);
    EXPECT_EQ(info.lHiAdjCPS, 0);
  }
}

// The newer status-11 adjustment, with slope 0.4, does not count. The kit shows NEW with slope 1
// and intercept 0. The CPS shown for a two-level kit is each adjustor's gold count (111, 222), not
// its default CPS.
TEST_F(KitCollaboratorTest, KitDetailsOfAKitWithOnlyANewAdjustment) {
  const int kit = addKit(2, 77);
  addAdjustor(kit, 1, 1000, 111);
  addAdjustor(kit, 2, 2000, 222);
  addAdjustment(kit, 0, 45949.5, 45949.5);
  addAdjustment(kit, 11, 45950, 45950, 0.4);
  KitCollaborator kits;
  ASSERT_TRUE(kits.FindKit(QStringLiteral("FT4"), 77));
  const typeKitInfo info = kits.GetKitInfo();
  EXPECT_EQ(info.lAdjStatus, KCC_NEW);
  EXPECT_EQ(info.dSlope, 1.0);
  EXPECT_EQ(info.dIntercept, 0.0);
  EXPECT_EQ(info.lLoAdjCPS, 111);
  EXPECT_EQ(info.lHiAdjCPS, 222);
}

// Each kit lacks one piece: no adjustor row, no high adjustor, or only an adjustment of status 3.
// Each raises its own number from GetKitInfo.
TEST_F(KitCollaboratorTest, KitDetailsWithoutTheirAdjustmentDataRaise) {
  const int noAdjustor = addKit(2, 60);
  addAdjustment(noAdjustor, 0, 45950, 45950);
  const int oneLevel = addKit(2, 61);
  addAdjustor(oneLevel, 1);
  addAdjustment(oneLevel, 0, 45950, 45950);
  const int noAdjustment = addKit(2, 62);
  addAdjustor(noAdjustment, 1);
  addAdjustor(noAdjustment, 2);
  addAdjustment(noAdjustment, 3, 45950, 45950);
  const struct {
    int lot;
    int32_t error;
  } cases[] = {{60, KitCollaborator::kMissingAdjustor},
               {61, KitCollaborator::kMissingHighAdjustor},
               {62, KitCollaborator::kMissingAdjustment}};
  KitCollaborator kits;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lot);
    ASSERT_TRUE(kits.FindKit(QStringLiteral("FT4"), static_cast<int16_t>(c.lot)));
    const platform::Error error = expectedError([&] { kits.GetKitInfo(); });
    EXPECT_EQ(error.number(), c.error);
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|KitCollaborator::GetKitInfo"))) << error.source().toStdString();
  }
}

// The labels decode to test 4, lot 12. When lot 12 is active it is returned alone with the test
// name. Otherwise the first two other active lots are returned; a single other lot comes without
// the name, and no lot gives zeros.
TEST_F(KitCollaboratorTest, ActiveLotsOfTheDecodedTest) {
  // Labels of test 4, lot 12.
  const struct {
    std::vector<int> lots;
    const char* name;
    int lot1, lot2;
  } cases[] = {{{10, 12}, "FPSA", 12, 0},  {{12, 13}, "FPSA", 12, 0}, {{10, 11}, "FPSA", 10, 11},
               {{10, 11, 14}, "FPSA", 10, 11}, {{10}, "", 10, 0},        {{}, "", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lots.size() << " lots, first " << (c.lots.empty() ? 0 : c.lots.front()));
    // Each case builds its own database, deactivates test 4's seeded kits, and then adds only its
    // own lots.
    strongbox::testsupport::StrongboxTestDatabase own;
    own.execute(QStringLiteral("UPDATE Kits SET Kits_Active = 0 WHERE Kits_TestsID = 4"));
    for (int lot : c.lots)
      own.execute(QStringLiteral("INSERT INTO Kits (Kits_TestsID, Kits_LotNum, Kits_Active) VALUES (4, ?, -1)"), {lot});
    KitCollaborator kits;
    KitLabels labels;
    labels.testId = 4;
    labels.kitLot = 12;
    decode(kits, labels);
    // FirstKit runs before GetKitLot in every case, the case with no active lots of test 4
    // included.
    ASSERT_TRUE(kits.FirstKit());
    const typeKitLot lots = kits.GetKitLot();
    EXPECT_EQ(lots.sTestName, QString::fromLatin1(c.name));
    EXPECT_EQ(lots.nKitLot1, c.lot1);
    EXPECT_EQ(lots.nKitLot2, c.lot2);
  }
}

// The default labels decode to test 1 (TSH), lot 103, test-unit lot 12, reagent lot 34, expiry 30
// June 2027, curve 50000/100/10/1, adjustor values 10 and 20, and adjustor lot 44.
TEST_F(KitCollaboratorTest, AddsAKitWithItsAdjustorsAndFirstAdjustment) {
  // Formula 1 (TSH): two adjustor rows with gold counts from the curve.
  const GoldCountCurve curve(50000, 100, 10, 1);
  KitCollaborator kits;
  KitLabels labels;
  decode(kits, labels);
  ASSERT_TRUE(kits.AddNewKit());
  const int kit = kitId(1, 103);
  ASSERT_NE(kit, 0);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_Active"), kit).toInt(), -1);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_TestUnitLotNum"), kit).toInt(), 12);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_ReagentLotNum"), kit).toInt(), 34);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_ExpDate"), kit).toDouble(), platform::OleDate::fromParts(2027, 6, 30));
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P1"), kit).toDouble(), 50000.0);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P2"), kit).toDouble(), 100.0);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P3"), kit).toDouble(), 10.0);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P4"), kit).toDouble(), 1.0);
  const QList<QVariantList> adjustors = schema::testing::TestDataFolder::rows(
      db.main(),
      QStringLiteral("SELECT Adj_Level, Adj_DefaultCPS, Adj_GoldCount, Adj_LotNum FROM Adjustors WHERE Adj_KitsID = ? "
                     "ORDER BY Adj_Level"),
      {kit});
  ASSERT_EQ(adjustors.size(), 2);
  // Each adjustor's gold count is the curve at its adjustor value: at 10, 49900 / 2 + 100 = 25050.
  EXPECT_EQ(adjustors[0], (QVariantList{1, 10, curve.DoseToCPS(10, 1), 44}));
  EXPECT_EQ(adjustors[1], (QVariantList{2, 20, curve.DoseToCPS(20, 1), 44}));
  EXPECT_EQ(adjustors[0][2].toInt(), 25050);
  const QList<QVariantList> adjustments = schema::testing::TestDataFolder::rows(
      db.main(),
      QStringLiteral("SELECT AdjHist_Slope, AdjHist_Intercept, AdjHist_CalibrationStatus, AdjHist_CalibrationDate, "
                     "AdjHist_AdjustorCPS FROM AdjustmentHistories WHERE AdjHist_KitsID = ?"),
      {kit});
  ASSERT_EQ(adjustments.size(), 1);
  // The first adjustment is slope 1, intercept 0 and status 0, stamped with the database's fixed
  // "now", with adjustor CPS 0.
  EXPECT_EQ(adjustments[0][0].toDouble(), 1.0);
  EXPECT_EQ(adjustments[0][1].toDouble(), 0.0);
  EXPECT_EQ(adjustments[0][2].toInt(), 0);
  EXPECT_EQ(adjustments[0][3].toDouble(), strongbox::testsupport::StrongboxTestDatabase::kFixedNow);
  EXPECT_EQ(adjustments[0][4].toDouble(), 0.0);

  // The new kit and its test are current; the decoded test and lot are spent.
  const typeKitInfo info = kits.GetKitInfo();
  EXPECT_EQ(info.sTestName, QStringLiteral("TSH"));
  EXPECT_EQ(info.nKitLot, 103);
  EXPECT_EQ(info.lAdjStatus, KCC_NEW);
  EXPECT_EQ(kits.DecodedKit().m_nTestID, 0);
  EXPECT_EQ(kits.DecodedKit().m_nKitLot, 0);
  // Decoding the kit label again now answers KCC_MIS_TYPE, and AddNewKit answers false, so the
  // same labels cannot add a second kit.
  EXPECT_EQ(kits.DecodeBar(kitLabel(labels), 1), KCC_MIS_TYPE);
  EXPECT_FALSE(kits.AddNewKit());
}

// Formula 3 (test 5) takes CP1, 50000, as its default CPS. Formula 5 (test 6) takes the low
// adjustor value, 10. Both get one level-0 adjustor with gold count 0, and the first adjustment
// repeats that default CPS.
TEST_F(KitCollaboratorTest, SingleLevelKitsTakeTheirDefaultCountRateByFormula) {
  db.execute(QStringLiteral("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_Formula) VALUES (6, 'F5', 5)"));
  const struct {
    int testId;
    double defaultCps;  // CP1 for formula 3, the low adjustor value otherwise
  } cases[] = {{5, 50000}, {6, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.testId);
    KitCollaborator kits;
    KitLabels labels;
    labels.testId = c.testId;
    decode(kits, labels);
    ASSERT_TRUE(kits.AddNewKit());
    const int kit = kitId(c.testId, 103);
    const QList<QVariantList> adjustors = schema::testing::TestDataFolder::rows(
        db.main(), QStringLiteral("SELECT Adj_Level, Adj_DefaultCPS, Adj_GoldCount FROM Adjustors WHERE Adj_KitsID = ?"),
        {kit});
    ASSERT_EQ(adjustors.size(), 1);
    EXPECT_EQ(adjustors[0], (QVariantList{0, c.defaultCps, 0}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT AdjHist_AdjustorCPS FROM AdjustmentHistories WHERE AdjHist_KitsID = ?"),
                        {kit})
                  .toDouble(),
              c.defaultCps);
  }
}

TEST_F(KitCollaboratorTest, AddNewKitRefusesATestTheDatabaseDoesNotKnow) {
  KitCollaborator kits;
  KitLabels labels;
  // Test 63 is absent from Tests: nothing is stored, and unlike a successful add the decoded test
  // is kept.
  labels.testId = 63;
  decode(kits, labels);
  const int kitsBefore = count(QStringLiteral("SELECT COUNT(*) FROM Kits"));
  EXPECT_FALSE(kits.AddNewKit());
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), kitsBefore);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Adjustors WHERE Adj_LotNum = 44")), 0);
  EXPECT_EQ(kits.DecodedKit().m_nTestID, 63);
}

TEST_F(KitCollaboratorTest, AFailedAddStoresNothing) {
  KitCollaborator kits;
  KitLabels labels;
  labels.cp3 = {0, 0};  // CP3 of 0: the gold count of a four-parameter curve divides by zero
  decode(kits, labels);
  const int kitsBefore = count(QStringLiteral("SELECT COUNT(*) FROM Kits"));
  const int adjustorsBefore = count(QStringLiteral("SELECT COUNT(*) FROM Adjustors"));
  const int adjustmentsBefore = count(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories"));
  // The error passes through DoseToCPS and then AddNewKit, each adding its place in that order.
  const platform::Error error = expectedError([&] { kits.AddNewKit(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::DivisionByZero);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|KitCollaborator::DoseToCPS|KitCollaborator::AddNewKit")))
      << error.source().toStdString();
  // The kit, adjustor and adjustment counts are all unchanged, so the rows written before the
  // error are undone together.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), kitsBefore);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Adjustors")), adjustorsBefore);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories")), adjustmentsBefore);
  EXPECT_EQ(kits.DecodedKit().m_nTestID, 1);
  EXPECT_EQ(kits.DecodedKit().m_nKitLot, 103);

  // The collaborator stays usable: the same labels with a sound curve are stored.
  labels.cp3 = {100, 1};
  decode(kits, labels);
  ASSERT_TRUE(kits.AddNewKit());
  EXPECT_NE(kitId(1, 103), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), kitsBefore + 1);
}

TEST_F(KitCollaboratorTest, OverwritesOnlyTheKitTheLabelsDescribe) {
  KitCollaborator kits;
  KitLabels labels;
  decode(kits, labels);
  ASSERT_TRUE(kits.AddNewKit());
  const int kit = kitId(1, 103);

  KitLabels fresh = labels;
  fresh.reagentLot = 99;
  fresh.adjustorLot = 55;
  fresh.low = {200, 1};   // 20
  fresh.high = {0, 0};    // 0
  fresh.cp1 = {400, 4};   // 40000
  decode(kits, fresh);

  // The current kit is another lot of the test: nothing is written over it.
  ASSERT_TRUE(kits.FindKit(QStringLiteral("TSH"), 2401));
  EXPECT_FALSE(kits.OverWriteKit());
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P1"), 1).toDouble(), 1200.0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_KitsID = 1")), 2);
  ASSERT_TRUE(kits.FindKit(QStringLiteral("FT4"), 0));
  EXPECT_FALSE(kits.OverWriteKit());

  ASSERT_TRUE(kits.FindKit(QStringLiteral("TSH"), 103));
  ASSERT_TRUE(kits.OverWriteKit());
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_ReagentLotNum"), kit).toInt(), 99);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P1"), kit).toDouble(), 40000.0);
  const GoldCountCurve curve(40000, 100, 10, 1);
  const QList<QVariantList> adjustors = schema::testing::TestDataFolder::rows(
      db.main(),
      QStringLiteral("SELECT Adj_Level, Adj_DefaultCPS, Adj_GoldCount, Adj_LotNum FROM Adjustors WHERE Adj_KitsID = ? "
                     "ORDER BY Adj_Level"),
      {kit});
  ASSERT_EQ(adjustors.size(), 2);
  EXPECT_EQ(adjustors[0], (QVariantList{1, 20, curve.DoseToCPS(20, 1), 55}));
  // The high adjustor's value of 0 puts it at dose 0, where the curve gives (40000 - 100) / 1 +
  // 100 = 40000.
  EXPECT_EQ(adjustors[1], (QVariantList{2, 0, 40000, 55}));
  // The overwrite adds a second adjustment to the kit and leaves the first in place.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_KitsID = ?"), {kit}), 2);
  // The overwrite keeps the decoded state: the same labels may be stored again.
  EXPECT_EQ(kits.DecodedKit().m_nKitLot, 103);
}

// The overwrite rewrites the adjustor rows the kit already has, rather than the rows the labels
// would create.
TEST_F(KitCollaboratorTest, OverwriteFollowsTheStoredAdjustorRows) {
  const int single = addKit(1, 105);
  addAdjustor(single, 0, 777, 0);
  const int lowOnly = addKit(1, 104);
  addAdjustor(lowOnly, 1, 888, 800);

  KitCollaborator kits;
  KitLabels labels;
  labels.kitLot = 105;
  decode(kits, labels);
  ASSERT_TRUE(kits.FindKit(QStringLiteral("TSH"), 105));
  ASSERT_TRUE(kits.OverWriteKit());
  const QList<QVariantList> rows = schema::testing::TestDataFolder::rows(
      db.main(), QStringLiteral("SELECT Adj_Level, Adj_DefaultCPS FROM Adjustors WHERE Adj_KitsID = ?"), {single});
  // Kit 105's single level-0 adjustor takes the low adjustor value, 10, for TSH, and its new
  // adjustment repeats 10.
  EXPECT_EQ(rows, (QList<QVariantList>{{0, 10}}));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT AdjHist_AdjustorCPS FROM AdjustmentHistories WHERE AdjHist_KitsID = ?"),
                      {single})
                .toDouble(),
            10.0);

  labels.kitLot = 104;
  decode(kits, labels);
  ASSERT_TRUE(kits.FindKit(QStringLiteral("TSH"), 104));
  // Kit 104 has only a level-1 adjustor, so the overwrite raises kMissingHighAdjustor.
  const platform::Error error = expectedError([&] { kits.OverWriteKit(); });
  EXPECT_EQ(error.number(), KitCollaborator::kMissingHighAdjustor);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|KitCollaborator::OverWriteKit")));
  // Rolled back: the kit row and its adjustor are as they were, no adjustment was added.
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_P1"), lowOnly).toDouble(), 7.0);
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_ReagentLotNum"), lowOnly).toInt(), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT Adj_DefaultCPS FROM Adjustors WHERE Adj_KitsID = ?"), {lowOnly}).toInt(), 888);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_KitsID = ?"), {lowOnly}), 0);
  // And the list still stands on that kit.
  EXPECT_EQ(kits.GetKitLot().nKitLot1 != 0, true);
}

TEST_F(KitCollaboratorTest, DeletesOrDeactivatesOnlyTheKitFound) {
  // The result is recorded against FT4's kit 2, so kit 2 is deactivated below rather than deleted.
  const int sample = db.addSample(1, 20, 1, QStringLiteral("A1"));
  db.addResult(sample, 2, 20);  // FT4 kit 2 has a result
  KitCollaborator kits;
  const auto activeKits = [&] { return count(QStringLiteral("SELECT COUNT(*) FROM Kits WHERE Kits_Active = -1")); };

  // Not found: no kit is touched (the last kit of the list, where the search stops, stays).
  for (const auto& missing : {std::pair<const char*, int>{"FT4", 999}, {"NOPE", 0}, {"", 0}, {"", 4321}}) {
    SCOPED_TRACE(missing.first);
    EXPECT_FALSE(kits.DeleteKit(QString::fromLatin1(missing.first), static_cast<int16_t>(missing.second)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), 6);
    EXPECT_EQ(activeKits(), 5);
  }

  // The deactivated kit stays in the table, and FindKit no longer finds it.
  ASSERT_TRUE(kits.DeleteKit(QStringLiteral("FT4"), 2402));
  EXPECT_EQ(kitColumn(QStringLiteral("Kits_Active"), 2).toInt(), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), 6);
  EXPECT_FALSE(kits.FindKit(QStringLiteral("FT4"), 2402));

  // CORT's kit 5 has no result and its row is removed, leaving 5 rows. Active kits fall from 5 to
  // 3: FT4 was deactivated and CORT deleted.
  ASSERT_TRUE(kits.DeleteKit(QStringLiteral("CORT"), 2405));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits WHERE Kits_ID = 5")), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Kits")), 5);
  EXPECT_EQ(activeKits(), 3);
  ASSERT_TRUE(kits.FirstKit());
  EXPECT_EQ(shown(kits), Shown(QStringLiteral("TSH"), 2401));
}

// 40000 is past 32767, the largest 16-bit value, so setTestID raises Overflow; 300 is stored and
// read back.
TEST_F(KitCollaboratorTest, KitInfoTestIdIsA16BitValue) {
  KitInfo info;
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { info.setTestID(40000); }), platform::RuntimeError::Overflow);
  info.setTestID(300);
  EXPECT_EQ(info.TestID(), 300);
}

}  // namespace
}  // namespace reagentry
