#pragma once
// The send queue: the ids of results offered to the LIS and not yet acknowledged, in the order they
// were added, each once. Every send hands the LIS manager a copy of the whole queue, so an id that
// was not acknowledged goes out again with the next one; an id leaves when the LIS acknowledged it
// (its row then has the send tag cleared and the send count raised) or when the user clears it.
//
// The queue itself lives in memory; the database keeps the send tags. At Init the queue takes in
// again every result whose tag is still set, so that a restart strands nothing.
//
// One upload at a time: after a send the queue waits for the manager's answer (LIS event 8, or an
// error event of the send) before it offers again, so that a retry cannot send the ids of an upload
// whose acknowledgement is still on its way. An answer that never comes (the manager seen idle at
// two looks) counts as lost. An acknowledgement books only ids that were offered and not yet
// booked. A send that fails is reported once per outage: the first failure since the LIS last
// acknowledged a result. An acknowledged id whose booking cannot be written (a full disk) is not
// offered again: the booking is retried with every retry of the panel.
#include "lis/manager/ilismgrcommand.h"
#include "platform/astm/recorddictionary.h"

#include <QList>
#include <QSet>
#include <cstdint>
#include <memory>

namespace hostpanel {

class LISScreenDAWrapper;
class LISScreenResultsOnlyData;

class ResultQueueManager {
 public:
  enum class SendOutcome { Sent, Empty, AwaitingAnswer, Failed };

  ResultQueueManager();
  ~ResultQueueManager();
  ResultQueueManager(const ResultQueueManager&) = delete;
  ResultQueueManager& operator=(const ResultQueueManager&) = delete;

  // A new dictionary of the queued ids (key the id, item its decimal text); never null.
  platform::astm::RecordPtr Queue() const;
  // Books the acknowledged ids of an upload (LIS event 8) in one transaction. They leave the queue
  // whether or not the booking is written: one that failed (a full disk) raises, and its ids wait
  // unsent for RetryBookings (after a stop, their tags still set, the next start sends them once more).
  void UpdateResultsSent(const platform::astm::RecordPtr& dctSentResults);
  // Writes the bookings that failed before; true when none waits any more. A failure is told once
  // (the first, raised by UpdateResultsSent, counts) until a booking is written again.
  bool RetryBookings();
  int AwaitingBooking() const { return static_cast<int>(m_awaitingBooking.size()); }
  // askedAgain: a person asked for a result the LIS acknowledged before (a resend); it goes marked so
  // (ResultBooking::kAskedAgain) and its acknowledgement counts again. Any other result goes only while
  // the LIS has not acknowledged it.
  void AddToQueue(int32_t lResultID, bool askedAgain = false);
  // Opens member 55 without a row, binds the booking row and queues the results still tagged.
  void Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper);

  // A cleared result is never sent.
  void RemoveFromQueue(int32_t lResultID);
  bool IsQueued(int32_t lResultID) const { return m_queued.contains(lResultID); }
  int Count() const { return static_cast<int>(m_order.size()); }
  const QList<int32_t>& ids() const { return m_order; }

  // Hands the queue to SendResults unless it is empty or an answer is awaited. Never raises: a failure
  // leaves the ids queued and is reported (once per outage) to the library's LIS error reporter.
  SendOutcome SendQueue(hostlink::ILISMgrCommand& command);
  // A send failed (an LIS error event of a send): answers whether it is the outage's first.
  bool NoteSendFailure();
  // The manager was seen idle / in session while the queue awaits an answer.
  void NoteManagerIdle();
  void NoteManagerBusy() { m_idleLooks = 0; }
  bool AwaitingAnswer() const { return m_awaitingAnswer; }

 private:
  void forget(const QList<int32_t>& ids);
  void requeueTagged();
  // Books every id awaiting its booking; those written leave the list, also when a later one fails.
  void writeBookings();

  QList<int32_t> m_order;
  QSet<int32_t> m_queued;
  QSet<int32_t> m_offered;  // offered to the manager, not yet acknowledged
  QSet<int32_t> m_askedAgain;  // queued, a resend a person asked for
  bool m_awaitingAnswer = false;
  int m_idleLooks = 0;
  bool m_failureReported = false;
  QList<int32_t> m_awaitingBooking;  // acknowledged by the LIS, the booking not yet written
  bool m_bookingFailureTold = false;
  std::shared_ptr<LISScreenDAWrapper> m_objDAWrapper;
  std::unique_ptr<LISScreenResultsOnlyData> m_objResultsOnlyData;
};

}  // namespace hostpanel
