// The factory, the manager and the command: process-wide objects, modes and their failures.
#include "instrument/ipcommand.h"

#include "instrument/singletons.h"
#include "platform/core/testing/errorcapture.h"
#include "proxyfixture.h"

using namespace instrument;
using namespace instrument::testing;
using platform::testing::caughtError;
using platform::testing::caughtErrorNumber;

class ProxyObjects : public ProxyFixture {};

// Factories share the process-wide command and manager; after DestroyGlobals the next
// CreateCommand builds a new command, whose mode starts at Init again.
TEST_F(ProxyObjects, EveryFactoryHandsOutTheSameObjectsUntilTheyAreReleased) {
  EXPECT_EQ(IPFactory().CreateCommand(), command);
  EXPECT_EQ(IPFactory().CreateManager(), manager);
  command->SetIPMode(DIAG);
  manager->DestroyGlobals();
  const auto fresh = IPFactory().CreateCommand();
  EXPECT_NE(fresh, command);
  EXPECT_EQ(fresh->IPMode(), Init);
  // Points the fixture's manager at the live object again.
  manager = IPFactory().CreateManager();
}

// DIAG sends nothing and publishes nothing.
TEST_F(ProxyObjects, DiagnosticModeOnlyRecordsTheMode) {
  EXPECT_TRUE(command->SetIPMode(DIAG));
  EXPECT_EQ(command->IPMode(), DIAG);
  EXPECT_EQ(sent(), QByteArray());
  EXPECT_TRUE(take().empty());
}

// enterRun has already entered RUN once: the second RUN still sends "G", but one request draws a
// single acknowledgement, so only one handler listens.
TEST_F(ProxyObjects, RunTwiceSendsGTwiceButSubscribesOnce) {
  enterRun();
  ASSERT_TRUE(command->SetIPMode(RUN));
  EXPECT_EQ(sent(), QByteArray("G"));
  feed(QByteArray("k") + char(26));
  EXPECT_EQ(sent(), QByteArray(1, char(26))) << "one handler answers";
}

TEST_F(ProxyObjects, BackToInitEndsTheHandlerAndRunMakesANewOne) {
  enterRun();
  // In Init the wrapper still receives the request, yet no handler answers it.
  command->SetIPMode(Init);
  feed(QByteArray("k") + char(26));
  EXPECT_EQ(sent(), QByteArray()) << "no handler in Init";
  EXPECT_EQ(wrapper->ReceivedText(), QString(QLatin1String("k\x1a")));
  enterRun();
  QString handedIn(48, QLatin1Char('5'));
  // The lot message is handed in while the reagent record is being published; the 72-digit
  // carousel is then answered with "r", the 48 characters and "z".
  records().hook = [&](int32_t id, QVariant&) {
    if (id == ReagentInfo) command->LotMessage(handedIn);
    return true;
  };
  feed(QByteArray("r") + QByteArray(72, '1') + char(26));
  EXPECT_EQ(sent(), ("r" + handedIn + "z").toLatin1());
}

// RUN refuses a download before touching the file: nothing is sent or published.
TEST_F(ProxyObjects, DownloadIsRefusedInRunMode) {
  enterRun();
  take();
  EXPECT_FALSE(command->DownloadFile(QStringLiteral("/nonexistent")));
  EXPECT_EQ(sent(), QByteArray());
  EXPECT_TRUE(take().empty());
}

// The failure is thrown to the caller with the command's own source, not published.
TEST_F(ProxyObjects, LotMessageBeforeRunFailsTowardsTheCaller) {
  const platform::Error error = caughtError([&] { command->LotMessage(QStringLiteral("A0")); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(error.source(), QStringLiteral("IPC, IIPCommand: LotMessage"));
}

// The mode is stored before the wrapper check throws; once the wrapper is restored, a later RUN
// subscribes normally.
TEST_F(ProxyObjects, RunWithoutWrapperFailsAndALaterRunSubscribes) {
  manager->setCommWrapper(nullptr);
  const platform::Error error = caughtError([&] { command->SetIPMode(RUN); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(error.source(), QStringLiteral("IPC, IIPCommand: SetIPMode"));
  EXPECT_EQ(command->IPMode(), RUN) << "the mode asked for stays stored";
  manager->setCommWrapper(wrapper);
  enterRun();
  feed(QByteArray("k") + char(26));
  EXPECT_EQ(sent(), QByteArray(1, char(26)));
}

// InitIPComm publishes its failure and returns false instead of throwing.
TEST_F(ProxyObjects, LinkTestWithoutWrapperPublishesItsFailure) {
  manager->setCommWrapper(nullptr);
  EXPECT_FALSE(manager->InitIPComm());
  const auto entries = take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].errorNumber(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(entries[0].errorSource(), QStringLiteral("Devicegate|IPManager"));
}

// The new-data channel is checked before the file is read or anything is sent.
TEST_F(ProxyObjects, DownloadWithoutNewDataChannelFailsBeforeAnythingIsSent) {
  manager->setNewDataChannel(nullptr);
  EXPECT_FALSE(command->DownloadFile(QStringLiteral("/nonexistent")));
  EXPECT_EQ(sent(), QByteArray());
  const auto entries = take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].errorNumber(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_EQ(entries[0].errorSource(), QStringLiteral("Devicegate|DownloadManager::DownLoadFile"));
}

// With no error channel, PublishError itself throws object-not-set, so the failure reaches the
// caller.
TEST_F(ProxyObjects, WithoutErrorChannelAFailureReachesTheCaller) {
  manager->setErrorChannel(nullptr);
  manager->setCommWrapper(nullptr);
  EXPECT_EQ(caughtErrorNumber([&] { manager->InitIPComm(); }), platform::RuntimeError::ObjectVariableNotSet);
}

// Only the text is cut to 255 characters; the 300-character source arrives whole.
TEST_F(ProxyObjects, ErrorRecordsCarryTheFirst255CharactersOfTheirText) {
  const QString longText(300, QLatin1Char('x'));
  const QString longSource(300, QLatin1Char('s'));
  Singletons::PublishError(-1, longSource, longText);
  const auto entries = take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].errorText(), longText.left(255));
  EXPECT_EQ(entries[0].errorSource(), longSource);
}
