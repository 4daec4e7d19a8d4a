// The send queue and the LIS events: acknowledgements book only what was offered, a failing send is
// told once per outage and leaves its ids queued, one upload is awaited at a time, and what was
// tagged before a restart goes again.
#include "lis/manager/resultbooking.h"
#include "lis/screen/tests/lisscreenfixture.h"

namespace hostpanel::testsupport {
namespace {

class SendQueue : public LisScreenFixture {
 protected:
  SendQueue() {
    configure("IC_LISMode = 1, IC_LISActive = -1, IC_LISAutoSendCtl = -1");
    start();
  }
  int32_t taggedControl() {
    const int32_t id = addResult(2, 20);
    EXPECT_TRUE(resultComplete(id, 2));
    return id;
  }
};

TEST_F(SendQueue, KeepsEachIdOnceInOrderAndHandsOutIndependentCopies) {
  queue().AddToQueue(17);
  queue().AddToQueue(42);
  queue().AddToQueue(17);
  const auto copy = queue().Queue();
  queue().AddToQueue(5);
  queue().RemoveFromQueue(42);
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_EQ(copy->fieldText(17), "17");
  EXPECT_EQ(copy->fieldText(42), "42");
  EXPECT_EQ(queued(), (QList<int32_t>{17, 5}));
  queue().RemoveFromQueue(17);
  queue().RemoveFromQueue(5);
  EXPECT_EQ(queue().Queue()->Count(), 0);
}

TEST_F(SendQueue, AnAcknowledgementBooksOnlyIdsOfferedAndLeavesTheOthersQueued) {
  const int32_t a = taggedControl();
  command->inSession = true;  // b and c wait in the queue, not offered yet
  const int32_t b = taggedControl(), c = taggedControl();
  const int32_t stranger = addResult(2, 20);
  db.execute("UPDATE Results SET Res_LISSendTag = -1 WHERE Res_ID = ?", {stranger});
  ASSERT_EQ(command->sends, (QList<QList<int32_t>>{{a}}));
  // The LIS acknowledges a, b (never offered), a stranger and an id without a row.
  EXPECT_TRUE(acknowledge({a, b, stranger, 999999}));
  EXPECT_EQ((QList<int>{sendTag(a), sendCount(a)}), (QList<int>{0, 1}));
  EXPECT_EQ((QList<int>{sendTag(b), sendCount(b), sendTag(stranger), sendCount(stranger)}), (QList<int>{-1, 0, -1, 0}));
  EXPECT_EQ(queued(), (QList<int32_t>{b, c}));
  // The next send offers both; an acknowledgement of b alone keeps c queued.
  command->inSession = false;
  EXPECT_TRUE(panel->RetrySend());
  EXPECT_EQ(command->sends.last(), (QList<int32_t>{b, c}));
  EXPECT_TRUE(acknowledge({b}));
  EXPECT_EQ(queued(), QList<int32_t>{c});
  EXPECT_EQ(sendCount(b), 1);
  // An empty acknowledgement books nothing; an acknowledgement twice books once.
  EXPECT_TRUE(acknowledge({}));
  EXPECT_TRUE(acknowledge({b}));
  EXPECT_EQ(sendCount(b), 1);
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(SendQueue, IdsTheManagerBookedAsTheLisAcknowledgedThemOnlyLeaveTheQueue) {
  const int32_t a = taggedControl();
  command->inSession = true;
  const int32_t notOffered = taggedControl();
  ASSERT_EQ(command->sends, (QList<QList<int32_t>>{{a}}));
  // The manager booked a on its own thread; the event says so for a and for one never offered.
  db.execute("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = 1 WHERE Res_ID = ?", {a});
  auto sent = platform::astm::RecordDictionary::create();
  for (const int32_t id : {a, notOffered}) sent->addField(id, QString::fromLatin1(hostlink::ResultBooking::kBooked));
  QVariant v = platform::astm::RecordDictionary::holding(sent);
  EXPECT_TRUE(events.OnPublisherEvent(hostlink::LIS_MGR_EVENT_SUCCESSFUL_SENDS, v));
  EXPECT_EQ(queued(), QList<int32_t>{notOffered});
  EXPECT_EQ((QList<int>{sendTag(a), sendCount(a), sendTag(notOffered), sendCount(notOffered)}), (QList<int>{0, 1, -1, 0}));
  EXPECT_FALSE(queue().AwaitingAnswer());
  EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(SendQueue, OneUploadIsAwaitedAtATimeAndALostAnswerIsGivenUpAfterTwoIdleLooks) {
  const int32_t a = taggedControl();
  const int32_t b = taggedControl();  // the answer to a's upload is awaited: b waits
  EXPECT_EQ(command->sends, (QList<QList<int32_t>>{{a}}));
  EXPECT_FALSE(panel->RetrySend());
  EXPECT_TRUE(panel->RetrySend());  // two looks at an idle manager: the answer is lost
  EXPECT_EQ(command->sends.last(), (QList<int32_t>{a, b}));
  EXPECT_TRUE(acknowledge({a, b}));
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_FALSE(panel->RetrySend());  // nothing left
  EXPECT_EQ(command->sends.size(), 2);
}

TEST_F(SendQueue, AFailingSendIsToldOncePerOutageAndItsIdsGoAgainWithTheRetry) {
  command->raiseNumber = platform::RuntimeError::ObjectVariableNotSet;  // as outside a session
  const int32_t a = taggedControl();
  const int32_t b = taggedControl();
  EXPECT_EQ(command->sends.size(), 2);
  EXPECT_FALSE(panel->RetrySend());
  // The manager's own error events of sends in the same outage are not told again.
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_LIS_UNAVAILABLE,
                       " | Manager::ProcessLISSend | Command::m_objResultsTimer_TimerExpired"));
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_EQ(recorder.errors[0].number, platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(recorder.errors[0].source.endsWith(
      " | ResultQueueManager::SendQueue | LISScreenASTMEvents::ISubscriber_OnPublisherEvent"));
  EXPECT_EQ(queued(), (QList<int32_t>{a, b}));
  // An upload that reached the LIS with nothing acknowledged does not end the outage.
  EXPECT_TRUE(acknowledge({}));
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_LIS_UNAVAILABLE, " | Command::m_objResultsTimer_TimerExpired"));
  EXPECT_EQ(recorder.errors.size(), 1);
  // The LIS is back: the retry sends both, the acknowledgement ends the outage.
  command->raiseNumber = 0;
  EXPECT_TRUE(panel->RetrySend());
  EXPECT_TRUE(acknowledge({a, b}));
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_EQ((QList<int>{sendCount(a), sendCount(b), sendTag(a), sendTag(b)}), (QList<int>{1, 1, 0, 0}));
  // A new outage is told again; errors that are not of a send are always told.
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_LIS_IN_SESSION, " | Command::ILISMgrCommand_SendResults"));
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_LIS_IN_SESSION, " | Command::ILISMgrCommand_SendResults"));
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_TERM_CODE_INVALID, " | Manager::ProcessTermCode"));
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_TERM_CODE_INVALID, " | Manager::ProcessTermCode"));
  ASSERT_EQ(recorder.errors.size(), 4);
  EXPECT_EQ(recorder.errors[1].source,
            " | Command::ILISMgrCommand_SendResults | LISScreenASTMEvents::ISubscriber_OnPublisherEvent");
  EXPECT_EQ(recorder.errors[3].number, hostlink::LIS_MGR_ERROR_TERM_CODE_INVALID);
}

TEST_F(SendQueue, TheRetryWaitsForAnActiveLisAndAnIdleManagerAndARestartQueuesTaggedResultsAgain) {
  command->inSession = true;
  const int32_t a = taggedControl();
  EXPECT_TRUE(command->sends.isEmpty());
  EXPECT_FALSE(panel->RetrySend());
  command->inSession = false;
  // A restart: a new panel over the same database finds a still tagged.
  configure("IC_LISActive = 0");
  start();
  EXPECT_EQ(queued(), QList<int32_t>{a});
  EXPECT_FALSE(panel->RetrySend());  // the LIS is not active
  configure("IC_LISActive = -1");
  start();
  EXPECT_TRUE(panel->RetrySend());
  EXPECT_EQ(command->sends, (QList<QList<int32_t>>{{a}}));
  EXPECT_EQ(panel->RetryInterval(), LISScreenControlPanel::kRetryIntervalMs);
}

class SendQueueOnAFullDisk : public FillableDisk, public SendQueue {};

// The LIS acknowledged a result and the disk is full: its booking cannot be written. It is not sent
// again at the retries that follow (once a cycle), the failure is told once, and the booking is written
// at the first retry after there is room; a host started anew before that sends it once more (its tag
// is still set), and no more.
TEST_F(SendQueueOnAFullDisk, AnAcknowledgedResultIsNotSentAgainWhileItsBookingWaitsToBeWritten) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "started anew on the full disk" : "room again");
    command->sends.clear();
    recorder.errors.clear();
    const int32_t a = taggedControl();
    ASSERT_EQ(command->sends, QList<QList<int32_t>>{{a}});
    disk.setFull(true);
    EXPECT_FALSE(acknowledge({a}));
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors[0].source.contains(QStringLiteral("ResultQueueManager::UpdateResultsSent")))
        << recorder.errors[0].source.toStdString();
    EXPECT_TRUE(queued().isEmpty());
    for (int retry = 0; retry < 5; ++retry) EXPECT_FALSE(panel->RetrySend());
    // Asked to send it by hand while it waits, the panel does not either.
    panel->SendTaggedRecords({a});
    EXPECT_EQ(command->sends.size(), 1);
    EXPECT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ((QList<int>{sendTag(a), sendCount(a)}), (QList<int>{-1, 0}));
    if (restart) {
      start();
      EXPECT_EQ(queued(), QList<int32_t>{a});
      EXPECT_TRUE(panel->RetrySend());
      EXPECT_FALSE(acknowledge({a}));
      for (int retry = 0; retry < 5; ++retry) EXPECT_FALSE(panel->RetrySend());
      EXPECT_EQ(command->sends.size(), 2);
    }
    disk.setFull(false);
    EXPECT_FALSE(panel->RetrySend());
    EXPECT_EQ((QList<int>{sendTag(a), sendCount(a)}), (QList<int>{0, 1}));
    EXPECT_EQ(queue().AwaitingBooking(), 0);
    EXPECT_EQ(command->sends.size(), restart ? 2 : 1);
    EXPECT_TRUE(queued().isEmpty());
  }
}

TEST_F(SendQueue, LisEventsAreAnsweredAndPassedOnAsTheHostExpects) {
  for (int32_t id : {4, 5, 6, 7, 0, 99}) {
    QVariant v(1);
    EXPECT_TRUE(events.OnPublisherEvent(id, v)) << id;
  }
  QVariant none(0);
  EXPECT_TRUE(events.OnPublisherEvent(2, none));
  EXPECT_TRUE(events.OnPublisherEvent(3, none));
  EXPECT_EQ(recorder.receptions, (QList<int32_t>{2, 3}));
  EXPECT_TRUE(lisError(hostlink::LIS_MGR_ERROR_HEADER_PASSWORD, "src"));
  ASSERT_EQ(recorder.errors.size(), 1);
  EXPECT_EQ(recorder.errors[0].number, hostlink::LIS_MGR_ERROR_HEADER_PASSWORD);
  EXPECT_EQ(recorder.errors[0].source, "src | LISScreenASTMEvents::ISubscriber_OnPublisherEvent");
  QVariant wrong(QStringLiteral("no record"));
  EXPECT_FALSE(events.OnPublisherEvent(8, wrong));
  EXPECT_FALSE(events.OnPublisherEvent(1, wrong));
  EXPECT_EQ(recorder.errors.size(), 3);
  EXPECT_EQ(recorder.errors[1].number, platform::RuntimeError::TypeMismatch);
}

}  // namespace
}  // namespace hostpanel::testsupport
