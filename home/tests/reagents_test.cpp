// The lot message, the carousel view and the reagent volumes.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "platform/core/settingsstore.h"

namespace frontdesk::testing {
namespace {

class ReagentsTest : public HomeFixture {
 protected:
  void SetUp() override { makeHome(); }
  // One reagent at position 0, the rest empty.
  static instrument::typeReagentCarousel onePosition(int16_t control, int16_t number, int16_t lot) {
    instrument::typeReagentCarousel c;
    for (int i = 0; i < 12; ++i) c.nReagentControl[i] = 255;
    c.nReagentControl[0] = control;
    c.nReagentNumber[0] = number;
    c.nReagentLot[0] = lot;
    return c;
  }
  QString firstFour() { return command->lotMessages.last().left(4); }
  void addKit(int32_t id, int16_t test, int16_t assayLot, int16_t reagentLot) {
    execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_TestUnitLotNum, "
                           "Kits_ReagentLotNum, Kits_ExpDate, Kits_Active) VALUES (?, ?, 3000, ?, ?, 46500, -1)"),
            {id, test, assayLot, reagentLot});
  }
};

TEST_F(ReagentsTest, LotMessageCharactersOfOnePosition) {
  execute(QStringLiteral("UPDATE Kits SET Kits_Active = 0 WHERE Kits_ID = 2"));
  addKit(20, kFT4, 10, 3);
  addKit(21, kFT4, 5, 4);
  addKit(22, 3, 127, 23);
  struct Case {
    const char* name;
    int16_t control, number, lot;
    const char* user;
    const char* expected;
  };
  for (const Case& c : {Case{"empty", 255, 12, 1, "lab", "A0A0"}, Case{"number 0", 1, 0, 1, "lab", "A0A0"},
                        Case{"reserved", 1, 250, 1, "lab", "B1B1"}, Case{"no active kit", 1, 99, 1, "lab", "A1A1"},
                        Case{"user B1, lower case", 1, kTSH, 21, "wimba", "B1B1"},
                        Case{"user B2", 1, kTSH, 21, "VANDUR", "B2B2"},
                        Case{"no kit beats the user", 1, 99, 1, "WIMBA", "A1A1"},
                        Case{"first kit of the lot, second not", 1, kFT4, 3, "lab", "0AA4"},
                        Case{"no kit of the lot, two kits", 1, kFT4, 7, "lab", "A2A4"},
                        Case{"no kit of the lot, one kit", 1, kTSH, 7, "lab", "A2A3"},
                        Case{"assay lot 127", 1, 3, 23, "lab", "0D7F"},
                        Case{"control 250 is not validated", 250, kTSH, 21, "lab", "0BA3"}}) {
    SCOPED_TRACE(c.name);
    home->UserID(QString::fromLatin1(c.user));
    carousel(onePosition(c.control, c.number, c.lot));
    EXPECT_EQ(firstFour(), QString::fromLatin1(c.expected));
    EXPECT_EQ(command->lotMessages.last().size(), 48);
    EXPECT_EQ(home->RetrieveLotMessage(), command->lotMessages.last());
  }
}

TEST_F(ReagentsTest, TheUsersOfOwnReagentsAreSettings) {
  platform::SettingsStore::setValue(QStringLiteral("LotMessage"), QStringLiteral("OWN_REAGENTS_USER_B1"),
                                    QStringLiteral("service"));
  makeHome();
  home->UserID(QStringLiteral("Service"));
  carousel(onePosition(1, kTSH, 21));
  EXPECT_EQ(firstFour(), QStringLiteral("B1B1"));
  home->UserID(QStringLiteral("WIMBA"));
  carousel(onePosition(1, kTSH, 21));
  EXPECT_EQ(firstFour(), QStringLiteral("0BA3"));
}

TEST_F(ReagentsTest, AReagentOfTheOtherModeTurnsTheWholeMessageIntoEmptyPositions) {
  carousel(onePosition(1, 230, 1));
  EXPECT_EQ(command->lotMessages.last(), QStringLiteral("A0").repeated(24));
  EXPECT_TRUE(errors.hasError(FrontdeskError::ReagentNotAllowedInMode));
  makeHome(globals::LONG_CYCLE_MODE);
  carousel(onePosition(1, 230, 1));
  EXPECT_EQ(firstFour(), QStringLiteral("A1A1"));
  carousel(onePosition(1, 0, 1));
  EXPECT_EQ(command->lotMessages.last(), QStringLiteral("A0").repeated(24));
  EXPECT_TRUE(errors.hasError(FrontdeskError::ReagentNotAllowedInMode2));
}

TEST_F(ReagentsTest, TheCarouselViewIsRebuiltAtTheNextRawMessage) {
  execute(QStringLiteral("UPDATE Tests SET Tests_Formula = 0 WHERE Tests_ID = 2"));
  auto c = demoCarousel();
  c.nReagentControl[3] = 2;
  c.nReagentNumber[3] = 99;
  c.nReagentControl[4] = 1;
  c.nReagentNumber[4] = kTSH;
  c.nReagentLot[4] = 7;
  makeHome();
  carousel(c);
  EXPECT_TRUE(home->ReagentInformation().empty());
  rawMessage();
  const auto& r = home->ReagentInformation();
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(r[0]->ReagentSeverity, globals::REAGENT_READY);
  EXPECT_EQ(r[0]->TestName, QStringLiteral("TSH"));
  EXPECT_EQ(r[0]->ReagentVol, 100);  // part 1
  EXPECT_EQ(r[0]->LotInfo->at(0)->KitID, 1);
  EXPECT_EQ(r[0]->LotInfo->at(0)->AssayLot, 11);
  EXPECT_EQ(r[0]->NumTestsRemain, -1);
  EXPECT_EQ(r[1]->ReagentSeverity, globals::REAGENT_NO_FORMULA);
  EXPECT_EQ(r[3]->ReagentSeverity, globals::REAGENT_NO_ACTIVE_KIT);
  EXPECT_EQ(r[3]->TestID, 0);
  EXPECT_EQ(r[4]->ReagentSeverity, globals::REAGENT_NO_ACTIVE_KIT);
  EXPECT_EQ(r[4]->KitColor, 15);
  EXPECT_EQ(r[11]->ReagentSeverity, globals::REAGENT_EMPTY);
  EXPECT_EQ(screens.ids().back(), HomeMain::ReagentCarouselRebuilt);
  EXPECT_EQ(screens.heard.back().data.metaType(), QMetaType::fromType<int16_t>());
}

TEST_F(ReagentsTest, APositionThatFailsToBuildKeepsItsPlaceSoLaterPositionsKeepTheirKits) {
  execute(QStringLiteral("UPDATE TestVolumes SET TV_ReagentVol = 40000 WHERE TV_TestsID = 1"));
  makeHome();
  carousel(demoCarousel());
  rawMessage();
  const auto& r = home->ReagentInformation();
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(r[0]->TestID, 0);
  EXPECT_EQ(r[0]->KitColor, 15);
  EXPECT_EQ(r[1]->TestName, QStringLiteral("FT4"));
  EXPECT_EQ(r[1]->LotInfo->at(0)->KitID, 2);
  EXPECT_EQ(errors.errors(platform::RuntimeError::Overflow).size(), 1u);
}

// The kits cannot be read while the carousel is read again, so no position is placed. The carousel
// stays read: the tube in process before it goes on to its result, a cup moves on, and the one tube
// step that needs a position the read could not place (the tube served at position 1) fails alone and
// is published with its cup.
TEST_F(ReagentsTest, ACarouselReadCutShortStopsOnlyTheTubeStepThatNeedsAMissingPosition) {
  startRun();
  const instrument::typeLoadTube empty{255, 0, 0};
  // A TSH tube for cup 7 into the incubator, its result row made, before the read.
  cycle({sampleCup(7), testTube(kTSH, 11)});
  for (int i = 0; i < 4; ++i) cycle({empty});
  cycle({empty, empty});
  const std::shared_ptr<DisplayTube> inProcess = home->IncubatorCol().at(1);
  ASSERT_NE(inProcess->ResultID, 0);

  carousel(demoCarousel());
  execute(QStringLiteral("ALTER TABLE Kits RENAME TO KitsAway"));
  errors.clear();
  EXPECT_FALSE(publish(instrument::RawMessage, QVariant(QStringLiteral("status"))));
  execute(QStringLiteral("ALTER TABLE KitsAway RENAME TO Kits"));
  ASSERT_FALSE(errors.errors().empty());
  EXPECT_TRUE(errors.errors().front().Source.startsWith(QStringLiteral("HomeMain|RetrieveReagentCarousel|")))
      << errors.errorLines().join('\n').toStdString();
  ASSERT_TRUE(home->ReagentInformation().empty());

  // The tube in process goes on into the luminometer and its measurement finishes its result.
  errors.clear();
  EXPECT_NO_THROW({
    cycle(QList<instrument::typeLoadTube>(7, empty));
    moveIntoLuminometer(3);
  });
  ASSERT_EQ(home->LuminometerCol().at(0)->ResultID, inProcess->ResultID) << errors.errorLines().join('\n').toStdString();
  result(7, 4, kTSH, 11, 21, 20000);
  EXPECT_GE(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {inProcess->ResultID}).toInt(),
            globals::STATUS_FINISHED)
      << errors.errorLines().join('\n').toStdString();
  EXPECT_FALSE(errors.hasError(FrontdeskError::ResultWithoutTube));

  // A cup and its TSH tube served at position 1, which the read did not place: the cup moves on, the
  // tube alone ends in error and is published with its cup; every message is answered.
  errors.clear();
  const int resultsBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt();
  rawMessage();
  reagentVolume(0, 150);
  EXPECT_TRUE(screen({sampleCup(8), testTube(kTSH, 11)}));
  EXPECT_EQ(home->LoadChainCol().at(0)->Status, globals::STATUS_IN_PROCESS);
  for (int i = 0; i < 4; ++i) cycle({empty});
  rawMessage();
  reagentVolume(0, 150);
  EXPECT_TRUE(screen({empty, empty}));
  const std::shared_ptr<DisplayTube> unplaced = home->IncubatorCol().at(1);
  EXPECT_EQ(unplaced->SampleCup, 8);
  EXPECT_EQ(unplaced->Status, globals::STATUS_NO_REAGENT);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), resultsBefore + 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Res_Status FROM Results WHERE Res_ID = ?"), {unplaced->ResultID}).toInt(),
            globals::STATUS_NO_REAGENT);
  const auto told = errors.errors(FrontdeskError::NoReagent);
  ASSERT_EQ(told.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(told.front().Source, QStringLiteral("HomeMain|RotateIncubator"));
  EXPECT_EQ(told.front().AdditionalString, QStringLiteral("cup 8: carousel position 1 was not read"));

  // Read again, it is whole and the next cup is loaded.
  carousel(demoCarousel());
  rawMessage();
  EXPECT_EQ(home->ReagentInformation().size(), 12u);
  cycle({sampleCup(9), testTube(kTSH, 11)});
  EXPECT_EQ(home->LoadChainCol().at(0)->Status, globals::STATUS_IN_PROCESS);
}

TEST_F(ReagentsTest, ReagentLevelsBecomeTestsLeftAndSeverities) {
  struct Case {
    const char* name;
    int16_t level;
    int32_t severity;
    int16_t remain;
    std::optional<int32_t> error;
    bool event10;
  };
  // TSH part 1: 100 per test; the low limit of the demo configuration is 10.
  for (const Case& c : {Case{"level 10 leaves none", 10, globals::REAGENT_NO_TESTS_LEFT, 0, {}, true},
                        Case{"below 10 leaves one", 5, globals::REAGENT_TESTS_LOW, 1, FrontdeskError::TestsLow, true},
                        Case{"usable", 245, globals::REAGENT_READY, 73, {}, true},
                        Case{"246 is too high", 246, globals::REAGENT_LEVEL_HIGH, 0, FrontdeskError::ReagentLevelHigh, false},
                        Case{"400 is too high", 400, globals::REAGENT_LEVEL_HIGH, 0, FrontdeskError::ReagentLevelHigh, false},
                        Case{"401 is invalid without error", 401, globals::REAGENT_LEVEL_INVALID, -1, {}, true},
                        Case{"negative", -1, globals::REAGENT_LEVEL_INVALID, -1, FrontdeskError::ReagentLevelNegative, false}}) {
    SCOPED_TRACE(c.name);
    makeHome();
    carousel(demoCarousel());
    rawMessage();
    screens.clear();
    errors.clear();
    reagentVolume(0, c.level);
    const DisplayReagent& r = *home->ReagentInformation()[0];
    EXPECT_EQ(r.ReagentSeverity, c.severity);
    EXPECT_EQ(r.NumTestsRemain, c.remain);
    if (c.error) EXPECT_TRUE(errors.hasError(*c.error)) << errors.errorLines().join('\n').toStdString();
    else EXPECT_TRUE(errors.heard.empty()) << errors.errorLines().join('\n').toStdString();
    const auto ids = screens.ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), HomeMain::ReagentVolumesUpdated), c.event10 ? 1 : 0);
  }
}

TEST_F(ReagentsTest, SmallChangesOfTheCountAreNotShownButAFirstCountAlwaysIs) {
  execute(QStringLiteral("UPDATE TestVolumes SET TV_ReagentVol = 10 WHERE TV_TestsID = 1 AND TV_Part = 1"));
  makeHome();
  carousel(demoCarousel());
  rawMessage();
  const DisplayReagent& r = *home->ReagentInformation()[0];
  QList<int16_t> counts;
  for (int16_t level : {110, 109, 110}) {
    reagentVolume(0, level);
    counts << r.NumTestsRemain;
  }
  EXPECT_EQ(counts, (QList<int16_t>{313, 310, 310}));
  // A fresh position whose first count is 1 to 4 shows it.
  makeHome();
  carousel(demoCarousel());
  rawMessage();
  reagentVolume(0, 11);
  EXPECT_EQ(home->ReagentInformation()[0]->NumTestsRemain, 3);
}

TEST_F(ReagentsTest, AProbePositionAbove11ChangesNothingButIsAnnounced) {
  carousel(demoCarousel());
  rawMessage();
  screens.clear();
  reagentVolume(12, 100);
  EXPECT_EQ(screens.ids(), std::vector<int32_t>{HomeMain::ReagentVolumesUpdated});
  for (const auto& r : home->ReagentInformation()) EXPECT_EQ(r->NumTestsRemain, -1);
}

}  // namespace
}  // namespace frontdesk::testing
