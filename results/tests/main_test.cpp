// The result calculation object as a whole: construction, properties, error publication.
#include "results/reckonererror.h"
#include "results/tests/reckonerfixture.h"

#include "platform/core/clock.h"
#include "platform/core/testing/errorcapture.h"

using namespace reckoner;
using namespace reckoner::testing;
using namespace globals;

namespace {
class MainTest : public ReckonerFixture {
 protected:
  // The pre-count and dark count reach Main with an instrument record; this one stops early (no test 99).
  void receive(int32_t preCount, int32_t darkCount) {
    QVariantMap record{{"lPreCount", preCount}, {"lDarkCount", darkCount}, {"nSampleNumber", 1},
                       {"nSampleSequence", 1},  {"nControl", 0},           {"nAssayNumber", 99},
                       {"nAssayLot", 0},        {"nReagentLot", 0},        {"lPMTCount", QVariantList()}};
    QVariant data = record;
    main->InstrumentDataRetrieval(data);
  }
};
}  // namespace

TEST_F(MainTest, WithoutAConfigurationRowNoMainIsMade) {
  home.reset();
  main.reset();
  execute("DELETE FROM VarenluxConfiguration");
  EXPECT_EQ(platform::testing::caughtErrorNumber([] { Main refused; }), ReckonerError::NoConfiguration);
  EXPECT_TRUE(monitor.seen.empty());
}

TEST_F(MainTest, DecisionAndDarkCountsFromTheLastRecordAndTheConfiguration) {
  // Demo configuration: hardware factor 1, attenuation 16, PMT multiplier 1.0.
  execute("UPDATE VarenluxConfiguration SET IC_HardwareFactor = 3, IC_PMTMultiplier = 1.5");
  makeMain();
  EXPECT_EQ(main->CurrentDecisionCount(), 0);
  receive(16, 10);
  EXPECT_EQ(main->CurrentDecisionCount(), 0);  // equal to the attenuation factor
  receive(17, 11);
  EXPECT_EQ(main->CurrentDecisionCount(), 1224);  // 3 * 17 * 16 * 1.5
  EXPECT_EQ(main->CurrentDarkCount(), 50);        // 3 * 11 * 1.5 = 49.5, half to even
  monitor.seen.clear();

  receive(100000000, 100);  // 3 * 1e8 * 16 does not fit 32 bits
  EXPECT_EQ(main->CurrentDecisionCount(), 0);
  ASSERT_TRUE(monitor.has(platform::RuntimeError::Overflow));
  EXPECT_TRUE(monitor.withNumber(platform::RuntimeError::Overflow)[0].Source.startsWith("Main|CurrentDecisionCount|"));
}

TEST_F(MainTest, ErrorChannelPublishesWithTheClassFirst) {
  main->ErrorChannel(ReckonerError::KitMissing, "GetReagentSeverity", "TSH 21");
  ASSERT_EQ(monitor.seen.size(), 1u);
  EXPECT_EQ(monitor.seen[0].Source, "Main|GetReagentSeverity");
  EXPECT_EQ(monitor.seen[0].AdditionalString, "TSH 21");
  EXPECT_EQ(main->m_objErrorChannel(), channel);
}

TEST_F(MainTest, ADatabaseFailureCarriesTheDataObjectsTrail) {
  execute("CREATE TRIGGER refuse_samples BEFORE INSERT ON Samples BEGIN SELECT RAISE(ABORT, 'no room'); END");
  const typeSampleInfo none = main->CreateSample(0, 1, SAMPLE_PATIENT, STATUS_PENDING);
  EXPECT_EQ(none.lSampleID, 0);
  ASSERT_EQ(monitor.seen.size(), 1u);
  const QString source = monitor.seen[0].Source;
  EXPECT_TRUE(source.startsWith("Main|CreateSample|")) << source.toStdString();
  EXPECT_TRUE(source.contains("IStrongbox_Update(ADOError)-")) << source.toStdString();
}

TEST_F(MainTest, RefusedOrImpossibleReportsReachTheCaller) {
  monitor.answer = false;
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { main->UpdateResultStatus(999999, STATUS_FINISHED, 0); }),
            ReckonerError::ErrorEventRefused);
  // A channel set directly (not through EventChannelForErrorMonitor) serves Main alone; none at all
  // makes the report itself fail.
  main->m_objErrorChannel(nullptr);
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] { main->UpdateResultStatus(999999, STATUS_FINISHED, 0); }),
            platform::RuntimeError::ObjectVariableNotSet);
}

// The time the stored positions' message first came tells a restarted host how long it was away: a
// copy of that message handled again (positions written again) must not make the stop look recent,
// or a wrap of the numbers would pass for a new run and close a running one.
TEST_F(MainTest, StoredPositionsKeepTheTimeTheirMessageFirstCame) {
  int64_t utc = 1'800'000'000;
  platform::Clock::setUtcSource([&utc] { return utc; });
  struct Restore {
    ~Restore() { platform::Clock::setUtcSource({}); }
  } restore;
  const auto storedTime = [&] {
    const std::optional<StoredTubeModel::Row> row = main->storedTubeModel();
    return row ? row->messageTime : std::optional<int64_t>(-1);
  };
  main->storeTubeModel(QStringLiteral("message 254"), QStringLiteral("model a"));
  EXPECT_EQ(storedTime(), 1'800'000'000);
  utc += 100;
  main->storeTubeModel(QStringLiteral("message 254"), QStringLiteral("model b"));
  EXPECT_EQ(storedTime(), 1'800'000'000);
  EXPECT_EQ(main->storedTubeModel()->model, QStringLiteral("model b"));
  utc += 100;
  main->storeTubeModel(QStringLiteral("message 255"), QStringLiteral("model c"));
  EXPECT_EQ(storedTime(), 1'800'000'200);
  // Positions that follow no message have no time.
  main->storeTubeModel(QString(), QStringLiteral("model d"));
  EXPECT_EQ(storedTime(), std::nullopt);
}

// A run command that goes while no positions are stored is noted, and the first positions stored
// replace the note; positions kept are never touched by a later note.
TEST_F(MainTest, ARunBegunWithoutStoredPositionsIsNotedUntilTheFirstPositionsAreStored) {
  EXPECT_FALSE(main->runBegunWithoutMessage());
  main->noteRunBegun();
  EXPECT_TRUE(main->runBegunWithoutMessage());
  EXPECT_FALSE(main->storedTubeModel().has_value());
  main->noteRunBegun();
  EXPECT_TRUE(main->runBegunWithoutMessage());
  main->storeTubeModel(QStringLiteral("message 1"), QStringLiteral("model a"));
  EXPECT_FALSE(main->runBegunWithoutMessage());
  main->noteRunBegun();
  EXPECT_FALSE(main->runBegunWithoutMessage());
  ASSERT_TRUE(main->storedTubeModel().has_value());
  EXPECT_EQ(main->storedTubeModel()->message, QStringLiteral("message 1"));
  EXPECT_EQ(main->storedTubeModel()->model, QStringLiteral("model a"));
}
