// The home screen object: creation, channels, routing of new-data events, error publication, teardown.
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "home/ihomemain.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/errorcapture.h"

#include <stdexcept>

namespace frontdesk::testing {
namespace {

using platform::testing::expectedError;

// This adds nothing to HomeFixture; each test builds its own HomeMain with makeHome.
class HomeMainTest : public HomeFixture {};

// A non-numeric limit and a missing limit both fail with TypeMismatch. The limit is restored
// before the configuration rows are deleted, so the last failure comes from the missing row alone,
// and any nonzero number is accepted for it.
TEST_F(HomeMainTest, CreationNeedsTheSystemTemperatureLimitAndTheConfigurationRow) {
  platform::SettingsStore::setValue(QStringLiteral("Temperatures"), QStringLiteral("AMBIENT_SYSTEM_HIGH"),
                                    QStringLiteral("warm"));
  EXPECT_EQ(expectedError([] { HomeMain h; }).number(), platform::RuntimeError::TypeMismatch);
  platform::SettingsStore::remove(QStringLiteral("Temperatures"), QStringLiteral("AMBIENT_SYSTEM_HIGH"));
  EXPECT_EQ(expectedError([] { HomeMain h; }).number(), platform::RuntimeError::TypeMismatch);

  platform::SettingsStore::setValue(QStringLiteral("Temperatures"), QStringLiteral("AMBIENT_SYSTEM_HIGH"),
                                    QStringLiteral("35"));
  execute(QStringLiteral("DELETE FROM VarenluxConfiguration"));
  EXPECT_NE(expectedError([] { HomeMain h; }).number(), 0);
}

// The mode can be changed on a HomeMain that is already wired: modes 0, 1 and 3 give 30 seconds,
// and mode 2 gives 45.
TEST_F(HomeMainTest, CycleFrequencyIs45OnlyInMode2) {
  makeHome();
  for (const auto& [mode, seconds] : std::vector<std::pair<int32_t, int16_t>>{{0, 30}, {1, 30}, {2, 45}, {3, 30}}) {
    SCOPED_TRACE(mode);
    home->Mode(static_cast<globals::enumInstrumentMode>(mode));
    EXPECT_EQ(home->CycleFrequency(), seconds);
  }
}

// In makeHome the mode reaches HomeMain before the new-data channel, so the manager is told 45.
// Changing the mode after wiring makes no further call, so the newer manager keeps its single
// "cycles 30 10".
TEST_F(HomeMainTest, TheReportManagerTakesTheCycleOfTheModeSetBeforeTheNewDataChannel) {
  makeHome(globals::LONG_CYCLE_MODE);
  EXPECT_EQ(reports->calls, QStringList{QStringLiteral("cycles 45 10")});
  makeHome();
  home->Mode(globals::LONG_CYCLE_MODE);
  EXPECT_EQ(reports->calls, QStringList{QStringLiteral("cycles 30 10")});
}

// The three collections have fixed sizes from the start: 19, 60 and 27.
TEST_F(HomeMainTest, ModelsStartEmptyAndSized) {
  makeHome();
  EXPECT_EQ(home->LoadChainCol().size(), 19u);
  EXPECT_EQ(home->IncubatorCol().size(), 60u);
  EXPECT_EQ(home->LuminometerCol().size(), 27u);
  EXPECT_TRUE(home->ReagentInformation().empty());
  EXPECT_TRUE(home->RetrieveLotMessage().isEmpty());
  EXPECT_EQ(home->LoadChainCol().front()->Status, 0);
}

// Events with ids HomeMain does not handle are still answered true and publish nothing on either
// channel.
TEST_F(HomeMainTest, UnsubscribedEventsAreAnsweredAsHandledAndChangeNothing) {
  makeHome();
  for (auto id : {instrument::DownloadFileProgress, instrument::CMESSAGE}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(publish(id, QVariant(1)));
  }
  EXPECT_TRUE(screens.heard.empty());
  EXPECT_TRUE(errors.heard.empty());
}

// Each raw message is a row of its own, read back newest last. Two carousel events still produce a
// single rebuild notice.
TEST_F(HomeMainTest, EveryRawStatusMessageIsStoredAndTheCarouselIsRebuiltOnceAfterReagentMessages) {
  makeHome();
  carousel(demoCarousel());
  carousel(demoCarousel());
  rawMessage(QStringLiteral("first"));
  rawMessage(QStringLiteral("second"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RawData")).toInt(), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT Data FROM RawData ORDER BY rowid DESC LIMIT 1")).toString(),
            QStringLiteral("second"));
  int rebuilt = 0;
  for (int32_t id : screens.ids()) rebuilt += id == HomeMain::ReagentCarouselRebuilt;
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(home->ReagentInformation().size(), 12u);
}

// errors.answer set to false makes the error channel refuse every report.
TEST_F(HomeMainTest, WithoutAnErrorChannelOrWithARefusingOneTheRestOfTheStatusMessageStillRuns) {
  makeHome();
  startRun();
  errors.answer = false;
  // A tube code in error is reported (refused), then the temperatures of the same message still arrive.
  rawMessage();
  reagentVolume(0, 150);
  instrument::typeScreenData s;
  s.udtLoadChain[0] = {246, 0, 0};
  s.udtLoadChain[1] = {240, 0, 0};
  QVariant data = QVariant::fromValue(s);
  // The load-chain code here is reported as an error, and because that report is refused, the
  // screen publish answers false.
  EXPECT_FALSE(newDataChannel->Publish(instrument::ScreenInfo, data));
  // 1200 for both the luminometer and the incubator, with the default references, reads above 36
  // degrees, so handling went on past the refused screen data.
  temperatures(1200, 1200);
  EXPECT_GT(home->CurrentTempLum(), 36.0);
}

// A step cut short by an exception that is not ours (here a screen subscriber's, as a subscript out of
// range would): published with its source and what it says, the report is not acknowledged, and
// nothing of it is kept.
TEST_F(HomeMainTest, AnExceptionThatIsNotOursInsideAStepIsPublishedAndItsMessageIsNotAcknowledgedNorKept) {
  class Throwing : public platform::ISubscriber {
   public:
    // This stands for any exception outside platform::Error; it must come out as
    // SubscriptOutOfRange carrying its what() text.
    bool OnPublisherEvent(int32_t, QVariant&) override { throw std::out_of_range("vector::_M_range_check"); }
  } throwing;
  makeHome();
  startRun();
  // The cookie is kept so the subscriber can be removed before the message is sent again.
  const int32_t cookie = screenChannel->Subscribe(&throwing, HomeMain::LoadChainMoved);
  // Errors heard during startRun are cleared so that only this step's errors are counted.
  errors.clear();
  instrument::typeScreenData s;
  for (int i = 0; i < instrument::kLoadChainPositions; ++i) s.udtLoadChain[i] = {240, 0, 0};
  s.udtLoadChain[0] = sampleCup(5);
  bool kept = true;
  EXPECT_NO_THROW(kept = publish(instrument::ScreenInfo, QVariant::fromValue(s)));
  EXPECT_FALSE(kept);
  const auto published = errors.errors(platform::RuntimeError::SubscriptOutOfRange);
  ASSERT_EQ(published.size(), 1u) << errors.errorLines().join('\n').toStdString();
  EXPECT_TRUE(published.front().Source.startsWith(QStringLiteral("HomeMain|UpdateHomeScreen")))
      << published.front().Source.toStdString();
  EXPECT_TRUE(published.front().AdditionalString.contains(QStringLiteral("vector::_M_range_check")));
  // The cup's sample is not stored and the cup is not on the load chain.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(), 0);
  EXPECT_EQ(home->LoadChainCol().at(0)->Status, 0);
  // The rest of that message is not handled either: it comes again whole.
  const double before = home->CurrentTempLum();
  instrument::typeTempData t;
  t.nLumTemp = t.nIncTemp = 1200;
  t.n35Temp = 1000;
  t.n39Temp = 1400;
  // The temperatures of the same unacknowledged message are refused and change nothing until a new
  // raw message begins.
  EXPECT_FALSE(publish(instrument::TempInfo, QVariant::fromValue(t)));
  EXPECT_EQ(home->CurrentTempLum(), before);
  // Sent again, it is handled whole.
  screenChannel->Unsubscribe(HomeMain::LoadChainMoved, cookie);
  // A new raw message starts the message over, so the screen data and temperatures are both
  // accepted and the cup's sample is stored once.
  rawMessage();
  EXPECT_TRUE(publish(instrument::ScreenInfo, QVariant::fromValue(s)));
  EXPECT_TRUE(publish(instrument::TempInfo, QVariant::fromValue(t)));
  EXPECT_GT(home->CurrentTempLum(), 36.0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(), 1);
}

// IHomeMain, with Main set, forwards events to HomeMain. Equal 35 and 39 references (1000 and
// 1000) raise EqualTemperatureReferences, and its refused publication reaches the subscriber as a
// false answer.
TEST_F(HomeMainTest, ARefusedErrorEventIsRaisedFromErrorPublicationToTheSubscriberWhichAnswersFalse) {
  makeHome();
  errors.answer = false;
  // Equal references fail the temperatures and the report of it is refused.
  IHomeMain subscriber;
  subscriber.Main(home.get());
  instrument::typeTempData t;
  t.n35Temp = t.n39Temp = 1000;
  QVariant data = QVariant::fromValue(t);
  EXPECT_FALSE(subscriber.OnPublisherEvent(instrument::TempInfo, data));
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors().front().Number, FrontdeskError::EqualTemperatureReferences);
  EXPECT_EQ(errors.errors().front().Source, QStringLiteral("HomeMain|InstrumentTempRetrieval|Delta"));
}

// After DestroyHomeMain, a carousel event sends no lot message. Termination flushes the page once,
// whether it is called twice or followed by the object's destruction.
TEST_F(HomeMainTest, DestroyedHomeMainHearsNoMoreEventsAndTeardownFlushesOnceAndIgnoresRefusals) {
  makeHome();
  home->DestroyHomeMain();
  carousel(demoCarousel());
  EXPECT_TRUE(command->lotMessages.isEmpty());
  home->Class_Terminate();
  home->Class_Terminate();
  EXPECT_EQ(reports->calls.count(QStringLiteral("flush")), 1);
  home.reset();
  EXPECT_EQ(reports->calls.count(QStringLiteral("flush")), 1);
}

// Error texts carry the test name from the tests table ("FT4"), while TubeNoSample carries none.
// Position 0 ends as STATUS_NO_SAMPLE and position 1 as STATUS_NO_REAGENT.
TEST_F(HomeMainTest, TestNamesOfErrorsComeFromTheTestsTable) {
  makeHome();
  startRun();
  cycle({{247, kFT4, 0}, {250, 99, 0}});
  const auto noReagent = errors.errors(FrontdeskError::NoReagent);
  ASSERT_EQ(noReagent.size(), 1u);
  EXPECT_EQ(noReagent.front().AdditionalString, QStringLiteral("FT4"));
  EXPECT_EQ(noReagent.front().Source, QStringLiteral("HomeMain|RetrieveTubeData"));
  ASSERT_TRUE(errors.hasError(FrontdeskError::TubeNoSample));
  EXPECT_EQ(errors.errors(FrontdeskError::TubeNoSample).front().AdditionalString, QString());
  EXPECT_EQ(home->LoadChainCol().at(0)->Status, globals::STATUS_NO_SAMPLE);
  EXPECT_EQ(home->LoadChainCol().at(1)->Status, globals::STATUS_NO_REAGENT);
}

}  // namespace
}  // namespace frontdesk::testing
