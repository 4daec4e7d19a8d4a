// When the host looks for the analyser behind a quiet line, what it makes of the answer, and the line it
// stops with once the analyser was silent too long.
#include "host/analyserlookout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::AnalyserLookout;
using Finding = AnalyserLookout::Finding;
using std::chrono::milliseconds;
using std::chrono::seconds;

const AnalyserLookout::Clock::time_point kStart{seconds(1000)};

AnalyserLookout::Clock::time_point at(double s) {
  return kStart + std::chrono::duration_cast<AnalyserLookout::Clock::duration>(std::chrono::duration<double>(s));
}

// The first look: after a cycle and a half of quiet and five seconds (or half the silence allowed, when
// that is shorter).
struct FirstLook {
  const char* name;
  int silenceS;
  int quietMs;      // a cycle and a half
  double notYetS;   // quiet this long: no look yet
  double dueS;      // quiet this long: look
};

class FirstLookTest : public ::testing::TestWithParam<FirstLook> {};

TEST_P(FirstLookTest, ComesAfterTheQuietAndBeforeTheSilenceRunsOut) {
  const FirstLook& c = GetParam();
  const AnalyserLookout lookout(seconds(c.silenceS), kStart);
  EXPECT_FALSE(lookout.dueToLook(at(c.notYetS), milliseconds(c.quietMs)));
  EXPECT_TRUE(lookout.dueToLook(at(c.dueS), milliseconds(c.quietMs)));
}

INSTANTIATE_TEST_SUITE_P(Lookout, FirstLookTest,
                         ::testing::Values(FirstLook{"thirtySecondCycle", 60, 45000, 44.9, 45.0},
                                           FirstLook{"shortenedCycleWaitsFiveSeconds", 3600, 90, 4.9, 5.0},
                                           FirstLook{"shortSilenceLooksAtItsHalf", 4, 1000, 1.9, 2.0},
                                           FirstLook{"neverBeforeACycleAndAHalf", 4, 45000, 44.9, 45.0}),
                         [](const ::testing::TestParamInfo<FirstLook>& info) { return std::string(info.param.name); });

// The host's own turn held up beyond its slice (its own work, its process not run on a busy machine) did
// not read the line: that time is no silence of the analyser's. A delay within the allowance is the line's.
TEST(AnalyserLookout, TheTimeTheHostWasHeldUpIsNoSilence) {
  const struct {
    const char* name;
    int heldUpMs;
    double stillHeardS;  // silent only after this
  } cases[] = {
      {"not held up", 0, 2.0},
      {"within the allowance", 100, 2.0},
      {"held up three seconds", 3000, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyserLookout lookout(seconds(2), kStart);
    lookout.heard(at(0.5));
    lookout.hostHeldUp(milliseconds(c.heldUpMs));
    EXPECT_FALSE(lookout.silent(at(c.stillHeardS + 0.5)));
    EXPECT_TRUE(lookout.silent(at(c.stillHeardS + 0.51)));
  }
}

TEST(AnalyserLookout, LooksAgainEveryFiveSecondsWhileTheLineStaysQuietAndAfreshAfterAMessage) {
  AnalyserLookout lookout(seconds(3600), kStart);
  const milliseconds quiet(1000);
  ASSERT_TRUE(lookout.dueToLook(at(5), quiet));
  lookout.looked(false, at(5));
  EXPECT_FALSE(lookout.dueToLook(at(9.9), quiet));
  EXPECT_TRUE(lookout.dueToLook(at(10), quiet));
  lookout.heard(at(11));
  EXPECT_FALSE(lookout.dueToLook(at(15.9), quiet));
  EXPECT_TRUE(lookout.dueToLook(at(16), quiet));
}

// What the looks of one quiet spell find, in order: an analyser that answers while it sends nothing is
// taken up once until it sends a message that is taken; one that went unanswered since is taken up again
// when it answers. A message held while the numbers before it are asked for ends no take-up's spell.
struct Looks {
  const char* name;
  std::vector<bool> answers;
  std::vector<Finding> found;
  bool takenUpAfterFirst;  // the host took it up after the first look
  // What the analyser sent after that take-up, before the next look (nothing when none).
  void (AnalyserLookout::*sentAfterTakeUp)(AnalyserLookout::Clock::time_point) = nullptr;
};

class LooksTest : public ::testing::TestWithParam<Looks> {};

TEST_P(LooksTest, FindWhatTheAnswersShow) {
  const Looks& c = GetParam();
  AnalyserLookout lookout(seconds(3600), kStart);
  double t = 5;
  for (size_t i = 0; i < c.answers.size(); ++i, t += 5) {
    SCOPED_TRACE(i);
    const Finding found = lookout.looked(c.answers[i], at(t));
    EXPECT_EQ(found, c.found[i]);
    if (i == 0 && c.takenUpAfterFirst) {
      lookout.takenUp(at(t));
      if (c.sentAfterTakeUp) (lookout.*c.sentAfterTakeUp)(at(t + 1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lookout, LooksTest,
    ::testing::Values(Looks{"answersAtOnce", {true}, {Finding::TakeUp}, false},
                      Looks{"offThenOn", {false, false, true}, {Finding::FirstNoAnswer, Finding::NoAnswer, Finding::TakeUp}, false},
                      Looks{"takenUpAndStillQuiet", {true, true, true}, {Finding::TakeUp, Finding::StillQuiet, Finding::StillQuiet}, true},
                      Looks{"takenUpThenOffAndOnAgain",
                            {true, false, true},
                            {Finding::TakeUp, Finding::FirstNoAnswer, Finding::TakeUp},
                            true},
                      Looks{"takenUpThenAMessageHeldForAGap",
                            {true, true, true},
                            {Finding::TakeUp, Finding::StillQuiet, Finding::StillQuiet},
                            true,
                            &AnalyserLookout::heardHeld},
                      Looks{"takenUpThenAMessageTaken",
                            {true, true},
                            {Finding::TakeUp, Finding::TakeUp},
                            true,
                            &AnalyserLookout::heard}),
    [](const ::testing::TestParamInfo<Looks>& info) { return std::string(info.param.name); });

// The stop line says what the looks found.
TEST(AnalyserLookout, TheSilenceLineSaysWhetherTheAnalyserAnswered) {
  AnalyserLookout neverLooked(seconds(60), kStart);
  EXPECT_FALSE(neverLooked.silent(at(60)));
  EXPECT_TRUE(neverLooked.silent(at(60.1)));
  EXPECT_EQ(neverLooked.silenceLine(at(61)), QStringLiteral("The analyser sent nothing for 60 s: stopping"));

  AnalyserLookout off(seconds(60), kStart);
  off.looked(false, at(45));
  off.looked(false, at(50));
  EXPECT_TRUE(off.silenceLine(at(61)).startsWith(
      QStringLiteral("Stopping: the analyser sent nothing for 60 s and has not answered the link test for 16 s: it is "
                     "switched off, or its line is cut.")));

  AnalyserLookout takenUp(seconds(60), kStart);
  takenUp.looked(true, at(45));
  takenUp.takenUp(at(45));
  EXPECT_FALSE(takenUp.silent(at(100)));
  EXPECT_TRUE(takenUp.silenceLine(at(106)).startsWith(
      QStringLiteral("Stopping: the analyser answers the link test but sent no status message in the 60 s since it was "
                     "taken up")));
}

}  // namespace
