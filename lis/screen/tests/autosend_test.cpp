// Automatic sending: which finished results are tagged, queued and handed to the LIS manager, the
// adjustment check, the repeat-test majority, and how failures reach the host.
#include "lis/screen/tests/lisscreenfixture.h"

#include "lis/screen/lisscreenenums.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "platform/db/tests/statementcounter.h"
#include "schema/testing/queryplansteps.h"

namespace hostpanel::testsupport {
namespace {

class AutoSend : public LisScreenFixture {
 protected:
  AutoSend() {
    configure("IC_LISMode = 1, IC_LISActive = -1, IC_LISAutoSendPat = -1, IC_LISAutoSendCtl = -1, IC_LISAutoSendAdj = -1, "
              "IC_LISAutoSendVer = -1");
  }
  // The results that a start would judge: the engine's record of those automatic sending has not judged.
  QList<int32_t> toJudge() {
    QList<int32_t> ids;
    for (const QVariantList& row : schema::testing::TestDataFolder::rows(
             db.main(), QStringLiteral("SELECT RASD_ResultsID FROM ResultAutoSendsDue ORDER BY RASD_ResultsID")))
      ids << row.first().toInt();
    return ids;
  }
  // Test 46 runs as a repeat series with a repeat count of 2 (the screen takes in the new test).
  void addRepeatSeriesTest() {
    db.execute("INSERT INTO Tests (Tests_ID, Tests_Name, Tests_Formula, Tests_CalibrationFreq, Tests_NumOfRepeatTests) "
               "VALUES (46, 'HEP', 26, 28, 2)");
    // In date (as kit 1 of the catalogue): a kit past its date holds its patient results back.
    db.execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_ExpDate, Kits_Active) VALUES (46, 46, 4601, 46295, -1)");
    db.execute("INSERT INTO TestRanges (TR_TestsID, TR_RangeNum) VALUES (46, 1)");
    configure("IC_LISAutoSendInvalidAdj = -1");
    wrapper->Requery(TESTS_AND_TESTRANGES);
  }
  // A result of the sample on the kit (the series' test), flagged.
  int32_t seriesResult(int32_t sampleId, int flag, int status = 20, int kit = 46) {
    const int32_t id = db.addResult(sampleId, kit, status);
    db.execute("UPDATE Results SET Res_RatioFlag = ? WHERE Res_ID = ?", {flag, id});
    return id;
  }
};

TEST_F(AutoSend, DecidesByStatusTypeAdjustmentInControlAndMakerMode) {
  struct Case {
    const char* name;
    int type, status, inControl;
    double daysAfterCalibration;
    const char* switches;
    bool sent;
  };
  const Case cases[] = {
      {"unfinished patient", 1, 19, 0, 1, "", false},
      {"finished patient", 1, 20, 0, 1, "", true},
      {"last finished status", 1, 39, 0, 1, "", true},
      {"error status", 1, 40, 0, 1, "", false},
      {"error status in maker mode", 1, 45, 0, 1, "IC_ZEPModeOn = -1", true},
      {"not evaluated control state", 1, 20, 2, 1, "", false},
      {"out of control", 1, 20, 1, 1, "", false},
      {"not evaluated, invalid controls allowed", 1, 20, 2, 1, "IC_LISAutoSendInvalidCtl = -1", true},
      {"adjustment too old", 1, 20, 0, 15, "", false},
      {"adjustment too old, invalid adjustments allowed", 1, 20, 0, 15, "IC_LISAutoSendInvalidAdj = -1", true},
      {"control skips both checks", 2, 20, 2, 15, "", true},
      {"adjustor skips both checks", 3, 39, 1, 15, "", true},
      {"verifier skips both checks", 4, 20, 1, 15, "", true},
      {"control with an error status", 2, 40, 0, 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(QStringLiteral("IC_ZEPModeOn = 0, IC_LISAutoSendInvalidCtl = 0, IC_LISAutoSendInvalidAdj = 0") +
              (*c.switches ? QStringLiteral(", ") + c.switches : QString()));
    db.execute("UPDATE Results SET Res_LISSendTag = 0");  // earlier cases are not queued again
    command->sends.clear();
    start();
    const int32_t id = addResult(c.type, c.status, c.inControl, calibrationDay() + c.daysAfterCalibration);
    EXPECT_TRUE(resultComplete(id, c.type));
    EXPECT_EQ(sendTag(id), c.sent ? -1 : 0);
    EXPECT_EQ(queued().contains(id), c.sent);
    EXPECT_EQ(command->sends, c.sent ? QList<QList<int32_t>>{{id}} : QList<QList<int32_t>>{});
    EXPECT_TRUE(recorder.errors.isEmpty());
  }
}

// A result whose sample has no accession number (a cup the worklist did not hold, taken as a nameless
// patient) names no specimen: automatic sending holds it back, whatever its type and the mode, and says
// which result and cup, and what to do. One with an accession number goes.
TEST_F(AutoSend, AResultWithoutItsSpecimensAccessionNumberIsHeldAndSaid) {
  struct Case {
    const char* name;
    int type;
    const char* accession;
    const char* switches;
    bool sent;
  };
  const Case cases[] = {
      {"a nameless patient", 1, "", "", false},
      {"blanks only", 1, "   ", "", false},
      {"a nameless patient in maker mode", 1, "", "IC_ZEPModeOn = -1", false},
      {"a nameless control", 2, "", "", false},
      {"a nameless adjustor", 3, "", "", false},
      {"a named patient", 1, "P7", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(QStringLiteral("IC_ZEPModeOn = 0") + (*c.switches ? QStringLiteral(", ") + c.switches : QString()));
    command->sends.clear();
    recorder.errors.clear();
    start();
    const int32_t id = addResult(c.type, 20, 0, 0.0, 8, QString::fromLatin1(c.accession));
    EXPECT_TRUE(resultComplete(id, c.type));
    EXPECT_EQ(sendTag(id), c.sent ? -1 : 0);
    EXPECT_EQ(queued().contains(id), c.sent);
    EXPECT_EQ(command->sends.isEmpty(), !c.sent);
    if (c.sent) {
      EXPECT_TRUE(recorder.errors.isEmpty());
      continue;
    }
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(recorder.errors[0].number, kResultWithoutSpecimenHeld);
    EXPECT_TRUE(recorder.errors[0].additional.startsWith(QStringLiteral("result %1 (TSH) of sample ").arg(id)))
        << recorder.errors[0].additional.toStdString();
    EXPECT_TRUE(recorder.errors[0].additional.contains(QLatin1String("in cup 1: held, not sent; give the sample its accession number")));
    // Judged: a start does not judge it again.
    EXPECT_FALSE(toJudge().contains(id));
  }
}

TEST_F(AutoSend, TheAdjustmentIsValidForTheTestsCalibrationFrequencyInCalendarDays) {
  // TSH has a calibration frequency of 14 days.
  configure("IC_LISActive = 0");
  const double calibrated = calibrationDay();
  db.execute("UPDATE AdjustmentHistories SET AdjHist_CalibrationDate = ? WHERE AdjHist_ID = 8",
             {std::floor(calibrated) + 23.98 / 24});
  db.execute("INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, "
             "AdjHist_CalibrationDate) VALUES (90, 1, 9, ?), (91, 1, 11, ?)",
             {calibrated, calibrated});
  struct Case {
    const char* name;
    double analysed;  // day count
    int adjustment;
    bool valid;
    int status = 20;
  };
  const double day = std::floor(calibrated);
  const Case cases[] = {{"14 days after", day + 14.5, 8, true},
                        {"15 days after", day + 15.01, 8, false},
                        {"a minute after midnight counts as a day", day + 1 + 1.0 / 1440, 8, true},
                        {"analysed before the adjustment ended (held while it ran)", day - 0.01, 8, true},
                        {"held overdue by its calculation (a clock ahead while adjusting)", day - 1, 8, false, 32},
                        {"stored as overdue within the frequency's days", day + 1, 8, false, 32},
                        {"earlier the same day", day + 0.01, 8, true},
                        {"status 9", day + 1, 90, false},
                        {"status 11", day + 1, 91, false},
                        {"no adjustment history", day + 1, 0, false}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = addResult(1, c.status, 0, c.analysed, c.adjustment);
    EXPECT_TRUE(resultComplete(id, 1));
    EXPECT_EQ(sendTag(id), c.valid ? -1 : 0);
  }
  // A test without a range row is never held and its patient results never have a valid adjustment.
  db.execute("DELETE FROM TestRanges WHERE TR_TestsID = 1");
  const int32_t id = addResult(1, 20, 0, day + 1, 8);
  EXPECT_TRUE(resultComplete(id, 1));
  EXPECT_EQ(sendTag(id), 0);
  EXPECT_TRUE(command->sends.isEmpty());
}

TEST_F(AutoSend, SwitchesOffOtherEventsAndUnknownIdsDoNothing) {
  configure("IC_LISAutoSendCtl = 0");
  start();
  const int32_t control = addResult(2, 20);
  EXPECT_TRUE(resultComplete(control, 2));
  EXPECT_TRUE(resultComplete(999999, 1));
  EXPECT_TRUE(resultComplete(control, 7));  // no sample type of that number
  for (int32_t id : {1, 4, 5, 10, 11, 12, 13, 14}) {
    QVariant v;
    EXPECT_TRUE(autosend->OnPublisherEvent(id, v)) << id;
  }
  globals::typeSampleInfo controlSample;
  controlSample.enSampleType = globals::SAMPLE_CONTROL;
  QVariant v = QVariant::fromValue(controlSample);
  EXPECT_TRUE(autosend->OnPublisherEvent(3, v));
  EXPECT_EQ(sendTag(control), 0);
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_TRUE(command->sends.isEmpty());
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, APassingResultWaitsInTheQueueWhileTheLisIsInactiveOrInSession) {
  configure("IC_LISActive = 0");
  start();
  const int32_t first = addResult(2, 20);
  EXPECT_TRUE(resultComplete(first, 2));
  EXPECT_EQ(sendTag(first), -1);
  EXPECT_EQ(queued(), QList<int32_t>{first});
  EXPECT_TRUE(command->sends.isEmpty());

  configure("IC_LISActive = -1");
  start();  // a new panel: the tagged result is queued again
  EXPECT_EQ(queued(), QList<int32_t>{first});
  command->enterSessionOnSend = true;
  const int32_t second = addResult(2, 20), third = addResult(2, 20);
  EXPECT_TRUE(resultComplete(second, 2));
  EXPECT_TRUE(resultComplete(third, 2));  // the manager is in session since the first send
  EXPECT_EQ(command->sends, (QList<QList<int32_t>>{{first, second}}));
  EXPECT_EQ(queued(), (QList<int32_t>{first, second, third}));
}

TEST_F(AutoSend, ARepeatedTestWaitsForItsSampleAndTheMajorityPicksTheResultThatGoes) {
  addRepeatSeriesTest();
  start();
  auto sample = [&](const QString& accession, int32_t linkedTo) {
    const int32_t id = db.addSample(1, 20, 2, accession);
    db.execute("UPDATE Samples SET Sam_LinkToSampleID = ? WHERE Sam_ID = ?", {linkedTo, id});
    return id;
  };
  auto result = [&](int32_t sampleId, int flag, int status = 20) { return seriesResult(sampleId, flag, status); };

  // Held at event 2, whatever the rules say.
  const int32_t lone = sample("L1", 0);
  const int32_t loneNegative = result(lone, 0);
  EXPECT_TRUE(resultComplete(loneNegative, 1));
  EXPECT_EQ(sendTag(loneNegative), 0);
  // A lone negative goes when its sample completes; a lone positive waits for its repeats.
  EXPECT_TRUE(sampleComplete(lone));
  EXPECT_EQ(sendTag(loneNegative), -1);
  const int32_t first = sample("S1", 0);
  const int32_t r10 = result(first, 1);
  EXPECT_TRUE(sampleComplete(first));
  EXPECT_EQ(sendTag(r10), 0);
  // Its follow-up: two of three positive, so the first positive goes and the others count as sent.
  const int32_t followUp = sample("S1", first);
  const int32_t r12 = result(followUp, 1), r13 = result(followUp, 0);
  EXPECT_TRUE(sampleComplete(followUp));
  EXPECT_EQ(sendTag(r10), -1);
  EXPECT_EQ((QList<int>{sendCount(r10), sendCount(r12), sendCount(r13)}), (QList<int>{0, 1, 1}));
  EXPECT_EQ(sendTag(r12), 0);

  // The chosen result fails the rules (an error status): nothing of the series counts as sent.
  const int32_t bad = sample("S2", 0);
  const int32_t b1 = result(bad, 1, 40);
  const int32_t badFollowUp = sample("S2", bad);
  const int32_t b2 = result(badFollowUp, 1), b3 = result(badFollowUp, 0);
  EXPECT_TRUE(sampleComplete(badFollowUp));
  EXPECT_EQ((QList<int>{sendTag(b1), sendCount(b1), sendCount(b2), sendCount(b3)}), (QList<int>{0, 0, 0, 0}));

  // A sample marked with "%" sends nothing.
  const int32_t marked = sample("%X", 0);
  const int32_t m1 = result(marked, 0);
  EXPECT_TRUE(sampleComplete(marked));
  EXPECT_EQ(sendTag(m1), 0);

  // A follow-up whose first sample has no results of repeated tests fails with 31592, told to the host.
  const int32_t orphan = sample("S3", db.addSample(1, 20, 3, "S3"));
  result(orphan, 1);
  EXPECT_FALSE(sampleComplete(orphan));
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_EQ(recorder.errors[0].number, kLinkedSampleWithoutResults);
  EXPECT_EQ(recorder.errors[0].source,
            " | LISScreenAutoSend::ProcessRepetitiveTests | LISScreenAutoSend::ISubscriber_OnPublisherEvent");
  EXPECT_EQ(recorder.errors[0].additional, "");
}

TEST_F(AutoSend, AtStartAFinishedResultThatAStopLeftUnannouncedIsTaggedAndQueuedAsItsEventWouldHave) {
  configure("IC_LISAutoSendVer = 0");
  // Finished while a host that then stopped still held their screen events: never announced.
  const int32_t passing = addResult(1, 20);
  const int32_t outOfControl = addResult(1, 20, 1);
  const int32_t unfinished = addResult(1, 19);
  const int32_t control = addResult(2, 20);
  const int32_t verifierSwitchedOff = addResult(4, 20);
  const int32_t sentBefore = addResult(2, 20);
  db.execute("UPDATE Results SET Res_LISSendCount = 1 WHERE Res_ID = ?", {sentBefore});
  const int32_t cleared = addResult(2, 20);
  db.execute("UPDATE Results SET Res_ClearedFromLIS = -1 WHERE Res_ID = ?", {cleared});
  command->inSession = true;  // the queue is looked at before anything goes
  start();
  ASSERT_TRUE(queued().isEmpty());

  EXPECT_EQ(autosend->QueueUnsentResults(), 2);
  EXPECT_EQ(queued(), (QList<int32_t>{passing, control}));
  for (const int32_t id : {passing, control}) EXPECT_EQ(sendTag(id), -1) << id;
  for (const int32_t id : {outOfControl, unfinished, verifierSwitchedOff, sentBefore, cleared}) EXPECT_EQ(sendTag(id), 0) << id;
  EXPECT_TRUE(toJudge().isEmpty());  // judged, sent or not
  // The next start queues them again as tagged results and finds nothing more to tag.
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 0);
  EXPECT_EQ(queued(), (QList<int32_t>{passing, control}));
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, AtStartTheRepeatSeriesOfAFinishedSampleIsDecidedOnceAsItsSampleEventWouldHave) {
  addRepeatSeriesTest();
  auto result = [&](int32_t sampleId, int flag) { return seriesResult(sampleId, flag); };
  const int32_t first = db.addSample(1, 20, 2, "S1");
  const int32_t followUp = db.addSample(1, 20, 2, "S1");
  db.execute("UPDATE Samples SET Sam_LinkToSampleID = ? WHERE Sam_ID = ?", {first, followUp});
  const int32_t r1 = result(first, 1);
  const int32_t r2 = result(followUp, 1), r3 = result(followUp, 0);
  // A series whose sample is still in process waits for it.
  const int32_t running = db.addSample(1, 1, 3, "S2");
  const int32_t waiting = result(running, 0);
  command->inSession = true;
  start();

  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  EXPECT_EQ(queued(), QList<int32_t>{r1});
  EXPECT_EQ((QList<int>{sendTag(r1), sendCount(r1), sendCount(r2), sendCount(r3)}), (QList<int>{-1, 0, 1, 1}));
  EXPECT_EQ((QList<int>{sendTag(waiting), sendCount(waiting)}), (QList<int>{0, 0}));
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 0);
  EXPECT_EQ((QList<int>{sendCount(r1), sendCount(r2), sendCount(r3)}), (QList<int>{0, 1, 1}));
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, AResultJudgedAtItsEventIsNeverJudgedAgainAndOneAStopLeftUnjudgedIsJudgedOnceAtTheNextStart) {
  configure("IC_LISAutoSendCtl = 0");
  start();
  // Judged at their screen event 2: declined by the rules or by the switch of their type, or tagged; a
  // result that member 103 does not hold (its kit is gone) can never be sent automatically either.
  const int32_t outOfControl = addResult(1, 20, 1);
  const int32_t errorStatus = addResult(1, 40);
  const int32_t control = addResult(2, 20);
  const int32_t passing = addResult(1, 20);
  const int32_t kitless = db.addResult(db.addSample(1, 20, 4, "K1"), 999, 20);
  // Finished while a host that then stopped still held their events; unfinished; sent before.
  const int32_t leftPassing = addResult(1, 20);
  const int32_t leftDeclined = addResult(1, 20, 2);
  const int32_t unfinished = addResult(1, 19);
  const int32_t sentBefore = addResult(1, 20);
  db.execute("UPDATE Results SET Res_LISSendCount = 1 WHERE Res_ID = ?", {sentBefore});
  EXPECT_EQ(toJudge(), (QList<int32_t>{outOfControl, errorStatus, control, passing, kitless, leftPassing, leftDeclined}));
  for (const auto& [id, type] : {std::pair{outOfControl, 1}, {errorStatus, 1}, {control, 2}, {passing, 1}, {kitless, 1}})
    EXPECT_TRUE(resultComplete(id, type)) << id;
  EXPECT_EQ(sendTag(passing), -1);
  EXPECT_EQ(toJudge(), (QList<int32_t>{leftPassing, leftDeclined}));

  command->inSession = true;
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  EXPECT_EQ(queued(), (QList<int32_t>{passing, leftPassing}));
  EXPECT_EQ(sendTag(leftDeclined), 0);
  EXPECT_TRUE(toJudge().isEmpty());

  // The lab then sends controls, results whatever their controls' state and every status: what was judged
  // before stays as it was judged (the lab tags it by hand to send it), and a start judges none of it again.
  configure("IC_LISAutoSendCtl = -1, IC_LISAutoSendInvalidCtl = -1, IC_ZEPModeOn = -1");
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 0);
  for (const int32_t id : {outOfControl, errorStatus, control, kitless, leftDeclined, unfinished}) EXPECT_EQ(sendTag(id), 0) << id;
  EXPECT_EQ(queued(), (QList<int32_t>{passing, leftPassing}));
  // A result that finishes from now on is judged by the new rules, once.
  db.execute("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?", {unfinished});
  const int32_t newControl = addResult(2, 20);
  EXPECT_EQ(toJudge(), (QList<int32_t>{unfinished, newControl}));
  EXPECT_TRUE(resultComplete(newControl, 2));
  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  EXPECT_EQ(queued(), (QList<int32_t>{passing, leftPassing, newControl, unfinished}));
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, AtStartTheBacklogIsJudgedInSlicesOldestFirstEachOnceAndWhatFinishesLaterIsLeftToItsEvent) {
  const QList<int32_t> backlog = {addResult(2, 20), addResult(1, 20), addResult(1, 20, 1), addResult(2, 20), addResult(2, 20)};
  command->inSession = true;
  start();
  autosend->BeginCatchUp();
  // Finished after the start's mark: its own screen event judges it, the catch-up must not.
  const int32_t later = addResult(2, 20);
  struct Slice {
    int judged, tagged;
    bool done;
    QList<int32_t> queued;
  };
  const Slice slices[] = {{2, 2, false, {backlog[0], backlog[1]}},
                          {2, 1, false, {backlog[0], backlog[1], backlog[3]}},
                          {1, 1, true, {backlog[0], backlog[1], backlog[3], backlog[4]}}};
  QString sliceRead;  // the statement that reads a slice of the record
  for (const Slice& expected : slices) {
    SCOPED_TRACE(expected.judged);
    ASSERT_TRUE(autosend->CatchingUp());
    platform::db::testing::StatementCounter statements(*wrapper->Strongbox()->GetDBConnection());
    const auto slice = autosend->CatchUpSlice(2, 60000);
    for (const QString& text : statements.texts)
      if (text.contains(QStringLiteral("FROM ResultAutoSendsDue AS d"))) sliceRead = text;
    EXPECT_EQ(slice.judged, expected.judged);
    EXPECT_EQ(slice.tagged, expected.tagged);
    EXPECT_EQ(slice.done, expected.done);
    EXPECT_EQ(queued(), expected.queued);
  }
  EXPECT_FALSE(autosend->CatchingUp());
  // Each slice reads its range of the record by its key, and each entry's result and sample by theirs:
  // the cost follows the slice, not the record or the results stored.
  ASSERT_FALSE(sliceRead.isEmpty());
  EXPECT_EQ(schema::testing::queryPlanSteps(*wrapper->Strongbox()->GetDBConnection(), sliceRead).join("; ").toStdString(),
            "SEARCH d USING INTEGER PRIMARY KEY (rowid>? AND rowid<?); SEARCH r USING INTEGER PRIMARY KEY (rowid=?); "
            "SEARCH s USING INTEGER PRIMARY KEY (rowid=?) LEFT-JOIN");
  EXPECT_EQ(autosend->CatchUpSlice(2, 60000).judged, 0);
  EXPECT_EQ(sendTag(later), 0);
  EXPECT_EQ(toJudge(), QList<int32_t>{later});
  EXPECT_TRUE(resultComplete(later, 2));
  EXPECT_EQ(sendTag(later), -1);
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, ACatchUpLeftBetweenSlicesLeavesTheRestForTheNextStartWhichJudgesEachOnce) {
  QList<int32_t> backlog;
  for (int i = 0; i < 5; ++i) backlog << addResult(2, 20);
  command->inSession = true;
  start();
  autosend->BeginCatchUp();
  EXPECT_EQ(autosend->CatchUpSlice(3, 60000).tagged, 3);
  // The host stops here; the next start queues the three tagged ones again and judges only the rest.
  EXPECT_EQ(toJudge(), backlog.mid(3));
  start();
  EXPECT_EQ(queued(), backlog.mid(0, 3));
  EXPECT_EQ(autosend->QueueUnsentResults(), 2);
  EXPECT_EQ(queued(), backlog);
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, ASliceEndsWhenItsTimeIsUpHavingJudgedAtLeastOneResultAndLeavesTheRestForTheNext) {
  // The slice's clock reads 0 as it starts and `later` from then on; its cap is 50 ms, its count 3.
  const struct {
    const char* name;
    int64_t later;
    int judged;
  } cases[] = {
      {"the time stands still: the count ends the slice", 0, 3},
      {"just short of the cap", 49, 3},
      {"the time is up at once: one result all the same", 50, 1},
      {"long past the cap", 60000, 1},
  };
  command->inSession = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<int32_t> backlog;
    for (int i = 0; i < 5; ++i) backlog << addResult(2, 20);
    start();
    int reads = 0;
    autosend->setSliceClock([&reads, later = c.later]() -> int64_t { return reads++ == 0 ? 0 : later; });
    autosend->BeginCatchUp();
    const auto slice = autosend->CatchUpSlice(3, 50);
    EXPECT_EQ(slice.judged, c.judged);
    EXPECT_EQ(slice.tagged, c.judged);
    EXPECT_FALSE(slice.done);
    EXPECT_EQ(toJudge(), backlog.mid(c.judged));
    // The next slices take the rest, each at least one result however the time goes.
    while (autosend->CatchingUp()) {
      reads = 0;
      autosend->CatchUpSlice(3, 50);
    }
    EXPECT_TRUE(toJudge().isEmpty());
    for (const int32_t id : backlog) EXPECT_EQ(sendTag(id), -1) << id;
  }
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, ASampleWhoseHeldResultsFallIntoDifferentSlicesIsDecidedOnceInACatchUp) {
  addRepeatSeriesTest();
  // A follow-up sample whose first sample is gone: deciding its series fails each time it is tried.
  const int32_t followUp = db.addSample(1, 20, 2, "S1");
  db.execute("UPDATE Samples SET Sam_LinkToSampleID = 999 WHERE Sam_ID = ?", {followUp});
  const QList<int32_t> held = {seriesResult(followUp, 1), seriesResult(followUp, 1)};
  command->inSession = true;
  start();
  autosend->BeginCatchUp();
  // One held result per slice: the first slice tries the sample, the second does not try it again.
  for (const int32_t id : held) {
    SCOPED_TRACE(id);
    const auto slice = autosend->CatchUpSlice(1, 60000);
    EXPECT_EQ(slice.judged, 1);
    EXPECT_EQ(recorder.errors.size(), 1);
  }
  EXPECT_EQ(autosend->CatchUpSlice(1, 60000).judged, 0);
  EXPECT_FALSE(autosend->CatchingUp());
  // Undecided, both stay for the next start, which tries the sample once more.
  EXPECT_EQ(toJudge(), held);
  for (const int32_t id : held) EXPECT_EQ(sendTag(id), 0) << id;
  start();
  autosend->QueueUnsentResults();
  EXPECT_EQ(recorder.errors.size(), 2);
}

TEST_F(AutoSend, AtStartTheResultsOfATypeWhoseSwitchIsOffLeaveTheRecordTogether) {
  const int32_t patient = addResult(1, 20), control = addResult(2, 20), adjustor = addResult(3, 20), verifier = addResult(4, 20);
  const struct {
    const char* switches;
    QList<int32_t> tagged;
  } cases[] = {
      {"IC_LISAutoSendPat = 0, IC_LISAutoSendCtl = 0, IC_LISAutoSendAdj = 0, IC_LISAutoSendVer = 0", {}},
      {"IC_LISAutoSendPat = -1, IC_LISAutoSendCtl = 0, IC_LISAutoSendAdj = -1, IC_LISAutoSendVer = 0", {patient, adjustor}},
      {"IC_LISAutoSendPat = 0, IC_LISAutoSendCtl = -1, IC_LISAutoSendAdj = 0, IC_LISAutoSendVer = -1", {control, verifier}},
  };
  command->inSession = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    // All four finished and never judged, as a stop (or an upgrade) leaves them.
    db.execute("UPDATE Results SET Res_LISSendTag = 0");
    db.execute("DELETE FROM ResultAutoSendsDue");
    db.execute("INSERT INTO ResultAutoSendsDue (RASD_ResultsID) SELECT Res_ID FROM Results ORDER BY Res_ID");
    configure(c.switches);
    start();
    EXPECT_EQ(autosend->QueueUnsentResults(), c.tagged.size());
    EXPECT_EQ(queued(), c.tagged);
    EXPECT_TRUE(toJudge().isEmpty());
  }
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, AResultHeldForItsRepeatSeriesStaysToJudgeUntilItsSampleIsDecided) {
  addRepeatSeriesTest();
  // TPSA (test 2, kit 2) is repeated too but is no repeat series: its results stay held.
  db.execute("UPDATE Tests SET Tests_NumOfRepeatTests = 1 WHERE Tests_ID = 2");
  wrapper->Requery(TESTS_AND_TESTRANGES);
  start();
  // A lone positive waits for its follow-up; its sample's event 3 decides nothing and it is judged.
  const int32_t lone = db.addSample(1, 20, 2, "S1");
  const int32_t lonePositive = seriesResult(lone, 1);
  const int32_t otherRepeated = seriesResult(lone, 0, 20, 2);
  // A control of the series' test: held, and no sample event decides it.
  const int32_t control = seriesResult(db.addSample(2, 20, 3, "C1"), 0);
  for (const auto& [id, type] : {std::pair{lonePositive, 1}, {otherRepeated, 1}, {control, 2}})
    EXPECT_TRUE(resultComplete(id, type)) << id;
  EXPECT_EQ(toJudge(), (QList<int32_t>{lonePositive, otherRepeated}));
  EXPECT_TRUE(sampleComplete(lone));
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_TRUE(queued().isEmpty());

  // The follow-up's event 2 held its results, then the host stopped before its event 3; a sample still in
  // process holds a result of the series too.
  const int32_t followUp = db.addSample(1, 20, 4, "S1");
  db.execute("UPDATE Samples SET Sam_LinkToSampleID = ? WHERE Sam_ID = ?", {lone, followUp});
  const int32_t r2 = seriesResult(followUp, 1), r3 = seriesResult(followUp, 0);
  for (const int32_t id : {r2, r3}) EXPECT_TRUE(resultComplete(id, 1)) << id;
  const int32_t running = db.addSample(1, 1, 5, "S2");
  const int32_t waiting = seriesResult(running, 0);
  EXPECT_EQ(toJudge(), (QList<int32_t>{r2, r3, waiting}));
  command->inSession = true;
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  EXPECT_EQ(queued(), QList<int32_t>{lonePositive});
  EXPECT_EQ((QList<int>{sendCount(r2), sendCount(r3)}), (QList<int>{1, 1}));
  EXPECT_EQ(toJudge(), QList<int32_t>{waiting});
  // Its sample finishes and its event 3 sends the lone negative.
  db.execute("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?", {running});
  EXPECT_TRUE(sampleComplete(running));
  EXPECT_EQ(sendTag(waiting), -1);
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_TRUE(recorder.errors.isEmpty());
}

// A new run closed a stopped run's samples (screen event 15): the results the close finished as
// interrupted have no event 2 of their own and are judged now, and a patient sample is decided as its event 3
// would decide it; a result whose own event is still on its way is left to it.
TEST_F(AutoSend, WhenANewRunClosesAStoppedRunTheResultsItFinishedAreJudgedAtOnce) {
  struct Case {
    const char* name;
    const char* switches;
    bool interruptedSent;
  };
  const Case cases[] = {
      {"in maker mode, whose rules send a result in error", "IC_ZEPModeOn = -1", true},
      {"by the lab's rules, which do not send it", "IC_ZEPModeOn = 0", false},
  };
  addRepeatSeriesTest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(QString::fromLatin1(c.switches));
    start();
    // A patient sample the close finished: a test never measured, a lone negative of the series held at
    // its event 2, and a measured result whose event 2 has not come yet; a control with a test never measured.
    const int32_t patient = db.addSample(1, 20, 2, "P1");
    const int32_t interrupted = db.addResult(patient, 1, globals::STATUS_INTERRUPTED);
    const int32_t held = seriesResult(patient, 0);
    EXPECT_TRUE(resultComplete(held, 1));
    EXPECT_EQ(sendTag(held), 0);
    const int32_t onItsWay = db.addResult(patient, 1, 20);
    const int32_t control = db.addSample(2, 20, 3, "C1");
    const int32_t controlInterrupted = db.addResult(control, 1, globals::STATUS_INTERRUPTED);
    QVariant closed = QVariant::fromValue(QList<int32_t>{patient, control});
    EXPECT_TRUE(autosend->OnPublisherEvent(15, closed));

    EXPECT_EQ(sendTag(interrupted), c.interruptedSent ? -1 : 0);
    EXPECT_EQ(sendTag(controlInterrupted), c.interruptedSent ? -1 : 0);
    EXPECT_EQ(sendTag(held), -1);
    EXPECT_EQ(sendTag(onItsWay), 0);
    EXPECT_EQ(toJudge(), QList<int32_t>{onItsWay});
    EXPECT_TRUE(resultComplete(onItsWay, 1));
    EXPECT_EQ(sendTag(onItsWay), -1);
    EXPECT_TRUE(toJudge().isEmpty());
    EXPECT_TRUE(recorder.errors.isEmpty());
  }
  // Data of another kind is a failure told to the host.
  QVariant wrong = QVariant::fromValue(42);
  EXPECT_FALSE(autosend->OnPublisherEvent(15, wrong));
  EXPECT_EQ(recorder.errors.size(), 1);
}

// The close's read of a closed sample's interrupted results goes through that sample's rows, never
// through every interrupted result of the history.
TEST_F(AutoSend, WhenANewRunClosesAStoppedRunEachSamplesResultsAreReadThroughThatSamplesRows) {
  start();
  for (int i = 0; i < 20; ++i) addResult(2, globals::STATUS_INTERRUPTED);
  const int32_t control = db.addSample(2, 20, 3, "C1");
  const int32_t interrupted = db.addResult(control, 1, globals::STATUS_INTERRUPTED);
  QVariant closed = QVariant::fromValue(QList<int32_t>{control});
  QString read;  // the statement that reads the sample's interrupted results
  {
    platform::db::testing::StatementCounter statements(*wrapper->Strongbox()->GetDBConnection());
    EXPECT_TRUE(autosend->OnPublisherEvent(15, closed));
    for (const QString& text : statements.texts)
      if (text.contains(QStringLiteral("FROM Results WHERE Res_SamplesID"))) read = text;
  }
  EXPECT_FALSE(toJudge().contains(interrupted));  // judged (the rules decline a result in error)
  ASSERT_FALSE(read.isEmpty());
  const QStringList steps = schema::testing::queryPlanSteps(*wrapper->Strongbox()->GetDBConnection(), read);
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_EQ(steps.first().toStdString(), "SEARCH Results USING INDEX Results_SampleKit (Res_SamplesID=?)")
      << steps.join("; ").toStdString();
  EXPECT_TRUE(schema::testing::fullScans(steps).isEmpty()) << steps.join("; ").toStdString();
  EXPECT_TRUE(recorder.errors.isEmpty());
}

// A result that finishes while the lab's LIS is switched off is owed nothing, whichever way it finishes
// (stored finished, or its status raised); a start after the LIS is switched on again sends what was
// owed while it was on and a stop left unjudged, and what finishes from then on is owed again.
TEST_F(AutoSend, WhatFinishesWhileTheLisIsOffIsNotOwedAndAStartAfterItIsSwitchedOnSendsOnlyWhatWasOwed) {
  const int32_t leftByAStop = addResult(2, 20);
  const int32_t pendingAtTheSwitch = addResult(2, 10);
  EXPECT_EQ(toJudge(), QList<int32_t>{leftByAStop});
  configure("IC_LISMode = 0");
  const int32_t storedFinished = addResult(2, 20);
  db.execute("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?", {pendingAtTheSwitch});
  EXPECT_EQ(toJudge(), QList<int32_t>{leftByAStop});
  configure("IC_LISMode = 1");
  command->inSession = true;
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  EXPECT_EQ(queued(), QList<int32_t>{leftByAStop});
  EXPECT_EQ(sendTag(storedFinished), 0);
  EXPECT_EQ(sendTag(pendingAtTheSwitch), 0);
  EXPECT_TRUE(toJudge().isEmpty());
  const int32_t later = addResult(2, 20);
  EXPECT_EQ(toJudge(), QList<int32_t>{later});
  EXPECT_TRUE(recorder.errors.isEmpty());
}

// A host that runs on after the lab switched its LIS off goes on as it started: what finishes then is
// offered to the LIS while the host runs, but not tagged, so that no later start sends it; what finished
// while the LIS was on keeps its tag.
TEST_F(AutoSend, WhatFinishesAfterTheLisIsSwitchedOffUnderARunningHostIsNeverKeptForALaterStart) {
  command->inSession = true;  // the LIS does not take anything
  start();
  const int32_t beforeTheSwitch = addResult(2, 20);
  EXPECT_TRUE(resultComplete(beforeTheSwitch, 2));
  configure("IC_LISMode = 0");
  const int32_t afterTheSwitch = addResult(2, 20);
  const int32_t raisedAfterTheSwitch = addResult(2, 10);
  db.execute("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?", {raisedAfterTheSwitch});
  EXPECT_TRUE(resultComplete(afterTheSwitch, 2));
  EXPECT_TRUE(resultComplete(raisedAfterTheSwitch, 2));
  EXPECT_EQ(queued(), (QList<int32_t>{beforeTheSwitch, afterTheSwitch, raisedAfterTheSwitch}));
  EXPECT_EQ(sendTag(beforeTheSwitch), -1);
  EXPECT_EQ(sendTag(afterTheSwitch), 0);
  EXPECT_EQ(sendTag(raisedAfterTheSwitch), 0);
  // Switched on again, the next start sends only what was owed while the LIS was on.
  configure("IC_LISMode = 1");
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 0);
  EXPECT_EQ(queued(), QList<int32_t>{beforeTheSwitch});
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(AutoSend, AtStartAResultWhoseJudgementFailsIsToldAndStaysToJudgeWhileTheOthersGoOn) {
  const int32_t patient = addResult(1, 20);
  const int32_t control = addResult(2, 20);
  command->inSession = true;
  start();
  db.execute("ALTER TABLE AdjustmentHistories RENAME TO AdjustmentHistoriesGone");
  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_TRUE(recorder.errors[0].source.endsWith(
      " | LISScreenSendTagOnly::AdjustmentValid | LISScreenAutoSend::AutosendOK | LISScreenAutoSend::ProcessAutosend"
      " | LISScreenAutoSend::QueueUnsentResults"))
      << recorder.errors[0].source.toStdString();
  EXPECT_EQ(queued(), QList<int32_t>{control});
  EXPECT_EQ(toJudge(), QList<int32_t>{patient});
  // Mended, the next start judges it.
  db.execute("ALTER TABLE AdjustmentHistoriesGone RENAME TO AdjustmentHistories");
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 1);
  EXPECT_EQ(queued(), (QList<int32_t>{control, patient}));
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_EQ(recorder.errors.size(), 1);
}

class AutoSendOnAFullDisk : public FillableDisk, public AutoSend {};

TEST_F(AutoSendOnAFullDisk, AJudgementThatCannotBeWrittenIsToldAndMadeAgainAtTheNextStart) {
  configure("IC_LISAutoSendCtl = 0");
  start();
  const int32_t control = addResult(2, 20), declined = addResult(1, 20, 1), stranded = addResult(1, 20, 2);
  disk.setFull(true);
  EXPECT_FALSE(resultComplete(control, 2));
  EXPECT_FALSE(resultComplete(declined, 1));
  ASSERT_EQ(recorder.errors.size(), 2);
  for (const RecordedError& error : recorder.errors)
    EXPECT_TRUE(error.source.endsWith(" | LISScreenAutoSend::ISubscriber_OnPublisherEvent")) << error.source.toStdString();
  // A start on the full disk cannot note its judgements either: told, and nothing leaves the record.
  autosend->QueueUnsentResults();
  EXPECT_GT(recorder.errors.size(), 2);
  for (qsizetype i = 2; i < recorder.errors.size(); ++i)
    EXPECT_TRUE(recorder.errors[i].source.endsWith(" | LISScreenAutoSend::QueueUnsentResults"))
        << recorder.errors[i].source.toStdString();
  EXPECT_EQ(toJudge(), (QList<int32_t>{control, declined, stranded}));
  // Room again: the next start judges all three, and none is sent.
  disk.setFull(false);
  const qsizetype told = recorder.errors.size();
  start();
  EXPECT_EQ(autosend->QueueUnsentResults(), 0);
  EXPECT_TRUE(toJudge().isEmpty());
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_EQ(recorder.errors.size(), told);
}

TEST(RepeatMajority, FlagOneWinsAtTheRepeatCountTiesAndLongSeriesAreNotDecided) {
  using Series = LISScreenAutoSend::RepeatSeries;
  struct Case {
    const char* name;
    Series series;
    int16_t repeatCount;
    int32_t chosen;
  };
  const Case cases[] = {
      {"two of three positive", {{10, 1}, {12, 1}, {13, 0}}, 2, 10},
      {"two of three negative", {{10, 1}, {12, 0}, {13, 0}}, 2, 12},
      {"one each reaches neither count of 2", {{10, 1}, {12, 0}}, 2, 0},
      {"a tie at a count of 1 goes to the positive", {{12, 0}, {11, 1}}, 1, 11},
      {"four entries exceed the count plus one", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 2, 0},
      {"a flag of 255 counts as an entry only", {{5, 255}, {6, 1}, {7, 255}}, 2, 0},
      {"the lowest id of the winning flag", {{9, 1}, {4, 1}, {7, 0}}, 2, 4},
      {"empty", {}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LISScreenAutoSend::MajorityQualitativeResultID(c.series, c.repeatCount), c.chosen);
  }
  try {
    LISScreenAutoSend::MajorityQualitativeResultID({{1, 1}}, 32767);
    ADD_FAILURE() << "no overflow";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), platform::RuntimeError::Overflow);
    EXPECT_EQ(error.source(), " | LISScreenAutoSend::MajorityQualitativeResultID");
  }
}

TEST_F(AutoSend, AFailedCheckIsToldOnceWithItsWholeTrailAndTheEventAnswersFalse) {
  start();
  const int32_t id = addResult(1, 20);
  db.execute("ALTER TABLE AdjustmentHistories RENAME TO AdjustmentHistoriesGone");
  EXPECT_FALSE(resultComplete(id, 1));
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_TRUE(recorder.errors[0].source.endsWith(
      " | LISScreenSendTagOnly::AdjustmentValid | LISScreenAutoSend::AutosendOK | LISScreenAutoSend::ProcessAutosend"
      " | LISScreenAutoSend::ISubscriber_OnPublisherEvent"))
      << recorder.errors[0].source.toStdString();
  EXPECT_EQ(sendTag(id), 0);
  QVariant wrong(42);
  EXPECT_FALSE(autosend->OnPublisherEvent(2, wrong));
  EXPECT_EQ(recorder.errors.size(), 2);
}

}  // namespace
}  // namespace hostpanel::testsupport
