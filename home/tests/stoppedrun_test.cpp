// The rule a host started anew follows with what a stopped one left: which first message follows the
// stored positions by its number, what proves a new run, and what a message reports that the
// positions explain.
#include "home/stoppedrun.h"

#include <gtest/gtest.h>

namespace frontdesk::testing {
namespace {

QString body(int number) { return QStringLiteral("CD%1 status").arg(number, 2, 16, QLatin1Char('0')).toUpper(); }

TEST(StoppedRun, AFirstMessageFollowsTheStoredOneByItsTextOrTheNextNumber) {
  const struct {
    QString stored, first;
    QString gap;  // empty: it follows
  } cases[] = {
      {body(40), body(40), ""},
      {body(40), body(41), ""},
      {body(255), body(0), ""},
      {body(0), body(1), ""},
      {body(40), body(42), "the analyser's first message is number 42, the positions follow number 40"},
      {body(40), body(1), "the analyser's first message is number 1, the positions follow number 40"},
      {body(40), body(39), "the analyser's first message is number 39, the positions follow number 40"},
      {body(254), body(0), "the analyser's first message is number 0, the positions follow number 254"},
      {body(40), QStringLiteral("CD28 other"), "the analyser's first message is number 40, the positions follow number 40"},
      {body(40), QStringLiteral("CDx9"), "a message's number cannot be read"},
      {body(40), QString(), "diagnostic mode"},
      {QString(), body(1), "diagnostic mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.stored + QStringLiteral(" -> ") + c.first).toStdString());
    const QString gap = StoppedRun::numberGap(c.stored, c.first);
    if (c.gap.isEmpty()) {
      EXPECT_TRUE(gap.isEmpty()) << gap.toStdString();
    } else {
      EXPECT_TRUE(gap.contains(c.gap)) << gap.toStdString();
    }
  }
}

// The rule's state: told each message, it answers what the host must do, and an answer the host could
// not apply is given again.
TEST(StoppedRun, EachMessageIsAnsweredFromTheStageTheRuleIsIn) {
  const auto readable = [] { return StoppedRun::Read{TubeModelState{}, QString()}; };
  const auto unreadable = [] { return StoppedRun::Read{std::nullopt, QStringLiteral("sample 9 is no longer stored")}; };
  using Step = StoppedRun::Answer::Step;
  const struct {
    const char* name;
    StoppedRun::Start start;
    std::function<StoppedRun::Read()> read;
    Step step;
    const char* why;
    bool close;
    StoppedRun::Stage stage;
  } firsts[] = {
      {"the same message", {body(40), body(40), 5}, readable, Step::TakeUp, "", false, StoppedRun::Stage::Settled},
      {"the next number", {body(40), body(41), 5}, readable, Step::TakeUpOnTrial, "", false, StoppedRun::Stage::OnTrial},
      {"the next number, a tube's row gone", {body(40), body(41), 5}, unreadable, Step::Leave, "sample 9", false,
       StoppedRun::Stage::Settled},
      {"a gap", {body(40), body(44), 5}, readable, Step::Leave, "number 44", false, StoppedRun::Stage::Settled},
      // A lower number alone proves nothing, however soon it came: the analyser's answer to the request
      // for the messages after the stored one decides.
      {"a lower number", {body(40), body(1), 5}, readable, Step::Leave, "number 1", false, StoppedRun::Stage::Settled},
      // A message after the stored one that the analyser no longer holds: a power cycle, however long
      // ago and whatever the first message's number.
      {"messages lost, a lower number", {body(254), body(1), 6, true}, readable, Step::Leave,
       "no longer holds the messages after them", true, StoppedRun::Stage::Settled},
      {"the stored message itself lost, the next number", {body(40), body(41), 6, true}, readable, Step::Leave,
       "switched off and on", true, StoppedRun::Stage::Settled},
  };
  for (const auto& c : firsts) {
    SCOPED_TRACE(c.name);
    StoppedRun rule;
    EXPECT_TRUE(rule.unjudged());
    EXPECT_FALSE(rule.positionsToWrite(true));
    const StoppedRun::Answer answer = rule.firstMessage(c.start, c.read);
    EXPECT_EQ(answer.step, c.step);
    EXPECT_TRUE(answer.why.contains(QLatin1String(c.why))) << answer.why.toStdString();
    EXPECT_EQ(answer.closeStoppedRun, c.close);
    EXPECT_EQ(answer.positions.has_value(), c.step == Step::TakeUp || c.step == Step::TakeUpOnTrial);
    EXPECT_EQ(rule.stage(), c.stage);
    EXPECT_TRUE(rule.positionsToWrite(true));
    // Not applied (the stopped run could not be closed): the message is judged again.
    rule.answerNotApplied();
    EXPECT_TRUE(rule.unjudged());
    EXPECT_EQ(rule.firstMessage(c.start, c.read).step, c.step);
  }

  // Positions on trial meet what each message reports.
  const struct {
    const char* name;
    StoppedRun::Fit fit;
    Step step;
    bool close;
    StoppedRun::Stage stage;
  } reports[] = {
      {"nothing they must explain", {false, QString(), false}, Step::None, false, StoppedRun::Stage::OnTrial},
      {"a tube they explain", {true, QString(), false}, Step::Settle, false, StoppedRun::Stage::Settled},
      {"a tube they do not explain", {true, QStringLiteral("no tube there"), false}, Step::Drop, false,
       StoppedRun::Stage::Settled},
      {"the cup of sample 1 after later samples", {true, QStringLiteral("sample number 1"), true}, Step::Drop, true,
       StoppedRun::Stage::Settled},
  };
  for (const auto& c : reports) {
    SCOPED_TRACE(c.name);
    StoppedRun rule;
    ASSERT_EQ(rule.firstMessage({body(40), body(41), 5}, readable).step, Step::TakeUpOnTrial);
    const StoppedRun::Answer answer = rule.report(c.fit);
    EXPECT_EQ(answer.step, c.step);
    EXPECT_EQ(answer.why, c.fit.misfit);
    EXPECT_EQ(answer.closeStoppedRun, c.close);
    EXPECT_EQ(rule.stage(), c.stage);
    if (c.step != Step::None) {
      rule.answerNotApplied();
      EXPECT_TRUE(rule.onTrial());
    }
  }

  // Nothing to take up: settled at once, and the positions of this start are written from then on.
  StoppedRun rule;
  rule.nothingToTakeUp();
  EXPECT_EQ(rule.stage(), StoppedRun::Stage::Settled);
  EXPECT_FALSE(rule.positionsToWrite(false));
  rule.positionsWritten(false);
  EXPECT_TRUE(rule.positionsToWrite(false));
  rule.positionsStored(body(42));
  EXPECT_FALSE(rule.positionsToWrite(false));
  EXPECT_EQ(rule.positionsMessage(), body(42));
}

// The first sample cup since the start, numbered 1 where the stopped run had loaded later samples,
// closes the stopped run whether its positions were left, taken up or on trial; nothing else does, and
// only the first cup is judged.
TEST(StoppedRun, TheFirstCupOfSample1AfterLaterSamplesClosesTheStoppedRunHoweverItsPositionsStand) {
  using Step = StoppedRun::Answer::Step;
  const auto readable = [] { return StoppedRun::Read{TubeModelState{}, QString()}; };
  const auto unreadable = [] { return StoppedRun::Read{std::nullopt, QStringLiteral("its text is no JSON")}; };
  const StoppedRun::Fit carriedIn{true, QString(), false, false};  // a tube carried in where one stands
  const StoppedRun::Fit noTubeThere{true, QStringLiteral("no tube there"), false, false};
  const StoppedRun::Fit nextCup{true, QString(), false, true};
  const QString other1 = QStringLiteral("CD01 another run");
  const struct Case {
    const char* name;
    StoppedRun::Start start;  // its stoppedRunsLastSample: the stopped run's last sample
    std::function<StoppedRun::Read()> read = {};  // none: nothing to take up (no positions stored)
    Step first = Step::Leave;
    std::vector<StoppedRun::Fit> reports = {};    // what the messages before the cup report, on trial
    int cup = 1;                                  // the first cup's number as reported
    bool awaited = true;                          // the cup is judged as the first since the start
    bool close = true;
    Step step = Step::None;
    bool closedAtFirst = false;                   // proved by the first message's number already
  } cases[] = {
      // Left: a lower number, which proves nothing alone, the same number of another run.
      {"40, then 1", {body(40), body(1), 6}, readable},
      {"254, then 1", {body(254), body(1), 6}, readable},
      {"01, then another run's 01", {body(1), other1, 6}, readable},
      {"the next number, positions unreadable", {body(40), body(41), 6}, unreadable},
      {"no positions stored", {QString(), QString(), 6}},
      // Taken up: their tubes went with the stopped run.
      {"the same message", {body(40), body(40), 6}, readable, Step::TakeUp, {}, 1, true, true, Step::Drop},
      {"on trial, settled by a tube carried in", {body(40), body(41), 6}, readable, Step::TakeUpOnTrial,
       {{false, QString(), false, false}, carriedIn}, 1, true, true, Step::Drop},
      {"on trial, dropped by a tube carried in where none stands", {body(40), body(41), 6}, readable,
       Step::TakeUpOnTrial, {noTubeThere}},
      // What must close nothing.
      {"left, the stopped run's next sample", {body(40), body(1), 6}, readable, Step::Leave, {}, 7, true, false},
      {"left, the stopped run loaded sample 1 only", {body(40), body(1), 1}, readable, Step::Leave, {}, 1,
       true, false},
      {"left, sample 65 reported as 1 after 64", {body(40), body(1), 64}, readable, Step::Leave, {}, 1,
       true, false},
      {"left, sample 65 reported as 65", {body(40), body(1), 6}, readable, Step::Leave, {}, 65, true, false},
      {"left, no sample of the stopped run known", {body(40), body(1), 0}, readable, Step::Leave, {}, 1,
       false, false},
      {"taken up, the next sample", {body(40), body(40), 6}, readable, Step::TakeUp, {}, 7, true, false},
      {"on trial, the cup judged against the positions", {body(40), body(41), 6}, readable,
       Step::TakeUpOnTrial, {nextCup}, 1, false, false},
      {"a lower first number: left, the cup closes", {body(40), body(1), 6}, readable, Step::Leave, {}, 1, true, true},
      {"a new run proved by messages the analyser no longer holds", {body(254), body(3), 6, true}, readable,
       Step::Leave, {}, 1, false, false, Step::None, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoppedRun rule;
    if (c.read) {
      const StoppedRun::Answer first = rule.firstMessage(c.start, c.read);
      EXPECT_EQ(first.step, c.first);
      EXPECT_EQ(first.closeStoppedRun, c.closedAtFirst);
    } else {
      rule.nothingToTakeUp(c.start.stoppedRunsLastSample);
    }
    for (const StoppedRun::Fit& fit : c.reports) EXPECT_FALSE(rule.report(fit).closeStoppedRun);
    ASSERT_FALSE(rule.onTrial());
    ASSERT_EQ(rule.awaitsFirstCup(), c.awaited);
    if (!c.awaited) continue;
    const StoppedRun::Answer answer = rule.firstCup(c.cup);
    EXPECT_EQ(answer.closeStoppedRun, c.close);
    EXPECT_EQ(answer.step, c.step);
    if (c.step == Step::Drop) {
      EXPECT_EQ(answer.why, QStringLiteral("it loads sample number 1, the stopped run's last sample is number 6"));
    }
    // Only the first cup is judged ...
    EXPECT_FALSE(rule.awaitsFirstCup());
    // ... unless the host could not apply what it answered: then it is judged again, as it was.
    rule.answerNotApplied();
    ASSERT_TRUE(rule.awaitsFirstCup());
    const StoppedRun::Answer again = rule.firstCup(c.cup);
    EXPECT_EQ(again.closeStoppedRun, c.close);
    EXPECT_EQ(again.step, c.step);
    EXPECT_FALSE(rule.awaitsFirstCup());
  }
}

TEST(StoppedRun, TheFirstCupIsFoundInTheLoadChainWithItsHighPart) {
  instrument::typeScreenData screen;
  for (auto& entry : screen.udtLoadChain) entry = {240, 0, 0};
  EXPECT_EQ(StoppedRun::firstSampleCup(screen), std::nullopt);
  // A tube, then the cup of sample 1 in cup 300, then another cup.
  screen.udtLoadChain[0] = {1, 1, 11};
  screen.udtLoadChain[1] = {254, 1 * 4 + 1, 44};
  screen.udtLoadChain[2] = {254, 2 * 4, 20};
  EXPECT_EQ(StoppedRun::firstSampleCup(screen), std::optional<int>(1));
  screen.nSampleSeqHi = 2;
  EXPECT_EQ(StoppedRun::firstSampleCup(screen), std::optional<int>(129));
  // Nothing after the end of the list counts.
  screen.udtLoadChain[1] = {240, 0, 0};
  EXPECT_EQ(StoppedRun::firstSampleCup(screen), std::nullopt);
}

#ifdef VL_CHECK_INVARIANTS
// A message judged twice, or a report with no positions on trial, would be decided silently against
// what the host did already.
TEST(StoppedRunDeathTest, AMessageOutOfItsOrderEndsTheProcess) {
  const auto readable = [] { return StoppedRun::Read{TubeModelState{}, QString()}; };
  EXPECT_DEATH(
      {
        StoppedRun rule;
        rule.firstMessage({body(40), body(40), 5}, readable);
        rule.firstMessage({body(40), body(40), 5}, readable);
      },
      "invariant broken");
  EXPECT_DEATH(
      {
        StoppedRun rule;
        rule.report({true, QString(), false});
      },
      "invariant broken");
  EXPECT_DEATH(
      {
        StoppedRun rule;
        rule.answerNotApplied();
      },
      "invariant broken");
  // A cup judged as the first since the start twice, or before the first message.
  EXPECT_DEATH(
      {
        StoppedRun rule;
        rule.firstCup(1);
      },
      "invariant broken");
  EXPECT_DEATH(
      {
        StoppedRun rule;
        rule.nothingToTakeUp(6);
        rule.firstCup(7);
        rule.firstCup(1);
      },
      "invariant broken");
}
#endif

class StoppedRunFit : public ::testing::Test {
 protected:
  StoppedRunFit() {
    for (auto [positions, count] : {std::pair{&positions.loadChain, 19}, {&positions.incubator, 60}, {&positions.luminometer, 27}})
      for (int i = 0; i < count; ++i) positions->push_back({nullptr, DisplayTube{}});
    // Sample 6 (seq high part 0) being loaded; a tube of sample 30 in cup 12 two steps into the
    // luminometer, and one of sample 31 about to enter it.
    positions.currentSample.lSampleID = 36;
    positions.lastSampleSeq = 6;
    positions.lastSampleSeqHi = 0;
    positions.luminometer[1].held = tube(30, 12);
    positions.incubator[55].held = tube(31, 13);
  }
  static DisplayTube tube(int32_t sampleId, int16_t cup) {
    DisplayTube t;
    t.SampleID = sampleId;
    t.SampleCup = cup;
    t.ResultID = sampleId * 10;
    t.Status = 1;
    return t;
  }
  static instrument::typeScreenData screen(const QList<instrument::typeLoadTube>& entries, int16_t lum = 0, int16_t high = 0) {
    instrument::typeScreenData s;
    for (auto& entry : s.udtLoadChain) entry = {240, 0, 0};
    for (int i = 0; i < entries.size(); ++i) s.udtLoadChain[i] = entries[i];
    s.nLum_Control = lum;
    s.nSampleSeqHi = high;
    return s;
  }
  static instrument::typeLoadTube cup(int sequenceLow, int16_t cupNumber) {
    return {254, static_cast<int16_t>(sequenceLow * 4 + cupNumber / 256), static_cast<int16_t>(cupNumber % 256)};
  }
  TubeModelState positions;
};

TEST_F(StoppedRunFit, TheLoadChainAndATubeEnteringTheLuminometerMustContinueThePositions) {
  const struct {
    const char* name;
    instrument::typeScreenData screen;
    bool decisive;
    const char* misfit;  // empty: it fits
    int16_t last = 6;    // the positions' last sample number
    bool newRun = false;  // the first sample of a run begun after the stop
  } cases[] = {
      {"nothing loaded, nothing carried", screen({}), false, ""},
      {"empty positions only", screen({{255, 0, 0}, {127, 0, 0}}), false, ""},
      {"the next sample's cup", screen({cup(7, 20), {1, 1, 11}}), true, ""},
      {"a tube of the sample being loaded", screen({{1, 1, 11}}), true, ""},
      {"the next sample after the low part wrapped", screen({cup(0, 20)}), true, "", 63},
      {"a sample numbered from 1 again", screen({cup(1, 20)}), true,
       "it loads sample number 1, the positions' last sample is number 6", 6, true},
      {"sample 1 again where only sample 1 was loaded", screen({cup(1, 20)}), true,
       "it loads sample number 1, the positions' last sample is number 1", 1, false},
      {"a sample further on", screen({cup(9, 20)}), true, "it loads sample number 9, the positions' last sample is number 6"},
      {"a tube carried into the luminometer", screen({}, 255), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    positions.lastSampleSeq = c.last;
    const StoppedRun::Fit fit = StoppedRun::screenFit(positions, c.screen);
    EXPECT_EQ(fit.decisive, c.decisive);
    EXPECT_EQ(fit.misfit, QLatin1String(c.misfit));
    EXPECT_EQ(fit.newRun, c.newRun);
  }
  positions.lastSampleSeq = 6;
  // Without a sample being loaded a tube follows nothing; without a tube before the luminometer's
  // entrance nothing enters it.
  positions.currentSample.lSampleID = 0;
  EXPECT_EQ(StoppedRun::screenFit(positions, screen({{1, 1, 11}})).misfit,
            QStringLiteral("it loads a tube of a sample whose cup the positions do not hold"));
  EXPECT_TRUE(StoppedRun::screenFit(positions, screen({cup(7, 20), {1, 1, 11}})).misfit.isEmpty());
  positions.incubator[55].held = DisplayTube{};
  EXPECT_EQ(StoppedRun::screenFit(positions, screen({}, 255)).misfit,
            QStringLiteral("it carries a tube into the luminometer where the positions hold none"));
}

TEST_F(StoppedRunFit, AMeasuredTestMustBeOfASampleATubeInTheLuminometerStandsFor) {
  const auto sequenceOf = [](int32_t sampleId) -> std::optional<int> {
    if (sampleId == 30) return 102;
    return std::nullopt;
  };
  const struct {
    const char* name;
    int16_t control, cup, sequence;
    bool decisive;
    bool fits;
  } cases[] = {
      {"its tube's sample and cup", 0, 12, 102, true, true},
      {"a measurement in error of it", 243, 12, 102, true, true},
      {"another sample in the same cup", 0, 12, 1, true, false},
      {"the same sample number in another cup", 0, 14, 102, true, false},
      {"a tube not yet in the luminometer", 0, 13, 103, true, false},
      {"no tube measured", 255, 40, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instrument::typeTestResults measured;
    measured.nControl = c.control;
    measured.nSampleNumber = c.cup;
    measured.nSampleSequence = c.sequence;
    const StoppedRun::Fit fit = StoppedRun::measurementFit(positions, measured, sequenceOf);
    EXPECT_EQ(fit.decisive, c.decisive);
    EXPECT_EQ(fit.misfit.isEmpty(), c.fits) << fit.misfit.toStdString();
  }
}

}  // namespace
}  // namespace frontdesk::testing
