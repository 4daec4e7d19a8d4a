// The tube model, the load-chain samples, the adjustor set-up and the white-tube marks.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "results/reckonererror.h"

namespace frontdesk::testing {
namespace {

class TubeModelTest : public HomeFixture {
 protected:
  void SetUp() override { makeHome(); }
  int32_t samples() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(); }
  int32_t results() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(); }
  // A sample cup and one tube of the test, then six empty positions, the last two in one report so that
  // the cup passes the transfer point within a report: the tube stands at load-chain position 7 and is
  // loaded at the end of the last report.
  void loadOneTube(int16_t cup, int16_t test, int16_t assayLot, int16_t location) {
    cycle({sampleCup(cup), testTube(test, assayLot)}, 0, location);
    for (int i = 0; i < 4; ++i) cycle({kEmpty}, 0, location);
    cycle({kEmpty, kEmpty}, 0, location);
  }
  static constexpr instrument::typeLoadTube kEmpty{255, 0, 0};
  // The tube's result row made in process on the demo TSH kit (kit 1, lot 2401, reagent lot 21).
  void expectInProcessOnTheTSHKit(const DisplayTube& tube) {
    ASSERT_NE(tube.ResultID, 0);
    EXPECT_EQ(tube.KitID, 1);
    EXPECT_EQ(tube.KitLot, 2401);
    EXPECT_EQ(tube.ReagentLot, 21);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Res_KitsID FROM Results WHERE Res_ID = ?"), {tube.ResultID}).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {tube.ResultID}).toInt(),
              globals::STATUS_IN_PROCESS);
  }
};

// A host started anew may have the analyser's message that loads a cup before the analyser reports its
// carousel to it: the cup is loaded and its tubes move; the carousel, reported before they reach the
// incubator, gives them their kit.
TEST_F(TubeModelTest, ACupLoadedBeforeTheCarouselIsKnownIsLoadedAndItsTubeTakesItsKitOnceItIs) {
  cycle({sampleCup(5), testTube(kTSH, 11)});
  EXPECT_EQ(samples(), 1);
  EXPECT_EQ(home->LoadChainCol().at(1)->SampleCup, 5);
  EXPECT_EQ(home->LoadChainCol().at(1)->Status, globals::STATUS_IN_PROCESS);
  const auto loaded = errors.errors(FrontdeskError::SampleCupLoaded);
  ASSERT_EQ(loaded.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(loaded.front().AdditionalString, QStringLiteral("5"));

  carousel(demoCarousel());
  for (int i = 0; i < 4; ++i) cycle({kEmpty});
  cycle({kEmpty, kEmpty});
  const DisplayTube& tube = *home->IncubatorCol().at(1);
  ASSERT_NE(tube.ResultID, 0);
  EXPECT_EQ(tube.SampleCup, 5);
  EXPECT_EQ(tube.KitID, 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {tube.ResultID}).toInt(),
            globals::STATUS_IN_PROCESS);
  EXPECT_FALSE(errors.hasError(FrontdeskError::NoReagent)) << errors.errorLines().join('\n').toStdString();
}

// Should no carousel be reported before a tube enters the incubator, its result is made without a kit
// and waits, said at once with its cup, test, assay lot, serving position and message; the report, when
// it comes, gives it its kit as a load after the report would have.
TEST_F(TubeModelTest, ATubeEnteringTheIncubatorBeforeAnyCarouselWaitsAndTakesItsKitWhenTheCarouselComes) {
  cycle({sampleCup(7), testTube(kTSH, 11)}, 0, 5);
  for (int i = 0; i < 4; ++i) cycle({kEmpty}, 0, 5);
  cycle({kEmpty, kEmpty}, 0, 0);
  const auto tube = home->IncubatorCol().at(1);
  ASSERT_NE(tube->ResultID, 0);
  EXPECT_EQ(tube->SampleCup, 7);
  EXPECT_EQ(tube->Status, globals::STATUS_IN_PROCESS);
  EXPECT_EQ(tube->KitID, 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(),
            globals::STATUS_IN_PROCESS);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Res_KitsID FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(), 0);
  EXPECT_FALSE(errors.hasError(FrontdeskError::NoReagent)) << errors.errorLines().join('\n').toStdString();
  const auto told = errors.errors(FrontdeskError::ResultAwaitsKit);
  ASSERT_EQ(told.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(told.front().AdditionalString,
            QStringLiteral("result %1 (cup 7, TSH, replicate 1) waits for its kit: the analyser has not reported its "
                           "reagent carousel to this host since it started (carousel position 1, assay lot 11, status "
                           "message %2); the kit is found when the report comes")
                .arg(tube->ResultID)
                .arg(messagesSent()));

  carousel(demoCarousel());
  cycle({});
  expectInProcessOnTheTSHKit(*tube);
  EXPECT_EQ(errors.errors(FrontdeskError::KitFoundLate).size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_FALSE(errors.hasError(FrontdeskError::LotMismatch));
}

// A waiting tube that the carousel, once reported, does not serve ends as its load would have ended it
// after the report, with that event: its serving position empty, or no kit of the test with its lots.
TEST_F(TubeModelTest, AWaitingTubeTheReportedCarouselDoesNotServeEndsAsItsLoadWouldHave) {
  const struct Case {
    const char* name;
    int16_t location;  // of the position that served the tube, from 0
    int16_t assayLot;
    int32_t status;
    int32_t event;
  } cases[] = {{"an empty position", 5, 11, globals::STATUS_NO_REAGENT, FrontdeskError::NoReagent},
               {"lots of no kit", 0, 99, globals::STATUS_LOT_MISMATCH, FrontdeskError::LotMismatch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeHome();
    errors.clear();
    loadOneTube(7, kTSH, c.assayLot, c.location);
    const auto tube = home->IncubatorCol().at(1);
    ASSERT_NE(tube->ResultID, 0);
    EXPECT_EQ(tube->Status, globals::STATUS_IN_PROCESS);
    EXPECT_FALSE(errors.hasError(c.event));
    carousel(demoCarousel());
    cycle({});
    EXPECT_EQ(tube->Status, c.status);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(), c.status);
    EXPECT_EQ(errors.errors(c.event).size(), 1u) << errors.errorLines().join('\n').toStdString();
    EXPECT_FALSE(errors.hasError(FrontdeskError::KitFoundLate));
  }
}

TEST_F(TubeModelTest, ASampleCupCreatesAPatientSampleInProcessAndItsTubesFollowIt) {
  startRun();
  const auto before = samples();
  screen({{254, 6, 10}, testTube(kTSH, 11)}, 0, 0, 0, 3);
  EXPECT_EQ(samples(), before + 1);
  const int32_t id = scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples")).toInt();
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = ?"), {id}).toInt(), 522);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_SeqNum FROM Samples WHERE Sam_ID = ?"), {id}).toInt(), 193);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {id}).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID = ?"), {id}).toInt(), 1);
  const DisplayTube& tube = *home->LoadChainCol().at(0);
  EXPECT_EQ(tube.SampleID, id);
  EXPECT_EQ(tube.SampleCup, 522);
  EXPECT_EQ(tube.TestName, QStringLiteral("TSH"));
  EXPECT_EQ(tube.Cycles, 4);
  EXPECT_EQ(tube.CyclesToGo, 4);
  EXPECT_EQ(home->LoadChainCol().at(1)->TestColor, 14);
  EXPECT_TRUE(errors.hasError(FrontdeskError::SampleCupLoaded));
}

TEST_F(TubeModelTest, APendingWorklistSampleOfTheCupIsTakenAndGetsItsSequenceNumber) {
  startRun();
  const int32_t id = db.addSample(2, 0, 40, QStringLiteral("CTL-1"));
  execute(QStringLiteral("UPDATE ControlLevelSamples SET CLS_ControlsID = 1, CLS_LevelNum = 1 WHERE CLS_SamplesID = ?"), {id});
  screen({sampleCup(40, 9), testTube(kTSH, 11)});
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_SeqNum FROM Samples WHERE Sam_ID = ?"), {id}).toInt(), 9);
  EXPECT_EQ(home->LoadChainCol().at(0)->SampleID, id);
  EXPECT_EQ(home->LoadChainCol().at(0)->ControlName, QStringLiteral("Thyroid Control"));
  EXPECT_EQ(home->LoadChainCol().at(0)->Accession, QStringLiteral("CTL-1"));
}

TEST_F(TubeModelTest, ASequenceNumberThatWrappedBeforeItsHighPartRoseIsCorrectedBy64) {
  startRun();
  screen({{254, 60 * 4, 1}}, 0, 0, 0, 3);
  screen({{254, 2 * 4, 2}}, 0, 0, 0, 3);
  screen({{254, 3 * 4, 3}}, 0, 0, 0, 3);
  screen({{254, 1 * 4, 4}}, 0, 0, 0, 4);
  const auto seqs = schema::testing::TestDataFolder::rows(db.main(), QStringLiteral("SELECT Sam_SeqNum FROM Samples ORDER BY Sam_ID"));
  QList<int> got;
  for (const auto& row : seqs) got << row.at(0).toInt();
  EXPECT_EQ(got, (QList<int>{252, 258, 259, 257}));
  const auto corrected = errors.errors(FrontdeskError::SequenceCorrected);
  ASSERT_EQ(corrected.size(), 2u);
  EXPECT_EQ(corrected.front().AdditionalString, QStringLiteral("Sample cup 2 sequence number 194 corrected to 258"));
}

TEST_F(TubeModelTest, ATestTubeAtTheTransferPointEntersTheIncubatorAndGetsItsResultRowOnTheServingKit) {
  startRun();
  loadOneTube(7, kTSH, 11, 0);
  const DisplayTube& tube = *home->IncubatorCol().at(1);
  expectInProcessOnTheTSHKit(tube);
  EXPECT_EQ(tube.ReplicateNum, 1);
  EXPECT_EQ(home->LoadChainCol().at(6)->Status, 0);
  // Event 1 waits for the next reagent-volume event.
  const auto queued = screens.ids();
  EXPECT_EQ(std::count(queued.begin(), queued.end(), HomeMain::ResultCreated), 0);
  reagentVolume(0, 150);
  const auto ids = screens.ids();
  ASSERT_EQ(std::count(ids.begin(), ids.end(), HomeMain::ResultCreated), 1);
  const auto created = std::find_if(screens.heard.begin(), screens.heard.end(),
                                    [](const auto& h) { return h.id == HomeMain::ResultCreated; });
  EXPECT_EQ(created->data.value<globals::typeResultID>().lResultID, tube.ResultID);
}

TEST_F(TubeModelTest, ServingPositionDecidesTheTubeStatus) {
  struct Case {
    const char* name;
    int16_t location;
    int16_t assayLot;
    int16_t level;
    int32_t status;
    int32_t report;
  };
  for (const Case& c : {Case{"empty position", 5, 11, 150, globals::STATUS_NO_REAGENT, FrontdeskError::NoReagent},
                        Case{"lot of no kit", 0, 99, 150, globals::STATUS_LOT_MISMATCH, FrontdeskError::LotMismatch},
                        // The position's second kit is not there: its empty lot names no kit.
                        Case{"no lot known to the analyser", 0, 0, 150, globals::STATUS_LOT_MISMATCH, FrontdeskError::LotMismatch},
                        Case{"level too high", 0, 11, 300, globals::STATUS_REAGENT_FAULT, FrontdeskError::ReagentFault}}) {
    SCOPED_TRACE(c.name);
    makeHome();
    startRun();
    errors.clear();
    cycle({sampleCup(7), testTube(kTSH, c.assayLot)}, 0, c.location, c.level);
    for (int i = 0; i < 4; ++i) cycle({kEmpty}, 0, c.location, c.level);
    cycle({kEmpty, kEmpty}, 0, c.location, c.level);
    const DisplayTube& tube = *home->IncubatorCol().at(1);
    EXPECT_EQ(tube.Status, c.status);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {tube.ResultID}).toInt(), c.status);
    EXPECT_TRUE(errors.hasError(c.report)) << errors.errorLines().join('\n').toStdString();
  }
}

// The kit a lot mismatch names: the tube's cup and lots, and what to do.
TEST_F(TubeModelTest, ALotMismatchNamesTheTubesCupAndLotsAndWhatToDo) {
  startRun();
  errors.clear();
  loadOneTube(7, kTSH, 0, 0);
  const DisplayTube& tube = *home->IncubatorCol().at(1);
  EXPECT_EQ(tube.KitID, 0);
  const auto told = errors.errors(FrontdeskError::LotMismatch);
  ASSERT_EQ(told.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(told.front().AdditionalString,
            QStringLiteral("TSH: cup 7, assay lot 0, reagent lot 21 at carousel position 1: no active kit of the test has "
                           "these lots, so the result is not calculated; enter or activate the kit, then run the sample "
                           "again"));
  EXPECT_FALSE(errors.hasError(reckoner::ReckonerError::AdjustmentMissing));
}

// A kit the lab activates after the analyser reported its carousel is the kit of a tube that position
// serves from then on, as the carousel read again would make it.
TEST_F(TubeModelTest, AKitActivatedAfterTheCarouselWasReadIsTheKitOfTheTubesItServes) {
  execute(QStringLiteral("UPDATE Kits SET Kits_Active = 0 WHERE Kits_ID = 1"));
  makeHome();
  startRun();
  execute(QStringLiteral("UPDATE Kits SET Kits_Active = -1 WHERE Kits_ID = 1"));
  errors.clear();
  loadOneTube(7, kTSH, 11, 0);
  expectInProcessOnTheTSHKit(*home->IncubatorCol().at(1));
  EXPECT_FALSE(errors.hasError(FrontdeskError::LotMismatch)) << errors.errorLines().join('\n').toStdString();
}

TEST_F(TubeModelTest, AOnePassTubeComingRoundAgainGetsNoSecondResultRow) {
  execute(QStringLiteral("UPDATE Tests SET Tests_Cycles = 1 WHERE Tests_ID = 1"));
  makeHome();
  startRun();
  loadOneTube(7, kTSH, 11, 0);
  const auto tube = home->IncubatorCol().at(1);
  const auto before = results();
  for (int i = 0; i < 60; ++i) cycle({});
  EXPECT_EQ(home->IncubatorCol().at(1), tube);
  EXPECT_EQ(results(), before);
}

TEST_F(TubeModelTest, InMode2ATubeCountsItsPassesAndIsNewOnlyOnce) {
  makeHome(globals::LONG_CYCLE_MODE);
  instrument::typeReagentCarousel c;
  for (int i = 0; i < 12; ++i) c.nReagentControl[i] = 255;
  execute(QStringLiteral("UPDATE Tests SET Tests_ID = 230 WHERE Tests_ID = 1"));
  execute(QStringLiteral("UPDATE Kits SET Kits_TestsID = 230 WHERE Kits_TestsID = 1"));
  execute(QStringLiteral("UPDATE TestVolumes SET TV_TestsID = 230 WHERE TV_TestsID = 1"));
  makeHome(globals::LONG_CYCLE_MODE);
  c.nReagentControl[0] = 1;
  c.nReagentNumber[0] = 230;
  c.nReagentLot[0] = 21;
  carousel(c);
  cycle({});
  cycle({sampleCup(7), testTube(230, 11)});
  for (int i = 0; i < 4; ++i) cycle({kEmpty});
  cycle({kEmpty, kEmpty});
  const auto tube = home->IncubatorCol().at(5);
  ASSERT_NE(tube->ResultID, 0);
  const auto before = results();
  // Twelve reports turn the wheel 60 positions: one pass.
  for (int i = 0; i < 12; ++i) cycle({});
  EXPECT_EQ(tube->CyclesToGo, 3);
  EXPECT_EQ(results(), before);
}

TEST_F(TubeModelTest, ATubeInTheLuminometerCompletesItsSampleWhenItLeavesWithAResultInError) {
  startRun();
  // An empty position served the tube: its result is in error from the start.
  loadOneTube(7, kTSH, 11, 6);
  const auto tube = home->IncubatorCol().at(1);
  ASSERT_EQ(tube->Status, globals::STATUS_NO_REAGENT);
  // Seven positions move the cup out of the window of the sample being loaded.
  cycle(QList<instrument::typeLoadTube>(7, kEmpty), 0, 6);
  moveIntoLuminometer(3);
  EXPECT_EQ(home->LuminometerCol().at(0), tube);
  for (int i = 0; i < 27; ++i) cycle({});
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {tube->SampleID}).toInt(), 20);
}

TEST_F(TubeModelTest, WhiteIndicatorMarksTheTubeLoadedBeforeAndItsResult) {
  startRun();
  loadOneTube(7, kTSH, 11, 0);
  const auto tube = home->IncubatorCol().at(1);
  errors.clear();
  rawMessage();
  reagentVolume(0, 150);
  screen({}, 0, 129);
  EXPECT_EQ(tube->Status, globals::STATUS_WHITE_TUBE);
  EXPECT_EQ(tube->TestColor, 15);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(), 45);
  ASSERT_TRUE(errors.hasError(FrontdeskError::WhiteTube));
  EXPECT_EQ(errors.errors(FrontdeskError::WhiteTube).front().AdditionalString, QStringLiteral("7"));
}

TEST_F(TubeModelTest, TheTwoReplicatesOfASingleLevelAdjustorOpenAndCloseTheirAdjustment) {
  const int32_t id = db.addSample(3, 0, 30, QStringLiteral("ADJ-CORT"));
  execute(QStringLiteral("UPDATE AdjustorSamples SET AS_AdjustorsID = 9 WHERE AS_SamplesID = ?"), {id});
  startRun();
  cycle({sampleCup(30), testTube(kCORT, 15)}, 0, 2);
  cycle({testTube(kCORT, 15)}, 0, 2);
  for (int i = 0; i < 3; ++i) cycle({kEmpty}, 0, 2);
  cycle({kEmpty, kEmpty}, 0, 2);  // first replicate loaded, the cup passed
  const int32_t adjustment = scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories")).toInt();
  EXPECT_EQ(scalar(QStringLiteral("SELECT AdjHist_CalibrationStatus FROM AdjustmentHistories WHERE AdjHist_ID = ?"),
                   {adjustment}).toInt(), 13);
  EXPECT_EQ(scalar(QStringLiteral("SELECT AS_Status FROM AdjustorSamples WHERE AS_SamplesID = ?"), {id}).toInt(), 21);
  cycle({kEmpty}, 0, 2);  // second replicate loaded
  EXPECT_EQ(scalar(QStringLiteral("SELECT AdjHist_CalibrationStatus FROM AdjustmentHistories WHERE AdjHist_ID = ?"),
                   {adjustment}).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT AS_Status FROM AdjustorSamples WHERE AS_SamplesID = ?"), {id}).toInt(), 1);
  EXPECT_FALSE(errors.hasError(FrontdeskError::AdjustmentInterrupted)) << errors.errorLines().join('\n').toStdString();
}

}  // namespace
}  // namespace frontdesk::testing
