// The rule a host started anew follows with what a stopped one left: which first message follows the
// stored positions by its number, which proves a new run, and what a message reports that the
// positions explain.
#include "home/stoppedrun.h"

#include <gtest/gtest.h>

namespace frontdesk::testing {
namespace {

QString body(int number) { return QStringLiteral("CD%1 status").arg(number, 2, 16, QLatin1Char('0')).toUpper(); }

TEST(StoppedRun, AFirstMessageFollowsTheStoredOneByItsTextOrTheNextNumberAndOnlyALowerNumberProvesANewRun) {
  // A minute after the stored message, at 30 s a cycle: two numbers on at most.
  const struct {
    QString stored, first;
    const char* gap;  // empty: it follows
    bool newRun;
    std::optional<double> seconds = 60;
  } cases[] = {
      {body(40), body(40), "", false},
      {body(40), body(41), "", false},
      {body(255), body(0), "", false},
      {body(0), body(1), "", false},
      {body(40), body(42), "the analyser's first message is number 42, the positions follow number 40", false},
      {body(40), body(1), "the analyser's first message is number 1, the positions follow number 40", true},
      {body(40), body(39), "the analyser's first message is number 39, the positions follow number 40", true},
      {body(250), body(2), "the analyser's first message is number 2, the positions follow number 250", true},
      // Long enough for the numbers to have come round: a host away, not proved a new run.
      {body(250), body(2), "the analyser's first message is number 2, the positions follow number 250", false, 240},
      {body(40), body(1), "the analyser's first message is number 1, the positions follow number 40", false, 217 * 30},
      {body(40), body(1), "the analyser's first message is number 1, the positions follow number 40", true, 217 * 30 - 1},
      // Without the stored message's time, or with a clock set back, nothing is proved.
      {body(40), body(1), "the analyser's first message is number 1, the positions follow number 40", false, std::nullopt},
      {body(40), body(1), "the analyser's first message is number 1, the positions follow number 40", false, -5},
      {body(40), QStringLiteral("CD28 other"), "the analyser's first message is number 40, the positions follow number 40",
       false},
      {body(40), QStringLiteral("CDx9"), "a message's number cannot be read", false},
      {body(40), QString(), "diagnostic mode", false},
      {QString(), body(1), "diagnostic mode", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.stored + QStringLiteral(" -> ") + c.first).toStdString());
    const QString gap = StoppedRun::numberGap(c.stored, c.first);
    if (*c.gap == '\0') {
      EXPECT_TRUE(gap.isEmpty()) << gap.toStdString();
    } else {
      EXPECT_TRUE(gap.contains(QLatin1String(c.gap))) << gap.toStdString();
    }
    EXPECT_EQ(StoppedRun::numberingBeganAgain(c.stored, c.first, c.seconds, 30), c.newRun);
  }
}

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
  } cases[] = {
      {"nothing loaded, nothing carried", screen({}), false, ""},
      {"empty positions only", screen({{255, 0, 0}, {127, 0, 0}}), false, ""},
      {"the next sample's cup", screen({cup(7, 20), {1, 1, 11}}), true, ""},
      {"a tube of the sample being loaded", screen({{1, 1, 11}}), true, ""},
      {"the next sample after the low part wrapped", screen({cup(0, 20)}), true, "", 63},
      {"a sample numbered from 1 again", screen({cup(1, 20)}), true, "it loads sample number 1, the positions' last sample is number 6"},
      {"a sample further on", screen({cup(9, 20)}), true, "it loads sample number 9, the positions' last sample is number 6"},
      {"a tube carried into the luminometer", screen({}, 255), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    positions.lastSampleSeq = c.last;
    const StoppedRun::Fit fit = StoppedRun::screenFit(positions, c.screen);
    EXPECT_EQ(fit.decisive, c.decisive);
    EXPECT_EQ(fit.misfit, QLatin1String(c.misfit));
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
