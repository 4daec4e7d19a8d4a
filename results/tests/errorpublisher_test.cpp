// Error publication: the "Main|" trail, refusal and a missing channel travelling outwards.
#include "results/errorpublisher.h"
#include "results/reckonererror.h"

#include "results/tests/errormonitor.h"

#include "platform/core/eventchannel.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using namespace reckoner;
using reckoner::testing::ErrorMonitor;

namespace {
// Subscribes the monitor to error events on a new channel and hands that channel to the publisher,
// so every report in a test lands in monitor.seen.
struct Fixture {
  std::shared_ptr<platform::IEventChannel> channel = platform::EventChannelFactory::CreateEventChannel();
  ErrorMonitor monitor;
  ErrorPublisher publisher;
  Fixture() {
    channel->Subscribe(&monitor, platform::kErrorEventId);
    publisher.setChannel(channel);
  }
};
}  // namespace

TEST(ErrorPublisher, DirectAndCaughtReportsCarryTheClassFirstTrail) {
  Fixture f;
  f.publisher.publish(ReckonerError::AssayOrSampleNotFound, "InstrumentDataRetrieval-Assay not found", "17");
  // raise throws, so the body never returns. guard reports the error under "Main|UpdateTubeInfo|"
  // followed by the error's own source, then returns the fallback 7.
  const int answer = f.publisher.guard(QStringLiteral("UpdateTubeInfo"), 7, [&]() -> int {
    ErrorPublisher::raise(ReckonerError::SampleOfResultMissing);
  });
  EXPECT_EQ(answer, 7);
  // The overload without a fallback serves void bodies. A thrown platform::Error keeps its own
  // source after the class and procedure names.
  f.publisher.guard(QStringLiteral("CreateResult"), [&] {
    throw platform::Error(-2147217900, "Strongbox::IStrongbox_Update(ADOError)-locked", "locked");
  });
  ASSERT_EQ(f.monitor.seen.size(), 3u);
  EXPECT_EQ(f.monitor.seen[0].Number, ReckonerError::AssayOrSampleNotFound);
  EXPECT_EQ(f.monitor.seen[0].Source, "Main|InstrumentDataRetrieval-Assay not found");
  EXPECT_EQ(f.monitor.seen[0].AdditionalString, "17");
  EXPECT_EQ(f.monitor.seen[1].Number, static_cast<int32_t>(0x80047794u));
  EXPECT_EQ(f.monitor.seen[1].Source, "Main|UpdateTubeInfo|Reckoner");
  EXPECT_EQ(f.monitor.seen[1].AdditionalString, "");
  EXPECT_EQ(f.monitor.seen[2].Source, "Main|CreateResult|Strongbox::IStrongbox_Update(ADOError)-locked");
}

TEST(ErrorPublisher, RefusedReportsTravelOutwardsUntilTheCaller) {
  Fixture f;
  f.monitor.answer = false;
  // An inner procedure's refused report is caught by the outer handler, whose report is refused too.
  auto outer = [&] {
    return f.publisher.guard(QStringLiteral("InstrumentDataRetrieval"), false, [&] {
      f.publisher.guard(QStringLiteral("MatchResults"), [] { ErrorPublisher::raise(ReckonerError::ResultMissing); });
      return true;
    });
  };
  // Two events result: the inner MatchResults report, then the outer report of ErrorEventRefused.
  // The fallback false is never returned, because the refused outer report throws as well.
  EXPECT_EQ(platform::testing::caughtErrorNumber(outer), ReckonerError::ErrorEventRefused);
  ASSERT_EQ(f.monitor.seen.size(), 2u);
  EXPECT_EQ(f.monitor.seen[0].Source, "Main|MatchResults|Reckoner");
  EXPECT_EQ(f.monitor.seen[1].Number, ReckonerError::ErrorEventRefused);
  EXPECT_TRUE(f.monitor.seen[1].Source.startsWith("Main|InstrumentDataRetrieval|"));
}

TEST(ErrorPublisher, WithoutAChannelTheErrorReachesTheCaller) {
  // With no channel set, the guard cannot report, so ObjectVariableNotSet escapes in place of
  // KitMissing.
  ErrorPublisher publisher;
  EXPECT_EQ(platform::testing::caughtErrorNumber([&] {
              publisher.guard(QStringLiteral("RetrieveKit"), [] { ErrorPublisher::raise(ReckonerError::KitMissing); });
            }),
            platform::RuntimeError::ObjectVariableNotSet);
}
