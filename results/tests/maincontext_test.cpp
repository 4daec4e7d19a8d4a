// The key fetch and find of Main's working state: inside an instrument result they answer from the row
// that the record shows only while nothing was written over that row since it was read; a row changed
// by this connection or another program, another filter on the member or an undone unit makes them
// read the row again.
#include "results/maincontext.h"
#include "results/tests/replayfixture.h"

#include "database/strongbox.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {

class KeyFetch : public ReplayFixture {
 protected:
  // Two samples in process, 900 ("A-1") and 901 ("A-2").
  void SetUp() override {
    for (const auto& [id, accession] : {std::pair{900, "A-1"}, std::pair{901, "A-2"}})
      execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) VALUES (?, 1, 1, 3, ?)",
              {id, QString::fromLatin1(accession)});
  }
  bool fetchSample(MainContext& context, int32_t id) {
    return context.fetchByKey(strongbox::Samples, QStringLiteral("Sam_ID = ?"), id);
  }
  void inOneUnit(MainContext& context, const std::function<void()>& body) {
    context.storeAsOneUnit(QStringLiteral("KeyFetch"), body);
    EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
  }
};

}  // namespace

TEST_F(KeyFetch, ARowWrittenOverOnTheSameConnectionIsReadAgainWithinTheResult) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "A-1");
    context.data().GetDBConnection()->executeScript(
        QStringLiteral("UPDATE Samples SET Sam_AccessionNum = 'B-1' WHERE Sam_ID = 900"));
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "B-1");
  });
}

// As a fetch would: the record's changes not handed in, marked or not, are gone, and a save after it
// stores the row as it was.
TEST_F(KeyFetch, AKeyFetchOfTheRowShownDropsWhatTheRecordHadNotHandedIn) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    context.sampleInfo.setStatus(7);               // marked for the row
    context.sampleInfo.setAccessionNum("changed");  // a field the record keeps unmarked
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.Status(), 1);
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "A-1");
    context.save(strongbox::Samples);
  });
  EXPECT_EQ(sample(900, "Sam_Status").toInt(), 1);
}

TEST_F(KeyFetch, ARowSavedThroughAnotherMemberOfItsTableIsFoundAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    const auto findTest = [&] {
      return context.findByKey(strongbox::TESTS, QLatin1StringView("Tests_ID"), kTSH);
    };
    ASSERT_TRUE(findTest());
    EXPECT_EQ(context.testInfo.InControl(), 0);
    // The TSH test's row, written through a join of tests, kits and adjustors.
    context.data().CreateDataMember(strongbox::TESTS_KITS_ADJUSTORS, QStringLiteral("Tests_ID = 1"));
    auto& strongbox = dynamic_cast<strongbox::Strongbox&>(context.data());
    const auto joined = strongbox.Class_GetDataMember(QStringLiteral("TestsKitsAdjustors"));
    ASSERT_TRUE(joined && !joined->IsEOF());
    joined->setValue(QStringLiteral("Tests_InControl"), 1);
    ASSERT_TRUE(context.data().Update(strongbox::TESTS_KITS_ADJUSTORS));
    ASSERT_TRUE(findTest());
    EXPECT_EQ(context.testInfo.InControl(), 1);
  });
}

// The sample row the record shows, saved through recordsets of Main's own connection other than its
// member (a plain one over the table and a join of patient data with samples): the key fetch, which
// would otherwise answer from the row shown, reads it again. A save of another sample row leaves the
// shown one as it was.
TEST_F(KeyFetch, TheShownSampleSavedThroughAnotherRecordsetOfTheSameConnectionIsReadAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  execute("INSERT INTO PatientSamples (PS_SamplesID, PS_LName) VALUES (900, 'Doe')");
  const auto connection = context.data().GetDBConnection();
  const auto saveThrough = [&](const QString& sql, const QString& column, const QVariant& value) {
    platform::db::Recordset other(connection);
    other.Open(sql, platform::db::CursorType::Keyset, platform::db::LockType::Optimistic);
    ASSERT_FALSE(other.IsEOF());
    other.setValue(column, value);
    other.Update();
  };
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "A-1");
    saveThrough(QStringLiteral("SELECT * FROM Samples WHERE Sam_ID = 901"), QStringLiteral("Sam_CupNum"), 5);
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "A-1");
    saveThrough(QStringLiteral("SELECT * FROM Samples WHERE Sam_ID = 900"), QStringLiteral("Sam_AccessionNum"), "B-1");
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "B-1");
    saveThrough(QStringLiteral("SELECT * FROM PatientSamples INNER JOIN Samples ON PS_SamplesID = Sam_ID WHERE Sam_ID = 900"),
                QStringLiteral("Sam_CupNum"), 6);
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.CupNum(), 6);
  });
}

TEST_F(KeyFetch, AKeyFetchAfterAnotherFilterHoldsThatRowAloneAndAnotherKeyMovesOn) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    // The same row current, but among others.
    ASSERT_TRUE(context.fetch(strongbox::Samples, QStringLiteral("Sam_ID >= ? ORDER BY Sam_ID"), {900}));
    ASSERT_EQ(context.sampleInfo.SampleID(), 900);
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_FALSE(context.data().MoveNext(strongbox::Samples));
    ASSERT_TRUE(fetchSample(context, 901));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "A-2");
    EXPECT_FALSE(fetchSample(context, 902));
  });
}

// A filter that found one row holds what a key fetch of that row would: the key fetch answers from it,
// and what the unit gathered for the row stays gathered; after a filter that found two, the key fetch
// reads the row again and the gathered changes are written first.
TEST_F(KeyFetch, AFilterThatFoundOneRowAnswersTheKeyFetchOfThatRow) {
  const int32_t alone = registerSample(SAMPLE_PATIENT, 5, 5, "P-5");
  const int32_t withTwo = registerSample(SAMPLE_PATIENT, 6, 6, "P-6");
  const struct {
    int32_t sampleId, resultId;
    bool stillGathered;
  } cases[] = {
      {alone, order(alone, kKitTSH), true},
      {withTwo, order(withTwo, kKitTSH), false},
  };
  order(withTwo, kKitTSH);
  MainContext context;
  context.errors.setChannel(channel);
  int16_t lot = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stillGathered ? "one row" : "two rows");
    ++lot;
    inOneUnit(context, [&] {
      ASSERT_TRUE(
          context.fetch(strongbox::Results, QStringLiteral("Res_SamplesID = ? ORDER BY Res_ID"), {c.sampleId}));
      context.results.setReagentLot(lot);
      context.save(strongbox::Results);
      ASSERT_TRUE(context.results.recordset()->hasHeldChanges());
      ASSERT_TRUE(context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), c.resultId));
      EXPECT_EQ(context.results.recordset()->hasHeldChanges(), c.stillGathered);
      EXPECT_EQ(context.results.ReagentLot(), lot);
      EXPECT_FALSE(context.data().MoveNext(strongbox::Results));  // the key fetch holds that row alone
    });
    EXPECT_EQ(result(c.resultId, "Res_ReagentLot").toInt(), lot);
  }
}

TEST_F(KeyFetch, ARecordMovedToAnotherRowIsMovedBack) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    const auto findTest = [&](int32_t id) {
      return context.findByKey(strongbox::TESTS, QLatin1StringView("Tests_ID"), id);
    };
    ASSERT_TRUE(findTest(kTSH));
    ASSERT_TRUE(context.data().Find(QStringLiteral("Tests_ID = %1").arg(kFT4), strongbox::TESTS));
    ASSERT_TRUE(findTest(kTSH));
    EXPECT_EQ(context.testInfo.TestsID(), kTSH);
    EXPECT_FALSE(findTest(999));
  });
}

TEST_F(KeyFetch, ASavedRowIsShownAsSavedAndASampleChangedBetweenResultsIsReadAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    context.sampleInfo.setCupNum(7);
    context.save(strongbox::Samples);
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.CupNum(), 7);
  });
  EXPECT_EQ(sample(900, "Sam_CupNum").toInt(), 7);
  // Between two results another program changes the sample.
  execute("UPDATE Samples SET Sam_AccessionNum = 'C-1', Sam_CupNum = 8 WHERE Sam_ID = 900");
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.AccessionNum(), "C-1");
    EXPECT_EQ(context.sampleInfo.CupNum(), 8);
  });
}

TEST_F(KeyFetch, ARowSavedInAUnitThatWasUndoneIsReadAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  EXPECT_THROW(context.storeAsOneUnit(QStringLiteral("KeyFetch"),
                                      [&] {
                                        ASSERT_TRUE(fetchSample(context, 900));
                                        context.sampleInfo.setCupNum(7);
                                        context.save(strongbox::Samples);
                                        throw platform::Error(1, QStringLiteral("KeyFetch"), QStringLiteral("undo"));
                                      }),
               platform::Error);
  EXPECT_EQ(sample(900, "Sam_CupNum").toInt(), 3);
  inOneUnit(context, [&] {
    ASSERT_TRUE(fetchSample(context, 900));
    EXPECT_EQ(context.sampleInfo.CupNum(), 3);
  });
}

// A second result of one sample: the sample as another program left it between the two results is what
// the second result and the completed sample announce, and the sample completes once.
TEST_F(KeyFetch, TheSecondResultOfASampleAnnouncesTheSampleAsItIsThen) {
  const int32_t sampleId = registerSample(SAMPLE_PATIENT, 4, 9, "P-9");
  const int32_t first = order(sampleId, kKitTSH);
  const int32_t second = order(sampleId, kKitTSH);
  const int32_t count = countForDose(kKitTSH, 1.04, 120, 1.0);
  const Measurement tsh{4, 9, static_cast<int16_t>(kTSH), 11, 21, count, 0};
  replay({tsh});
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 1);
  execute("UPDATE Samples SET Sam_AccessionNum = 'P-9b' WHERE Sam_ID = ?", {sampleId});
  replay({tsh});

  EXPECT_EQ(home->briefs(), QStringList({QStringLiteral("T%1").arg(first), QStringLiteral("R%1/20").arg(first),
                                         QStringLiteral("T%1").arg(second), QStringLiteral("R%1/20").arg(second),
                                         QStringLiteral("S%1/20").arg(sampleId)}));
  const auto done = home->ofKind(RecordedEvent::ResultComplete);
  EXPECT_EQ(done.at(0).accession, "P-9");
  EXPECT_EQ(done.at(1).accession, "P-9b");
  EXPECT_EQ(home->ofKind(RecordedEvent::SampleComplete).at(0).accession, "P-9b");
  EXPECT_EQ(sample(sampleId, "Sam_Status").toInt(), 20);
  EXPECT_EQ(result(first, "Res_Status").toInt(), 20);
  EXPECT_EQ(result(second, "Res_Status").toInt(), 20);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

// The test row as another program or the QC evaluation on Main's own connection leaves it between two
// results is the one the next result copies its QC state from.
TEST_F(KeyFetch, ATestChangedBetweenTwoResultsIsReadAgain) {
  const int32_t count = countForDose(kKitTSH, 1.04, 120, 1.0);
  const auto resultOnNewSample = [&](int16_t sequence) {
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, sequence, sequence, "Q");
    const int32_t resultId = order(sampleId, kKitTSH);
    replay({Measurement{sequence, sequence, static_cast<int16_t>(kTSH), 11, 21, count, 0}});
    return resultId;
  };
  const int32_t first = resultOnNewSample(41);
  EXPECT_EQ(result(first, "Res_InControl").toInt(), 0);
  execute("UPDATE Tests SET Tests_InControl = 2 WHERE Tests_ID = ?", {kTSH});
  const int32_t second = resultOnNewSample(42);
  EXPECT_EQ(result(second, "Res_InControl").toInt(), 2);
  EXPECT_EQ(result(second, "Res_Status").toInt(), 20);
  EXPECT_TRUE(monitor.seen.empty()) << monitor.lines().join("\n").toStdString();
}

// The kits and adjustments that a result looks up again are answered from the rows held while nothing
// can have changed them: a kit changed by another program, an adjustment that Main itself made or that
// its connection changed otherwise, a record moved on or holding unsaved changes, a second kit of the
// same lots are all seen as a new fetch would see them.
class HeldRows : public KeyFetch {
 protected:
  const QString kOfKit = QStringLiteral("AdjHist_KitsID = ? ORDER BY AdjHist_ID");
  int32_t resultOnNewSample(int16_t sequence) {
    const int32_t sampleId = registerSample(SAMPLE_PATIENT, sequence, sequence, "H");
    const int32_t resultId = order(sampleId, kKitTSH);
    replay({Measurement{sequence, sequence, static_cast<int16_t>(kTSH), 11, 21, countForDose(kKitTSH, 1.04, 120, 1.0), 0}});
    return resultId;
  }
};

TEST_F(HeldRows, AKitDeactivatedByAnotherProgramBetweenTwoResultsIsNotFound) {
  const int32_t first = resultOnNewSample(51);
  EXPECT_EQ(result(first, "Res_Status").toInt(), 20);
  execute("UPDATE Kits SET Kits_Active = 0 WHERE Kits_ID = ?", {kKitTSH});
  const int32_t second = resultOnNewSample(52);
  EXPECT_EQ(result(second, "Res_Status").toInt(), 1);
  ASSERT_EQ(monitor.seen.size(), 1u) << monitor.lines().join("\n").toStdString();
  EXPECT_EQ(monitor.seen[0].Source, "Main|InstrumentDataRetrieval-Kit not found");
  // The event names the result the reading leaves unfinished, its cup and test, and what to do.
  EXPECT_TRUE(monitor.seen[0].AdditionalString.startsWith(
      QStringLiteral("21 | cup 52, TSH, assay lot 11, reagent lot 21: no active kit of the test has these lots; the "
                     "reading is not stored, and result %1 of the sample stays unfinished (status in process): enter or "
                     "activate the kit of these lots, then run the sample again | ")
          .arg(second)))
      << monitor.seen[0].AdditionalString.toStdString();
}

TEST_F(HeldRows, AnAdjustmentMadeByMainBetweenTwoResultsGivesTheSecondItsSeverity) {
  const int32_t first = resultOnNewSample(53);
  EXPECT_EQ(result(first, "Res_AdjustmentHistoriesID").toInt(), 8);
  const int32_t made = main->CreateAdjustment(kKitTSH, CALIBRATION_ADJUSTED);
  ASSERT_GT(made, 12);
  const int32_t second = resultOnNewSample(54);
  EXPECT_EQ(result(second, "Res_AdjustmentHistoriesID").toInt(), made);
}

TEST_F(HeldRows, AKitChangedByAnotherProgramBetweenTwoUnitsIsReadAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  const QString activeOfLots =
      QStringLiteral("Kits_TestsID = ? AND Kits_TestUnitLotNum = ? AND Kits_ReagentLotNum = ? AND Kits_Active = True");
  inOneUnit(context, [&] { EXPECT_TRUE(context.fetch(strongbox::Kits, activeOfLots, {kTSH, 11, 21})); });
  execute("UPDATE Kits SET Kits_Active = 0 WHERE Kits_ID = ?", {kKitTSH});
  inOneUnit(context, [&] { EXPECT_FALSE(context.fetch(strongbox::Kits, activeOfLots, {kTSH, 11, 21})); });
}

TEST_F(HeldRows, AnAdjustmentAddedOrSavedThroughItsMemberIsFetchedAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  const QString newestOfKit = QStringLiteral("AdjHist_KitsID = ? ORDER BY AdjHist_ID DESC");
  const QString adjustedOfKit = QStringLiteral("AdjHist_KitsID = ? AND AdjHist_CalibrationStatus = 10");
  inOneUnit(context, [&] {
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, newestOfKit, {kKitTSH}));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), 8);
    context.data().AddNew(strongbox::ADJUSTMENT_HISTORIES);
    context.adjustmentHistory.setKitID(kKitTSH);
    context.save(strongbox::ADJUSTMENT_HISTORIES);
    const int32_t added = context.adjustmentHistory.AdjustmentHistoryID();
    ASSERT_GT(added, 12);
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, newestOfKit, {kKitTSH}));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), added);

    // The only adjusted one of the kit, failed through the member: the same condition finds none.
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, adjustedOfKit, {kKitTSH}));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), 8);
    context.adjustmentHistory.setCalibrationStatus(CALIBRATION_FAILED);
    context.save(strongbox::ADJUSTMENT_HISTORIES);
    EXPECT_FALSE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, adjustedOfKit, {kKitTSH}));
  });
}

// An adjustment added on Main's connection through a recordset other than the member (a row added
// there is accounted like a save) is the newest of its kit at the next look-up, in the same unit or a
// later one.
TEST_F(HeldRows, AnAdjustmentAddedThroughAnotherRecordsetOfTheConnectionIsFetchedAgain) {
  const QString newestOfKit = QStringLiteral("AdjHist_KitsID = ? ORDER BY AdjHist_ID DESC");
  for (const bool sameUnit : {true, false}) {
    SCOPED_TRACE(sameUnit ? "in the same unit" : "between two units");
    MainContext context;
    context.errors.setChannel(channel);
    const auto addAdjustment = [&] {
      platform::db::Recordset adder(context.data().GetDBConnection());
      adder.Open(QStringLiteral("SELECT * FROM AdjustmentHistories WHERE AdjHist_ID = 0"), platform::db::CursorType::Keyset,
                 platform::db::LockType::Optimistic);
      adder.AddNew();
      adder.setValue(QStringLiteral("AdjHist_KitsID"), kKitTSH);
      adder.Update();
      return adder.value(QStringLiteral("AdjHist_ID")).toInt();
    };
    const int newestBefore = scalar("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories WHERE AdjHist_KitsID = ?", {kKitTSH}).toInt();
    const auto newestIsAdded = [&](int added) {
      ASSERT_GT(added, newestBefore);
      ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, newestOfKit, {kKitTSH}));
      EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), added);
    };
    inOneUnit(context, [&] {
      ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, newestOfKit, {kKitTSH}));
      EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), newestBefore);
      if (sameUnit) newestIsAdded(addAdjustment());
    });
    if (sameUnit) continue;
    const int added = addAdjustment();
    inOneUnit(context, [&] { newestIsAdded(added); });
  }
}

TEST_F(HeldRows, AnAdjustmentChangedOnTheSameConnectionOtherwiseIsSeen) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, kOfKit, {kKitTSH}));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), 3);
    context.data().GetDBConnection()->executeScript(
        QStringLiteral("UPDATE AdjustmentHistories SET AdjHist_KitsID = 6 WHERE AdjHist_ID = 3"));
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, kOfKit, {kKitTSH}));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), 8);
  });
}

TEST_F(HeldRows, TheSameFetchAgainShowsTheFirstRowAndDropsUnsavedChanges) {
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, kOfKit, {kKitTSH}));
    ASSERT_TRUE(context.data().MoveNext(strongbox::ADJUSTMENT_HISTORIES));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), 8);
    context.adjustmentHistory.setCalibrationStatus(CALIBRATION_FAILED);
    ASSERT_TRUE(context.fetch(strongbox::ADJUSTMENT_HISTORIES, kOfKit, {kKitTSH}));
    EXPECT_EQ(context.adjustmentHistory.AdjustmentHistoryID(), 3);
    EXPECT_EQ(context.adjustmentHistory.CalibrationStatus(), 0);
    ASSERT_TRUE(context.data().MoveNext(strongbox::ADJUSTMENT_HISTORIES));
    EXPECT_EQ(context.adjustmentHistory.CalibrationStatus(), CALIBRATION_ADJUSTED);
    EXPECT_FALSE(context.data().MoveNext(strongbox::ADJUSTMENT_HISTORIES));
  });
  EXPECT_EQ(adjustment(8, "AdjHist_CalibrationStatus").toInt(), CALIBRATION_ADJUSTED);
}

// The same condition with a value of another type is another question: the engine may compare a
// whole number and a real differently (here as texts, "5" against "5.0"), so the rows held for the one
// do not answer the other.
TEST_F(HeldRows, TheSameConditionWithAValueOfAnotherTypeIsFetchedAgain) {
  MainContext context;
  context.errors.setChannel(channel);
  const int lot = scalar("SELECT Kits_LotNum FROM Kits WHERE Kits_ID = ?", {kKitTSH}).toInt();
  const QString byLotText = QStringLiteral("CAST(Kits_LotNum AS TEXT) = ? AND Kits_ID = %1").arg(kKitTSH);
  inOneUnit(context, [&] {
    ASSERT_TRUE(context.fetch(strongbox::Kits, byLotText, {lot}));
    EXPECT_FALSE(context.fetch(strongbox::Kits, byLotText, {static_cast<double>(lot)}));
    EXPECT_TRUE(context.fetch(strongbox::Kits, byLotText, {lot}));
  });
}

TEST_F(HeldRows, AKitLookedUpByKeyHoldsThatKitAloneWhenTheLotsFoundTwo) {
  execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_TestUnitLotNum, Kits_ReagentLotNum, Kits_Active)"
          " VALUES (7, 1, 11, 21, -1)");
  MainContext context;
  context.errors.setChannel(channel);
  const QString ofLots = QStringLiteral("Kits_TestsID = ? AND Kits_TestUnitLotNum = ? AND Kits_ReagentLotNum = ?");
  const auto byKey = [&](int32_t kit) { return context.fetchByKey(strongbox::Kits, QStringLiteral("Kits_ID = ?"), kit); };
  inOneUnit(context, [&] {
    ASSERT_TRUE(context.fetch(strongbox::Kits, ofLots, {kTSH, 11, 21}));
    ASSERT_EQ(context.kitInfo.KitID(), kKitTSH);
    ASSERT_TRUE(byKey(kKitTSH));
    EXPECT_FALSE(context.data().MoveNext(strongbox::Kits));
  });
  execute("DELETE FROM Kits WHERE Kits_ID = 7");
  inOneUnit(context, [&] {
    ASSERT_TRUE(context.fetch(strongbox::Kits, ofLots, {kTSH, 11, 21}));
    ASSERT_TRUE(byKey(kKitFT4));
    EXPECT_EQ(context.kitInfo.KitID(), kKitFT4);
    EXPECT_EQ(context.kitInfo.TestID(), kFT4);
  });
}

// A kit held from an earlier unit answers a later one only while every change of Main's connection
// since is a save it accounted for and none of them wrote the kit: a statement of that connection between
// the units, a trigger of a row saved in the later unit, a unit that changed the kit and was undone and a
// save of the kit's row through a member that joins it are each seen as a new fetch would see them (the
// kit taken out of use is not found, or found again).
TEST_F(HeldRows, AKitChangedThroughMainsOwnConnectionSinceAnEarlierUnitIsReadAgain) {
  const QString activeOfLots =
      QStringLiteral("Kits_TestsID = ? AND Kits_TestUnitLotNum = ? AND Kits_ReagentLotNum = ? AND Kits_Active = True");
  const QString retireKit = QStringLiteral("UPDATE Kits SET Kits_Active = 0 WHERE Kits_ID = %1").arg(kKitTSH);
  const auto findKit = [&](MainContext& context) { return context.fetch(strongbox::Kits, activeOfLots, {kTSH, 11, 21}); };
  const int32_t joinedResult = order(900, kKitTSH);
  struct Case {
    const char* name;
    std::function<void(MainContext&)> before;
    std::function<void(MainContext&)> between;
    std::function<void(MainContext&)> inLaterUnit;
    bool foundLater;
  };
  const std::vector<Case> cases = {
      {"a statement of the connection between the units", nullptr,
       [&](MainContext& context) { context.data().GetDBConnection()->executeScript(retireKit); }, nullptr, false},
      {"a trigger of a sample saved in the later unit",
       [&](MainContext& context) {
         context.data().GetDBConnection()->executeScript(
             QStringLiteral("CREATE TEMP TRIGGER KitRetired AFTER UPDATE OF Sam_CupNum ON Samples BEGIN %1; END")
                 .arg(retireKit));
       },
       nullptr,
       [&](MainContext& context) {
         ASSERT_TRUE(fetchSample(context, 900));
         context.sampleInfo.setCupNum(8);
         context.save(strongbox::Samples);
       },
       false},
      {"a unit that changed the kit and was undone", nullptr,
       [&](MainContext& context) {
         EXPECT_THROW(context.storeAsOneUnit(QStringLiteral("KeyFetch"),
                                             [&] {
                                               context.data().GetDBConnection()->executeScript(retireKit);
                                               EXPECT_FALSE(findKit(context));
                                               throw platform::Error(1, QStringLiteral("KeyFetch"), QStringLiteral("undo"));
                                             }),
                      platform::Error);
       },
       nullptr, true},
      {"a save of the kit's row through a member that joins it, in the later unit", nullptr, nullptr,
       [&](MainContext& context) {
         auto& strongbox = dynamic_cast<strongbox::Strongbox&>(context.data());
         strongbox.CreateDataMember(strongbox::RESULTS_DATA, QStringLiteral("Res_ID = %1").arg(joinedResult));
         const auto joined = strongbox.Class_GetDataMember(QStringLiteral("ResultsData"));
         ASSERT_TRUE(joined && !joined->IsEOF());
         joined->setValue(QStringLiteral("Kits_Active"), 0);
         context.save(strongbox::RESULTS_DATA);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute("UPDATE Kits SET Kits_Active = -1 WHERE Kits_ID = ?", {kKitTSH});
    MainContext context;
    context.errors.setChannel(channel);
    if (c.before) c.before(context);
    inOneUnit(context, [&] { EXPECT_TRUE(findKit(context)); });
    if (c.between) c.between(context);
    inOneUnit(context, [&] {
      if (c.inLaterUnit) c.inLaterUnit(context);
      EXPECT_EQ(findKit(context), c.foundLater);
    });
    EXPECT_EQ(scalar("SELECT Kits_Active FROM Kits WHERE Kits_ID = ?", {kKitTSH}).toInt(), c.foundLater ? -1 : 0);
  }
}

// A result's steps hand their changes to its row, which is written before anything could read it
// otherwise: a join over Results saved after them shows the result as the unit left it, not as it was
// before the unit.
TEST_F(KeyFetch, AJoinOverResultsSavedAfterTheResultRowWasChangedShowsTheChange) {
  const int32_t resultId = order(900, kKitTSH);
  execute("INSERT INTO ControlLevelResults (CLR_ResultsID) VALUES (?)", {resultId});
  MainContext context;
  context.errors.setChannel(channel);
  inOneUnit(context, [&] {
    auto& strongbox = dynamic_cast<strongbox::Strongbox&>(context.data());
    strongbox.CreateDataMember(strongbox::CONTROL_RESULTS_FOR_TEST, QStringLiteral("Res_ID = %1").arg(resultId));
    const auto joined = strongbox.Class_GetDataMember(QStringLiteral("ControlResultsForTest"));
    ASSERT_TRUE(joined && !joined->IsEOF());
    ASSERT_TRUE(context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), resultId));
    context.results.setResult_Status(STATUS_FINISHED);
    context.save(strongbox::Results);
    joined->setValue(QStringLiteral("CLR_ZScore"), 1.5);
    context.save(strongbox::CONTROL_RESULTS_FOR_TEST);
    EXPECT_EQ(joined->value(QStringLiteral("Res_Status")).toInt(), STATUS_FINISHED);
    EXPECT_EQ(joined->value(QStringLiteral("CLR_ZScore")).toDouble(), 1.5);
  });
  EXPECT_EQ(scalar("SELECT Res_Status FROM Results WHERE Res_ID = ?", {resultId}).toInt(), STATUS_FINISHED);
}
