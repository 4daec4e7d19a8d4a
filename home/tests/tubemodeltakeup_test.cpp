// A host started anew and where a stopped one left the tubes: the stored positions are taken up only
// by the message that continues them, in recovery mode; anything else leaves them, says why, and their
// tubes make no row. The stored form is read strictly.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "home/tubemodelrecord.h"
#include "results/reckonererror.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <functional>
#include <set>

namespace frontdesk::testing {
namespace {

// The raw text of a status message numbered `number` (modulo 256), never one of the fixture's own.
QString numbered(int number) {
  return QStringLiteral("CD%1 BEFORE AND AFTER THE STOP %2").arg(number % 256, 2, 16, QLatin1Char('0')).arg(number).toUpper();
}

// The UTC clock a test moves on, and the analyser's cycle it sets, both put back at its end.
struct AwayClock {
  AwayClock() { platform::Clock::setUtcSource([this] { return utc; }); }
  ~AwayClock() {
    HomeMain::setCycleLength(std::nullopt);
    platform::Clock::setUtcSource({});
  }
  AwayClock(const AwayClock&) = delete;
  AwayClock& operator=(const AwayClock&) = delete;
  int64_t utc = 1'800'000'000;
};

class TubeModelTakeUpTest : public HomeFixture {
 protected:
  static constexpr instrument::typeLoadTube kEmpty{255, 0, 0};
  int32_t results() { return scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(); }
  // One status message with this raw text (none: the analyser's diagnostic mode, which sends no raw text).
  void message(const std::optional<QString>& text, const QList<instrument::typeLoadTube>& entries) {
    if (text) rawMessage(*text);
    reagentVolume(0, 150);
    screen(entries);
  }
  // The first host: a sample cup and a TSH tube on the load chain, its last message numbered `last`.
  void stoppedHostLoadsATube(int last) {
    makeHome();
    startRun();
    cycle({sampleCup(7), testTube(kTSH, 11)});
    message(numbered(last), {kEmpty});
    for (const auto& tube : home->LoadChainCol())
      if (tube->TestName == QLatin1String("TSH")) m_stoppedSample = tube->SampleID;
  }
  // The first host: a sample cup and a TSH tube carried into the incubator (its result row made);
  // answers the tube.
  std::shared_ptr<DisplayTube> stoppedHostLoadsATubeIntoTheIncubator() {
    makeHome();
    startRun();
    cycle({sampleCup(7), testTube(kTSH, 11)});
    for (int i = 0; i < 4; ++i) cycle({kEmpty});
    cycle({kEmpty, kEmpty});
    return home->IncubatorCol().at(1);
  }
  // The stopped host's tube.
  bool tubeOnTheLoadChain() const {
    for (const auto& tube : home->LoadChainCol())
      if (tube->TestName == QLatin1String("TSH") && tube->SampleID != 0 && tube->SampleID == m_stoppedSample) return true;
    return false;
  }
  int32_t m_stoppedSample = 0;
  bool tubeOnTheLoadChainOf(int32_t sampleId) const {
    return std::any_of(home->LoadChainCol().begin(), home->LoadChainCol().end(),
                       [&](const auto& tube) { return tube->SampleID == sampleId; });
  }
  // Carries whatever stands on the load chain into the incubator.
  void carryOn() {
    for (int i = 0; i < 8; ++i) cycle({kEmpty});
  }
  std::vector<platform::ErrorEventData> notTakenUp() const { return errors.errors(FrontdeskError::TubeModelNotTakenUp); }
};

TEST_F(TubeModelTakeUpTest, OnlyTheMessageThatContinuesTheStoppedHostsTubesTakesThemUpAndALeftTubeMakesNoRow) {
  // The first message loads the cup of the sample after the stopped host's last one (number 4), which
  // the positions explain: it settles them.
  const QList<instrument::typeLoadTube> nextCup{sampleCup(8, 5)};
  const struct Case {
    const char* name;
    int last;  // the stopped host's last message number
    std::function<std::optional<QString>(int last)> first;
    bool recovery = true;
    globals::enumInstrumentMode mode = globals::STANDARD_MODE;
    const char* corruption = nullptr;  // SQL run on the stored positions before the start
    bool takenUp = false;
    const char* why = "";  // in the event of positions not taken up; nullptr: no event at all
  } cases[] = {
      {"the same message again", 40, [](int last) { return numbered(last); }, true, {}, nullptr, true},
      {"the next number", 40, [](int last) { return numbered(last + 1); }, true, {}, nullptr, true},
      {"0 after 255", 255, [](int) { return numbered(256); }, true, {}, nullptr, true},
      {"a message missed", 40, [](int last) { return numbered(last + 2); }, true, {}, nullptr, false,
       "the analyser's first message is number 42, the positions follow number 40"},
      {"the numbering began again", 255, [](int) { return numbered(1); }, true, {}, nullptr, false,
       "the analyser's first message is number 1, the positions follow number 255"},
      {"the same number, another message", 40, [](int) { return QStringLiteral("CD28 another"); }, true, {}, nullptr,
       false, "the analyser's first message is number 40, the positions follow number 40"},
      {"a number that is no number", 40, [](int) { return QStringLiteral("CDx9 status"); }, true, {}, nullptr, false,
       "a message's number cannot be read"},
      {"diagnostic mode", 40, [](int) { return std::nullopt; }, true, {}, nullptr, false, "diagnostic mode"},
      {"another mode", 40, [](int last) { return numbered(last + 1); }, true, globals::LONG_CYCLE_MODE, nullptr,
       false, "the analyser ran in mode 0 then, the host runs in mode 2 now"},
      {"no sample in process", 40, [](int last) { return numbered(last + 1); }, false, {}, nullptr, false, nullptr},
      {"positions cut short", 40, [](int last) { return numbered(last + 1); }, true, {},
       "UPDATE StoredTubeModel SET STM_Model = substr(STM_Model, 1, 300)", false, "its text is no JSON"},
      {"positions of a later form", 40, [](int last) { return numbered(last + 1); }, true, {},
       "UPDATE StoredTubeModel SET STM_Model = replace(STM_Model, '\"version\":2', '\"version\":3')", false,
       "it was written in form 3, this host reads forms 1 to 2"},
      {"positions of the earlier form", 40, [](int last) { return numbered(last + 1); }, true, {},
       "UPDATE StoredTubeModel SET STM_Model = replace(STM_Model, '\"version\":2', '\"version\":1')", true, nullptr},
      {"a position too few", 40, [](int last) { return numbered(last + 1); }, true, {},
       "UPDATE StoredTubeModel SET STM_Model = replace(STM_Model, '\"loadChain\":[null,', '\"loadChain\":[')", false,
       "loadChain has 18 positions, not 19"},
      {"its sample removed since", 40, [](int last) { return numbered(last + 1); }, true, {},
       "DELETE FROM Samples WHERE Sam_ID = (SELECT MAX(Sam_ID) FROM Samples)", false, "that a tube stands for is no longer stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    stoppedHostLoadsATube(c.last);
    if (c.corruption) {
      ASSERT_EQ(db.execute(QString::fromLatin1(c.corruption)), 1);
    }
    errors.clear();

    makeHome(c.mode);
    home->RecoveryModeON(c.recovery);
    carousel(demoCarousel());
    message(c.first(c.last), nextCup);
    // Counted after the first message: a numbering begun again closes the stopped run's rows never measured.
    const int resultsBefore = results();
    EXPECT_EQ(tubeOnTheLoadChain(), c.takenUp);
    EXPECT_EQ(errors.hasError(FrontdeskError::TubeModelTakenUp), c.takenUp) << errors.errorLines().join('\n').toStdString();
    if (c.why) {
      ASSERT_EQ(notTakenUp().size(), c.takenUp ? 0u : 1u) << errors.errorLines().join('\n').toStdString();
      if (!c.takenUp) {
        EXPECT_TRUE(notTakenUp().front().AdditionalString.contains(QLatin1String(c.why)))
            << notTakenUp().front().AdditionalString.toStdString();
      }
    } else {
      EXPECT_TRUE(notTakenUp().empty());
    }
    // Only a tube taken up makes its result row on entering the incubator; a left one makes none.
    carryOn();
    EXPECT_EQ(results(), resultsBefore + (c.takenUp ? 1 : 0));
  }
}

TEST_F(TubeModelTakeUpTest, TheNextNumberTakesThePositionsUpOnlyWhenWhatItReportsFitsThem) {
  // The stopped host: sample 4 in cup 7 with a TSH tube on the load chain; its last message numbered
  // `last`. What the new host's messages report, and whether the positions end up taken.
  const struct Case {
    const char* name;
    int last;
    int first;  // the new host's first message number
    std::function<void()> before;                       // run on the stopped host's data before the start
    QList<QList<instrument::typeLoadTube>> messages;   // the new host's messages' load-chain entries
    int16_t lumControl = 0;                            // of its first message
    bool takenUp = false;
    const char* why = nullptr;  // in the event of positions not taken up
    bool newRun = false;        // the stopped run's samples in process are closed
  } cases[] = {
      {"stored 0, then a new run at 1", 256, 1, {}, {{sampleCup(7, 1), testTube(kTSH, 11)}}, 0, false,
       "it loads sample number 1, the positions' last sample is number 4", true},
      {"a restored database whose number matches", 40, 41,
       [this] {
         // The positions as they were; the run went on 17 messages (the tube into the incubator); then
         // the database was copied back from before.
         const QVariant model = scalar(QStringLiteral("SELECT STM_Model FROM StoredTubeModel"));
         for (int i = 0; i < 17; ++i) cycle({kEmpty});
         execute(QStringLiteral("UPDATE StoredTubeModel SET STM_Model = ?, STM_Message = ?"), {model, numbered(40)});
       },
       {{}}, 255, false, "it carries a tube into the luminometer where the positions hold none"},
      {"the next number whose load chain does not continue", 40, 41, {}, {{sampleCup(9, 9)}}, 0, false,
       "it loads sample number 9, the positions' last sample is number 4"},
      {"the same text", 40, 40, {}, {{kEmpty}}, 0, true},
      {"a true continuation", 40, 41, {}, {{sampleCup(8, 5), testTube(kTSH, 11)}}, 0, true},
      {"a true continuation, first reporting nothing", 40, 41, {}, {{}, {}, {sampleCup(8, 5)}}, 0, true},
      {"a new run whose first message reports nothing", 40, 41, {}, {{}, {sampleCup(7, 1)}}, 0, false,
       "it loads sample number 1, the positions' last sample is number 4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    stoppedHostLoadsATube(c.last);
    if (c.before) c.before();
    const int lastResultBefore = scalar(QStringLiteral("SELECT COALESCE(MAX(Res_ID), 0) FROM Results")).toInt();
    errors.clear();
    // A new run that loads cup 7 with a tube plays the stopped sample's cup again: its tube is that
    // sample's again.
    const bool playedAgain = c.newRun && c.messages.back().size() > 1;

    makeHome();
    home->RecoveryModeON(true);
    carousel(demoCarousel());
    for (int i = 0; i < c.messages.size(); ++i) {
      rawMessage(numbered(c.first + i));
      reagentVolume(0, 150);
      screen(c.messages[i], i == 0 ? c.lumControl : int16_t{0});
      // Until a message reports something the positions must explain, nothing is said.
      if (i + 1 < c.messages.size()) {
        EXPECT_FALSE(errors.hasError(FrontdeskError::TubeModelTakenUp));
        EXPECT_FALSE(errors.hasError(FrontdeskError::TubeModelNotTakenUp));
      }
    }
    EXPECT_EQ(tubeOnTheLoadChain(), c.takenUp || playedAgain);
    EXPECT_EQ(errors.errors(FrontdeskError::TubeModelTakenUp).size(), c.takenUp ? 1u : 0u)
        << errors.errorLines().join('\n').toStdString();
    ASSERT_EQ(notTakenUp().size(), c.takenUp ? 0u : 1u) << errors.errorLines().join('\n').toStdString();
    if (!c.takenUp) {
      EXPECT_TRUE(notTakenUp().front().AdditionalString.contains(QLatin1String(c.why)))
          << notTakenUp().front().AdditionalString.toStdString();
    }
    // A new run's sample number is taken as it comes, never corrected onto the stopped run's.
    EXPECT_FALSE(errors.hasError(FrontdeskError::SequenceCorrected));
    // The stopped run's samples are closed only where the first sample of a run was loaded after its
    // later ones: nothing else proves that the analyser began a new run.
    EXPECT_EQ(errors.hasError(FrontdeskError::SampleOfStoppedRunClosed), c.newRun)
        << errors.errorLines().join('\n').toStdString();
    // Its tests never measured, the stopped run's sample waited again for its cup, which the new run
    // loaded (cup 7, sample number 1): in process again, under the new run's number.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status * 1000 + Sam_SeqNum FROM Samples WHERE Sam_ID = ?"), {m_stoppedSample}).toInt(),
              globals::STATUS_IN_PROCESS * 1000 + (c.newRun ? 1 : 4));
    // Only a tube taken up, or loaded by the new run, makes its result row on entering the incubator; a
    // left one makes none.
    carryOn();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID > ?"), {lastResultBefore}).toInt(),
              (c.takenUp ? 1 : 0) + (c.messages.back().size() > 1 ? 1 : 0));
  }
}

// A new run proved ends the stopped run for each sample in process: one none of whose tests was measured
// waits again for its cup (the lab's tray played again is measured under its name), one measured in part
// is closed, its results never measured kept as interrupted.
TEST_F(TubeModelTakeUpTest, ANumberingBegunAgainPutsTheUnmeasuredSamplesBackAndClosesThoseMeasuredInPart) {
  // The stopped run: sample 4 in cup 7 with a TSH tube in the incubator (its result row made, never
  // measured), a second sample loaded (cup 8, no tube yet) whose result measured and held for its
  // adjustment stays, and a third loaded with no result row at all (cup 9).
  const auto tube = stoppedHostLoadsATubeIntoTheIncubator();
  const int32_t stoppedSample = tube->SampleID;
  cycle({sampleCup(8, 5)});
  const int32_t loadedOnly = scalar(QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_CupNum = 8")).toInt();
  ASSERT_NE(loadedOnly, 0);
  cycle({sampleCup(9, 6)});
  const int32_t noResult = scalar(QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_CupNum = 9")).toInt();
  ASSERT_NE(noResult, 0);
  ASSERT_EQ(execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status) VALUES (?, 1, ?)"),
                    {loadedOnly, static_cast<int>(globals::STATUS_HELD)}),
            1);
  const int finishedBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")).toInt();
  ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ? AND Res_Status < 20"), {tube->ResultID})
                .toInt(),
            1);
  message(numbered(40), {kEmpty});
  errors.clear();

  // Each start stores the positions it follows from its first message on.
  const struct {
    const char* name;
    int first;          // its number
    bool messagesLost;  // the proxy gave up the number after the stored one: the analyser no longer held it
  } starts[] = {
      {"a number after the stored one (40)", 45, false},
      {"a lower number (1 after 45): proves nothing alone", 1, false},
      {"0 after 1, the analyser no longer holding 2", 256, true},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    const bool newRun = start.messagesLost;
    command->messagesLost = start.messagesLost;
    makeHome();
    home->RecoveryModeON(true);
    carousel(demoCarousel());
    message(numbered(start.first), {kEmpty});
    ASSERT_EQ(notTakenUp().size(), 1u);
    const auto closed = errors.errors(FrontdeskError::SampleOfStoppedRunClosed);
    if (!newRun) {
      // Not proved a new run (a host away while messages went unanswered): left and said, nothing closed.
      EXPECT_TRUE(closed.empty());
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = 1")).toInt(), 3);
      errors.clear();
      continue;
    }
    // Each sample in process said once, in order: the two never measured wait again for their cups, the
    // one whose result was measured and held is closed; the held result kept as it was.
    ASSERT_EQ(closed.size(), 3u) << errors.errorLines().join('\n').toStdString();
    EXPECT_TRUE(closed[0].AdditionalString.startsWith(QStringLiteral("cup 7, sample %1").arg(stoppedSample)))
        << closed[0].AdditionalString.toStdString();
    EXPECT_TRUE(closed[0].AdditionalString.contains(QLatin1String("before any of its tests was measured; it waits again for its cup")))
        << closed[0].AdditionalString.toStdString();
    EXPECT_TRUE(closed[1].AdditionalString.contains(QLatin1String("0 results never measured closed as interrupted")))
        << closed[1].AdditionalString.toStdString();
    EXPECT_TRUE(closed[2].AdditionalString.contains(QLatin1String("it waits again for its cup")))
        << closed[2].AdditionalString.toStdString();
    // Those waiting again are pending as the worklist had them, with no sample number and no result row;
    // nothing of theirs is printed or owed.
    for (const int32_t waiting : {stoppedSample, noResult}) {
      EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status * 1000 + Sam_SeqNum FROM Samples WHERE Sam_ID = ?"), {waiting}).toInt(),
                globals::STATUS_PENDING);
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_SamplesID = ?"), {waiting}).toInt(), 0);
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?"), {waiting}).toInt(), 0);
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {waiting}).toInt(), 0);
    }
    // The closed one is owed its report, printed at once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {loadedOnly}).toInt(), globals::STATUS_FINISHED);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {loadedOnly}).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 3")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")).toInt(), finishedBefore);
    // The new run's cup 7 is the sample that waited for it: loaded under its own row, numbered anew.
    cycle({sampleCup(7, 4), testTube(kTSH, 11)});
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_CupNum = 7 AND Sam_SeqNum = 4 AND Sam_Status = 1"))
                  .toInt(),
              stoppedSample);
  }
  command->messagesLost = false;
}

// The closed samples' reports are owed from the closure on: they are handed to the print thread at once,
// in order, and come during the new run (each logged as printed late), not at the host's next start.
TEST_F(TubeModelTakeUpTest, TheClosedRunsReportsArePrintedDuringTheNewRunInOrderAndOnce) {
  execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_ReportFormat = 1"));
  for (const bool offThread : {false, true}) {
    SCOPED_TRACE(offThread ? "prints on a thread of their own" : "prints inline");
    execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    // Another day: no run before it was interrupted, whose cups its tray would play again.
    execute(QStringLiteral("DELETE FROM RunCups"));
    execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20"));
    execute(QStringLiteral("INSERT INTO SampleAutoPrints (SAP_SamplesID) SELECT SAPD_SamplesID FROM SampleAutoPrintsDue"));
    // The stopped run: a sample with a tube in the incubator whose result was measured and held for
    // its adjustment, and a second one loaded after it whose result is held too: both are closed.
    const int32_t first = stoppedHostLoadsATubeIntoTheIncubator()->SampleID;
    ASSERT_EQ(execute(QStringLiteral("UPDATE Results SET Res_Status = ? WHERE Res_SamplesID = ?"),
                      {static_cast<int>(globals::STATUS_HELD), first}),
              1);
    cycle({sampleCup(8, 5)});
    const int32_t second = scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples WHERE Sam_CupNum = 8")).toInt();
    ASSERT_GT(second, first);
    ASSERT_EQ(execute(QStringLiteral("INSERT INTO Results (Res_SamplesID, Res_KitsID, Res_Status) VALUES (?, 1, ?)"),
                      {second, static_cast<int>(globals::STATUS_HELD)}),
              1);
    message(numbered(40), {kEmpty});

    makeHome(globals::STANDARD_MODE, offThread);
    home->RecoveryModeON(true);
    carousel(demoCarousel());
    // The start owes nothing: the stopped run's samples are still in process.
    EXPECT_EQ(home->PrintMissedReports(), 0);
    reports->calls.clear();
    errors.clear();
    // 0 after 40, the analyser no longer holding 41: a new run, which closes the stopped one.
    command->messagesLost = true;
    message(numbered(256), {kEmpty});
    command->messagesLost = false;
    ASSERT_EQ(errors.errors(FrontdeskError::SampleOfStoppedRunClosed).size(), 2u) << errors.errorLines().join('\n').toStdString();
    const auto printed = [&](int32_t id) {
      return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {id}).toInt();
    };
    // The print thread's outcomes are taken up at the cycles of the new run, which go on meanwhile.
    const QDeadlineTimer ceiling(std::chrono::minutes(2));
    for (int i = 0; (printed(first) == 0 || printed(second) == 0 ||
                     errors.errors(FrontdeskError::InterruptedSampleReportPrinted).size() < 2) &&
                    !ceiling.hasExpired();
         ++i) {
      message(numbered(257 + i), {kEmpty});
      if (offThread) QThread::msleep(20);
    }
    const QStringList expected{QStringLiteral("print 4 %1").arg(first), QStringLiteral("print 4 %1").arg(second)};
    QStringList prints;
    for (const QString& call : reports->calls)
      if (call.startsWith(QLatin1String("print "))) prints << call;
    EXPECT_EQ(prints, expected);
    EXPECT_EQ(printed(first), 1);
    EXPECT_EQ(printed(second), 1);
    // Each said as a report of a sample the new run closed: the host ran throughout, no stop left it.
    EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty());
    const auto late = errors.errors(FrontdeskError::InterruptedSampleReportPrinted);
    ASSERT_EQ(late.size(), 2u);
    EXPECT_TRUE(late[0].AdditionalString.startsWith(QStringLiteral("sample %1,").arg(first))) << late[0].AdditionalString.toStdString();
    EXPECT_TRUE(late[1].AdditionalString.startsWith(QStringLiteral("sample %1,").arg(second))) << late[1].AdditionalString.toStdString();
    EXPECT_TRUE(late[0].AdditionalString.contains(QLatin1String("the analyser began a new run while the sample was in process")))
        << late[0].AdditionalString.toStdString();

    // The next start owes nothing.
    makeHome();
    reports->calls.clear();
    EXPECT_EQ(home->PrintMissedReports(), 0);
    EXPECT_EQ(reports->calls, QStringList());
  }
}

// A closed sample finished with its free and total PSA measured before the stop: its ratio row is made
// at the close, once, and the closed samples go to the LIS side (screen event 15) at the close too. (Its
// TSH measured in part, one replicate of two, the sample is closed rather than waiting again.)
TEST_F(TubeModelTakeUpTest, TheClosedRunsSamplesHaveTheirRatioAtTheCloseAndGoToTheLisSideThen) {
  const auto tube = stoppedHostLoadsATubeIntoTheIncubator();
  const int32_t sample = tube->SampleID;
  ASSERT_EQ(scalar(QStringLiteral("SELECT Sam_Type FROM Samples WHERE Sam_ID = ?"), {sample}).toInt(), globals::SAMPLE_PATIENT);
  db.addResult(sample, scalar(QStringLiteral("SELECT Res_KitsID FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(),
               globals::STATUS_FINISHED);
  QList<int32_t> pair;
  for (const auto& [kit, dose] : {std::pair{4, 0.8}, std::pair{3, 4.0}}) {
    pair << db.addResult(sample, kit, globals::STATUS_FINISHED);
    execute(QStringLiteral("UPDATE Results SET Res_CalcAnswer = ?, Res_TotalDilution = 1, Res_TimeAnalyzed = ? WHERE Res_ID = ?"),
            {dose, pair.size(), pair.last()});
  }
  message(numbered(40), {kEmpty});

  makeHome();
  home->RecoveryModeON(true);
  carousel(demoCarousel());
  screens.clear();
  errors.clear();
  // 0 after 40, the analyser no longer holding 41: a new run, which closes the stopped one.
  command->messagesLost = true;
  message(numbered(256), {kEmpty});
  command->messagesLost = false;
  ASSERT_EQ(errors.errors(FrontdeskError::SampleOfStoppedRunClosed).size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT RR_Test1ResID || '/' || RR_Test2ResID FROM RatioResults WHERE RR_SampleID = ?"), {sample})
                .toString(),
            QStringLiteral("%1/%2").arg(pair[0]).arg(pair[1]));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleStepsDue")).toInt(), 0);
  std::vector<QList<int32_t>> closed;
  for (const auto& heard : screens.heard)
    if (heard.id == HomeMain::StoppedRunClosed) closed.push_back(heard.data.value<QList<int32_t>>());
  EXPECT_EQ(closed, std::vector<QList<int32_t>>{QList<int32_t>{sample}});

  // The next start does nothing again.
  makeHome();
  EXPECT_EQ(home->DoOwedSampleSteps(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults")).toInt(), 1);
}

// No time away decides: a first message whose number lies below the stored one leaves the positions and
// closes nothing, however soon or late after the stop it came and however the clocks moved meanwhile. The
// proxy asked the analyser for the messages after the stored one; only its answer (it no longer held
// them) or the new run's first cup proves a new run.
TEST_F(TubeModelTakeUpTest, NoTimeAwayProvesANewRunAtTheFirstMessage) {
  AwayClock clock;
  const struct Case {
    const char* name;
    int last, first;             // message numbers (modulo 256)
    double seconds;              // between the stop's last message and the start
    std::optional<int> cycleMs;  // the analyser's shortened cycle
  } cases[] = {
      {"0 after 254, 12 s at 0.2 s a cycle", 254, 256, 12, 200},
      {"1 after 40, 10 s at 30 s a cycle", 40, 257, 10, {}},
      {"1 after 3, a power cycle of 20 s", 3, 257, 20, {}},
      {"1 after 40, three hours at 30 s a cycle", 40, 257, 3 * 3600, {}},
      {"1 after 40, the clock set back an hour", 40, 257, -3600, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomeMain::setCycleLength(c.cycleMs ? std::optional(std::chrono::milliseconds(*c.cycleMs)) : std::nullopt);
    db.execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    stoppedHostLoadsATube(c.last);
    errors.clear();
    advanceSeconds(c.seconds);
    clock.utc += static_cast<int64_t>(c.seconds);

    makeHome();
    home->RecoveryModeON(true);
    EXPECT_EQ(home->StoppedRunMessageNumber(), std::optional<int>(c.last % 256));
    carousel(demoCarousel());
    message(numbered(c.first), {kEmpty});
    EXPECT_FALSE(tubeOnTheLoadChain());
    ASSERT_EQ(notTakenUp().size(), 1u) << errors.errorLines().join('\n').toStdString();
    EXPECT_FALSE(errors.hasError(FrontdeskError::SampleOfStoppedRunClosed)) << errors.errorLines().join('\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {m_stoppedSample}).toInt(),
              globals::STATUS_IN_PROCESS);
  }
}

// Whenever a status number of the run is stored, the proxy is handed it, with or without samples in
// process and however long ago it came: the analyser is asked for the messages after it.
TEST_F(TubeModelTakeUpTest, TheStoredNumberIsHandedOnHoweverLongAgoItCame) {
  AwayClock clock;
  for (const bool recovery : {true, false}) {
    for (const int64_t away : {0, 60, 3 * 3600, 30 * 86400}) {
      SCOPED_TRACE(QStringLiteral("recovery %1, %2 s away").arg(recovery).arg(away).toStdString());
      db.execute(QStringLiteral("DELETE FROM StoredTubeModel"));
      db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
      stoppedHostLoadsATube(77);
      clock.utc += away;
      makeHome();
      home->RecoveryModeON(recovery);
      EXPECT_EQ(home->StoppedRunMessageNumber(), std::optional<int>(77));
    }
  }
}

// Until the analyser reports its carousel to the new host, the stopped host's carousel stands in, only
// for the message that follows the stored one (the analyser still held what came after it): never across
// a number gap, and never when the analyser no longer held the messages after it (a new run, whose
// carousel may hold other reagents, which would be placed wrongly).
TEST_F(TubeModelTakeUpTest, TheStoppedHostsCarouselStandsInOnlyForTheMessageThatFollowsItsOwn) {
  const struct Case {
    const char* name;
    bool recovery;
    int first;          // the first message's number
    bool messagesLost;  // the proxy gave up a number after the stored one
    bool used;
  } cases[] = {
      {"the next number", false, 41, false, true},
      {"the same message again", false, 40, false, true},
      {"a number gap", false, 42, false, false},
      {"a lower number", false, 1, false, false},
      {"the next number, the messages after the stored one lost", false, 41, true, false},
      {"in recovery, the next number", true, 41, false, true},
      {"in recovery, a number gap", true, 42, false, false},
      {"in recovery, the messages after the stored one lost", true, 41, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    command->messagesLost = false;
    stoppedHostLoadsATube(40);
    ASSERT_FALSE(home->ReagentInformation().empty());

    command->messagesLost = c.messagesLost;
    makeHome();
    home->RecoveryModeON(c.recovery);
    ASSERT_TRUE(home->ReagentInformation().empty());
    message(numbered(c.first), {kEmpty});
    EXPECT_EQ(!home->ReagentInformation().empty(), c.used);
    if (c.used) {
      EXPECT_EQ(home->ReagentInformation().at(0)->TestName, QStringLiteral("TSH"));
    }
  }
  command->messagesLost = false;
}

// The stopped host loaded sample 4 (cup 7); the analyser's first message to the new host is followed
// by one that loads a new run's first cup (cup 9). Numbered 1, it closes the stopped run whether the
// positions were left, taken up or dropped, and the new run's sample is taken as it comes.
TEST_F(TubeModelTakeUpTest, ANewRunsFirstCupClosesTheStoppedRunHoweverItsPositionsWereJudged) {
  AwayClock clock;
  const QString another1 = QStringLiteral("CD01 ANOTHER RUN");
  const struct Case {
    const char* name;
    int last;                     // the stopped host's last message number (modulo 256)
    QString first;                // the new host's first message
    double seconds;               // between the two
    int cycleMs;
    int16_t stoppedSequence = 4;  // the stopped run's last sample
    const char* corruption = nullptr;  // SQL run on the stored positions before the start
    int16_t cupSequence = 1;      // the sample number of the cup the second message loads
    bool close = true;
  } cases[] = {
      {"left: 40, then 1 after 28 s at 0.2 s a cycle", 40, numbered(1), 28, 200},
      {"left: 254, then 1 after 7 s at 2 s a cycle", 254, numbered(1), 7, 2000},
      {"left: 01, then another run's 01", 257, another1, 3, 30000},
      {"left: unreadable positions, the run's sample found in process", 40, numbered(1), 28, 200, 4,
       "UPDATE StoredTubeModel SET STM_Model = substr(STM_Model, 1, 300)"},
      {"taken up: the same message", 40, numbered(40), 3, 30000},
      {"on trial, then dropped at the new run's cup", 40, numbered(41), 3, 30000},
      {"left: the stopped run's next sample", 40, numbered(1), 28, 200, 4, nullptr, 5, false},
      {"left: the stopped run loaded sample 1 only", 40, numbered(1), 28, 200, 1, nullptr, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomeMain::setCycleLength(std::chrono::milliseconds(c.cycleMs));
    db.execute(QStringLiteral("DELETE FROM StoredTubeModel"));
    db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    // Another day: no run before it was interrupted, whose cups its tray would play again.
    db.execute(QStringLiteral("DELETE FROM RunCups"));
    db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20"));
    makeHome();
    startRun();
    cycle({sampleCup(7, c.stoppedSequence), testTube(kTSH, 11)});
    message(numbered(c.last), {kEmpty});
    const int32_t stoppedSample =
        scalar(QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_Status = 1 AND Sam_CupNum = 7")).toInt();
    ASSERT_NE(stoppedSample, 0);
    if (c.corruption) {
      ASSERT_EQ(db.execute(QString::fromLatin1(c.corruption)), 1);
    }
    errors.clear();
    clock.utc += static_cast<int64_t>(c.seconds);

    makeHome();
    home->RecoveryModeON(true);
    carousel(demoCarousel());
    message(c.first, {kEmpty});
    // Nothing is proved by the first message.
    EXPECT_FALSE(errors.hasError(FrontdeskError::SampleOfStoppedRunClosed)) << errors.errorLines().join('\n').toStdString();
    const int nextNumber = (StoppedRun::messageNumber(c.first).value_or(0) + 1) % 256;
    message(numbered(nextNumber), {sampleCup(9, c.cupSequence), testTube(kTSH, 11)});

    EXPECT_EQ(errors.errors(FrontdeskError::SampleOfStoppedRunClosed).size(), c.close ? 1u : 0u)
        << errors.errorLines().join('\n').toStdString();
    // Its tube never measured, a closed sample waits again for its cup.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {stoppedSample}).toInt(),
              c.close ? globals::STATUS_PENDING : globals::STATUS_IN_PROCESS);
    // The stopped run's tube is followed no more once closed; the cup is loaded as reported.
    EXPECT_FALSE(c.close && tubeOnTheLoadChainOf(stoppedSample));
    EXPECT_FALSE(errors.hasError(FrontdeskError::SequenceCorrected)) << errors.errorLines().join('\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_CupNum = 9 AND Sam_SeqNum = ? AND "
                                    "Sam_Status = 1"),
                     {c.cupSequence})
                  .toInt(),
              1);
    // A later cup of sample 1 is no first cup: nothing more is closed.
    message(numbered(nextNumber + 1), {sampleCup(11, 1)});
    EXPECT_EQ(errors.errors(FrontdeskError::SampleOfStoppedRunClosed).size(), c.close ? 1u : 0u);
  }
}

TEST_F(TubeModelTakeUpTest, PositionsThatCannotBeReadLeaveTheMessageUnacknowledgedUntilTheyCanBe) {
  // The stored positions themselves, or the row of a tube they stand for, cannot be read.
  for (const char* table : {"StoredTubeModel", "Samples"}) {
    SCOPED_TRACE(table);
    db.execute(QStringLiteral("DELETE FROM StoredStatusRecords"));
    stoppedHostLoadsATube(40);
    makeHome();
    home->RecoveryModeON(true);
    carousel(demoCarousel());
    errors.clear();
    db.execute(QStringLiteral("ALTER TABLE %1 RENAME TO Away").arg(QLatin1String(table)));
    rawMessage(numbered(41));
    EXPECT_FALSE(publish(instrument::ReagentVolume, QVariant::fromValue(instrument::typeReagentVolume{})));
    EXPECT_FALSE(publish(instrument::ScreenInfo, QVariant::fromValue(instrument::typeScreenData{})));
    EXPECT_FALSE(tubeOnTheLoadChain());
    EXPECT_FALSE(errors.hasError(FrontdeskError::TubeModelNotTakenUp));
    // The analyser sends the message again; now they are read and taken up.
    db.execute(QStringLiteral("ALTER TABLE Away RENAME TO %1").arg(QLatin1String(table)));
    message(numbered(41), {sampleCup(8, 5)});
    EXPECT_TRUE(tubeOnTheLoadChain());
    EXPECT_TRUE(errors.hasError(FrontdeskError::TubeModelTakenUp)) << errors.errorLines().join('\n').toStdString();
  }
}

TEST_F(TubeModelTakeUpTest, ATemperatureMarkOfTheStoppedHostsLastMessageIsTakenUpWithItsTube) {
  const int32_t resultId = stoppedHostLoadsATubeIntoTheIncubator()->ResultID;
  ASSERT_NE(resultId, 0);
  // The incubator too cold in the last message before the stop: its tubes are marked.
  temperatures(1200, 1090);
  ASSERT_EQ(home->IncubatorCol().at(1)->TempStatus, 3);

  makeHome();
  home->RecoveryModeON(true);
  carousel(demoCarousel());
  cycle({});
  const auto& incubator = home->IncubatorCol();
  const auto tube = std::find_if(incubator.begin(), incubator.end(), [&](const auto& t) { return t->ResultID == resultId; });
  ASSERT_NE(tube, incubator.end());
  EXPECT_EQ((*tube)->TempStatus, 3);
}

TEST_F(TubeModelTakeUpTest, PositionsWhoseTubesResultACleanUpRemovedAreLeft) {
  const auto loaded = stoppedHostLoadsATubeIntoTheIncubator();
  const int32_t resultId = loaded->ResultID;
  const int32_t sampleId = loaded->SampleID;
  ASSERT_NE(resultId, 0);
  // The clean-up of results in progress removes a result never measured.
  ASSERT_EQ(execute(QStringLiteral("DELETE FROM Results WHERE Res_ID = ?"), {resultId}), 1);

  makeHome();
  home->RecoveryModeON(true);
  carousel(demoCarousel());
  cycle({});
  EXPECT_FALSE(errors.hasError(FrontdeskError::TubeModelTakenUp));
  ASSERT_EQ(notTakenUp().size(), 1u);
  EXPECT_TRUE(notTakenUp().front().AdditionalString.contains(
      QStringLiteral("result %1 of sample %2 that a tube stands for is no longer stored").arg(resultId).arg(sampleId)))
      << notTakenUp().front().AdditionalString.toStdString();
  for (const auto& tube : home->IncubatorCol()) EXPECT_NE(tube->ResultID, resultId);
}

// The message handler gave up a number after the stopped host's last message: the analyser no longer
// held it, which only a power cycle does. The stopped run is closed at the first message, however long
// after the stop it came, and a measurement of the new run whose cup load the host never saw goes on no
// row of the stopped run's: it is kept in the event log with its sample number and counts.
TEST_F(TubeModelTakeUpTest, AMessageTheAnalyserNoLongerHoldsClosesTheStoppedRunAndItsRowsTakeNoLaterMeasurement) {
  AwayClock clock;
  const auto tube = stoppedHostLoadsATubeIntoTheIncubator();
  message(numbered(254), {kEmpty});
  errors.clear();
  // Ten minutes later at 30 s a cycle: the numbers alone prove nothing.
  clock.utc += 600;

  command->messagesLost = true;
  makeHome();
  home->RecoveryModeON(true);
  carousel(demoCarousel());
  message(numbered(3), {kEmpty});
  ASSERT_EQ(notTakenUp().size(), 1u);
  EXPECT_TRUE(notTakenUp().front().AdditionalString.contains(QLatin1String("no longer holds the messages after them")))
      << notTakenUp().front().AdditionalString.toStdString();
  EXPECT_EQ(errors.errors(FrontdeskError::SampleOfStoppedRunClosed).size(), 1u) << errors.errorLines().join('\n').toStdString();
  // Its tube never measured, the sample waits again for its cup, its result row gone with the run.
  EXPECT_EQ(scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {tube->SampleID}).toInt(),
            globals::STATUS_PENDING);

  // The new run's sample 4 in cup 7, the stopped one's numbers, measured.
  errors.clear();
  result(7, 4, kTSH, 11, 21, 20000);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ?"), {tube->ResultID}).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")).toInt(), 0);
  EXPECT_FALSE(errors.hasError(FrontdeskError::ResultWithoutTube)) << errors.errorLines().join('\n').toStdString();
  const auto kept = errors.errors(reckoner::ReckonerError::AssayOrSampleNotFound);
  ASSERT_EQ(kept.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_TRUE(kept.front().AdditionalString.contains(QLatin1String("cup 7, sequence 4")))
      << kept.front().AdditionalString.toStdString();
  EXPECT_TRUE(kept.front().AdditionalString.contains(QLatin1String("counts 20019 20020 20021")))
      << kept.front().AdditionalString.toStdString();
}

TEST(TubeModelRecord, WritesEveryPositionAndReadsItBackAndNothingElse) {
  TubeModelState state;
  for (int i = 0; i < 19; ++i) state.loadChain.push_back({nullptr, DisplayTube{}});
  for (int i = 0; i < 60; ++i) state.incubator.push_back({nullptr, DisplayTube{}});
  for (int i = 0; i < 27; ++i) state.luminometer.push_back({nullptr, DisplayTube{}});
  DisplayTube& tube = state.incubator[7].held;
  tube = {false, 12, 103, 2, 40, 3, 522, QStringLiteral("TSH \"ü\""), 255, 11, 21, 2401, 2, QStringLiteral("ACC-1"),
          QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Thyroid Control"), 1, 4, 2};
  state.loadChain[3].held = {true, 0, 0, 0, 40, 0, 522, QString(), 14, 0, 0, 0, 2, QString(), QString(), QString(),
                             QString(), 1, 0, 0};
  state.currentSample = {40, globals::SAMPLE_CONTROL, QStringLiteral("ACC-1"), globals::STATUS_IN_PROCESS, 5};
  state.currentSampleCup = 522;
  state.lastSampleSeq = 130;
  state.lastSampleSeqHi = 2;
  state.currentSampleId = 40;
  state.previousSampleId = 39;
  state.adjustmentInProgress = true;
  state.loadChainEmpty = true;
  instrument::typeReagentCarousel carousel;
  for (int i = 0; i < instrument::kCarouselPositions; ++i) {
    carousel.nReagentControl[i] = static_cast<int16_t>(i);
    carousel.nReagentNumber[i] = static_cast<int16_t>(255 - i);
    carousel.nReagentLot[i] = static_cast<int16_t>(20 + i);
  }
  state.carousel = carousel;
  state.reagentPosition = 3;
  tube.TestID = 3;
  tube.ReagentPosition = 2;
  // Two results waiting for their kits, one with its reading kept.
  state.kitWaits.add(KitWait{12, 40, globals::SAMPLE_CONTROL, 3, 11, 2, 522, 1, std::nullopt});
  state.kitWaits.add(KitWait{13, 41, globals::SAMPLE_PATIENT, 3, 11, 2, 523, 2,
                             reckoner::HeldReading{3, 21, 44350, 612, 17, 6, 0, 103, 46372.5}});

  const QString text = TubeModelRecord::write(state, globals::LONG_CYCLE_MODE);
  const TubeModelRecord::Read read = TubeModelRecord::read(text, globals::LONG_CYCLE_MODE, 19, 60, 27);
  ASSERT_TRUE(read.state) << read.problem.toStdString();
  EXPECT_EQ(read.state->incubator[7].held, tube);
  EXPECT_EQ(*read.state->incubator[7].tube, tube);
  EXPECT_EQ(read.state->loadChain[3].held, state.loadChain[3].held);
  EXPECT_EQ(read.state->incubator[8].held, DisplayTube{});
  EXPECT_EQ(read.state->carousel->nReagentNumber, carousel.nReagentNumber);
  EXPECT_EQ(read.state->carousel->nReagentLot, carousel.nReagentLot);
  EXPECT_EQ(read.state->reagentPosition, 3);
  EXPECT_EQ(read.state->kitWaits, state.kitWaits);
  EXPECT_EQ(read.state->currentSample.sAccessionNum, QStringLiteral("ACC-1"));
  EXPECT_EQ(read.state->currentSample.lDilution, 5);
  // Everything it holds comes back as written.
  EXPECT_EQ(TubeModelRecord::write(*read.state, globals::LONG_CYCLE_MODE), text);

  // Each position a tube object of its own.
  std::set<const DisplayTube*> objects;
  for (const auto* positions : {&read.state->loadChain, &read.state->incubator, &read.state->luminometer})
    for (const auto& position : *positions) objects.insert(position.tube.get());
  EXPECT_EQ(objects.size(), 19u + 60u + 27u);

  // Anything out of place gives no model, and says what.
  const struct {
    QString from, to;
    const char* problem;
  } damages[] = {
      {QStringLiteral("\"ReplicateNum\":2"), QStringLiteral("\"ReplicateNum\":256"), "ReplicateNum"},
      {QStringLiteral("\"SampleCup\":522"), QStringLiteral("\"SampleCup\":522.5"), "SampleCup"},
      {QStringLiteral("\"TestName\":"), QStringLiteral("\"TestNameX\":"), "has no TestName"},
      {QStringLiteral("\"Accession\":\"ACC-1\""), QStringLiteral("\"Accession\":7"), "Accession"},
      {QStringLiteral("\"IsCup\":true"), QStringLiteral("\"IsCup\":1"), "IsCup"},
      {QStringLiteral("\"nReagentLot\":[20,"), QStringLiteral("\"nReagentLot\":[300,"), "nReagentLot"},
      {QStringLiteral("\"nReagentLot\":[20,"), QStringLiteral("\"nReagentLot\":["), "12 positions in nReagentLot"},
      {QStringLiteral("\"luminometer\":[null,"), QStringLiteral("\"luminometer\":[7,"), "luminometer position 1"},
      {QStringLiteral("\"mode\":2"), QStringLiteral("\"mode\":0"), "mode 0 then"},
      {QStringLiteral("\"resultId\":13"), QStringLiteral("\"resultId\":\"13\""), "wait 2 holds no whole number of its range in resultId"},
      {QStringLiteral("\"correctedCPS\":44350"), QStringLiteral("\"correctedCPS\":null"), "wait 2 holds no whole number of its range in correctedCPS"},
      {QStringLiteral("\"kitWaits\":["), QStringLiteral("\"kitWaits\":7,\"old\":["), "no list in kitWaits"},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.problem);
    QString damaged = text;
    ASSERT_TRUE(damaged.contains(damage.from));
    damaged.replace(damaged.indexOf(damage.from), damage.from.size(), damage.to);
    const TubeModelRecord::Read refused = TubeModelRecord::read(damaged, globals::LONG_CYCLE_MODE, 19, 60, 27);
    EXPECT_FALSE(refused.state);
    EXPECT_TRUE(refused.problem.contains(QLatin1String(damage.problem))) << refused.problem.toStdString();
  }
  EXPECT_EQ(TubeModelRecord::read(QStringLiteral("[") + text + QStringLiteral("]"), globals::LONG_CYCLE_MODE, 19, 60, 27).problem,
            QStringLiteral("its text holds no model"));
  // Counts of positions other than the host's.
  EXPECT_FALSE(TubeModelRecord::read(text, globals::LONG_CYCLE_MODE, 19, 61, 27).state);
}

}  // namespace
}  // namespace frontdesk::testing
