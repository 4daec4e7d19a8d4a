/*
 * Runs the link on its own thread. Public calls post closures to a queue guarded by m_mutex, and
 * through call() they block on a promise until the link thread settles it. Each pass of run()
 * drains the queue, applies a stop's deadlines, fires the protocol's expired deadline and reads
 * the line. It then sleeps until the next deadline, for at most kSliceMs. The protocol reports
 * back through the listener methods, which settle the pending establish, send, answer-wait and
 * finishReception promises. A failed write is only recorded in writeToLine; afterProtocol turns it
 * into lineDown once the protocol call has returned.
 */
#include "platform/astm/linkworker.h"

#include "platform/astm/recordtype.h"
#include "platform/core/error.h"

#include <algorithm>

namespace platform::astm {

// m_thread is the last member declared, so the loop starts only after the protocol, mutex and
// queue exist.
LinkWorker::LinkWorker(ReceptionSink& sink) : m_sink(sink), m_protocol(*this), m_thread([this] { run(); }) {}

LinkWorker::~LinkWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  // This wakes a condition wait at once. While the line is open the loop may instead sit in the
  // transport's wait, which lasts at most kSliceMs. After the loop ends, failPending and
  // receptionFinished release every blocked caller.
  m_wake.notify_all();
  m_thread.join();
}

Millis LinkWorker::now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - m_start);
}

void LinkWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_all();
}

// The promise is shared because std::function needs a copyable closure. The caller blocks in
// get(), so this must not be called from the link's thread: its loop would never run the task.
// Every task here either sets the value or moves the promise into a member that later callbacks or
// shutdown settle.
template <typename T>
T LinkWorker::call(std::function<void(std::promise<T>&)> start) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  post([promise, start] { start(*promise); });
  return result.get();
}

void LinkWorker::run() {
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) break;
      // Tasks run outside the lock, so a task may post further tasks.
      tasks.swap(m_tasks);
    }
    m_now = now();
    for (auto& task : tasks) task();
    m_now = now();
    boundStopWait();
    if (const auto due = m_protocol.nextDeadline(); due && *due <= m_now) {
      m_protocol.handleExpiry(m_now);
      afterProtocol();
    }
    pollLine();

    int waitMs = kSliceMs;
    if (const auto due = m_protocol.nextDeadline())
      waitMs = static_cast<int>(std::clamp<long long>((*due - now()).count(), 0, kSliceMs));
    if (m_transport && m_transport->isOpen()) {
      {
        std::lock_guard lock(m_mutex);
        // Rechecked under the lock because notify_all cannot end the transport's wait. A task
        // posted meanwhile runs on the next pass instead of after a slice.
        if (!m_tasks.empty() || m_stop) continue;
      }
      m_transport->wait(waitMs);
    } else {
      std::unique_lock lock(m_mutex);
      m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_stop || !m_tasks.empty(); });
    }
  }
  failPending();
  receptionFinished();
}

void LinkWorker::failPending() {
  if (m_establishing) {
    m_establishing->set_value(false);
    m_establishing.reset();
  }
  // finishSend clears the records even when no send is pending.
  finishSend(false, LinkFailure::Cancelled);
  if (m_awaitingAnswer) settleAnswer(false);
}

void LinkWorker::pollLine() {
  if (!m_transport) return;
  if (!m_transport->isOpen()) {
    // Reopening is tried at most once per kReopenIntervalMs (5000 ms). attach sets m_nextOpen to
    // now, so its first attempt is immediate.
    if (m_now < m_nextOpen) return;
    m_nextOpen = m_now + Millis(kReopenIntervalMs);
    if (!m_transport->open()) {
      // A line that went down and cannot come back says why once, and again only when the reason changes.
      const QString why = m_transport->lastError();
      // m_lineProblem still holds the previous reason here, because setLineProblem runs after this
      // comparison.
      if (!m_reportedDown || why != m_lineProblem) m_log.event(QStringLiteral("cannot open %1: %2").arg(m_transport->name(), why));
      m_reportedDown = true;
      setLineProblem(why);
      return;
    }
    m_log.event(QStringLiteral("line %1 open").arg(m_transport->name()));
    m_reportedDown = false;
    setLineProblem({});
  }
  const QByteArray bytes = m_transport->read();
  if (!bytes.isEmpty()) {
    m_protocol.handleBytes(bytes, m_now);
    afterProtocol();
  }
  // A read may reveal that the transport has closed.
  if (!m_transport->isOpen()) lineDown(m_transport->lastError());
}

void LinkWorker::afterProtocol() {
  // The flag is checked only after each protocol call, so lineDown, which calls
  // m_protocol.lineLost, never runs inside the protocol's own writeToLine callback.
  if (!m_writeFailed) return;
  m_writeFailed = false;
  lineDown(m_writeError);
}

void LinkWorker::setLineProblem(const QString& why) {
  std::lock_guard lock(m_mutex);
  m_lineProblem = why;
}

QString LinkWorker::lineProblem() const {
  std::lock_guard lock(m_mutex);
  return m_lineProblem;
}

void LinkWorker::lineDown(const QString& why) {
  m_log.event(QStringLiteral("line down: %1").arg(why));
  setLineProblem(why);
  m_reportedDown = true;
  if (m_transport) m_transport->close();
  // The next open attempt comes one reopen interval later, for example at 12000 ms after a drop at
  // 7000 ms.
  m_nextOpen = m_now + Millis(kReopenIntervalMs);
  m_protocol.lineLost();
  if (m_awaitingAnswer) settleAnswer(false);
}

void LinkWorker::attach(std::unique_ptr<LinkTransport> transport) {
  // The unique_ptr is boxed in a shared_ptr so the closure stays copyable. Assigning to
  // m_transport destroys any previous transport, after the protocol is told the line is lost.
  auto shared = std::make_shared<std::unique_ptr<LinkTransport>>(std::move(transport));
  call<bool>([this, shared](std::promise<bool>& done) {
    if (m_transport) m_protocol.lineLost();
    m_transport = std::move(*shared);
    m_nextOpen = m_now;
    m_reportedDown = false;
    m_log.event(QStringLiteral("port %1 attached").arg(m_transport->name()));
    pollLine();
    done.set_value(true);
  });
}

void LinkWorker::detach() {
  call<bool>([this](std::promise<bool>& done) {
    if (m_transport) {
      m_log.event(QStringLiteral("port %1 detached").arg(m_transport->name()));
      m_protocol.lineLost();
      if (m_awaitingAnswer) settleAnswer(false);
    }
    m_transport.reset();
    done.set_value(true);
  });
}

void LinkWorker::setControlCharacters(const ControlCharacters& cc) {
  m_log.setControlCharacters(cc);
  call<bool>([this, cc](std::promise<bool>& done) {
    m_protocol.setControlCharacters(cc);
    done.set_value(true);
  });
}

void LinkWorker::setTimers(const LinkTimers& timers) {
  {
    std::lock_guard lock(m_mutex);
    // Kept under the mutex so timers() answers from any thread without waiting for the link.
    m_timersCopy = timers;
  }
  call<bool>([this, timers](std::promise<bool>& done) {
    m_protocol.setTimers(timers);
    done.set_value(true);
  });
}

LinkTimers LinkWorker::timers() const {
  std::lock_guard lock(m_mutex);
  return m_timersCopy;
}

bool LinkWorker::establish() { return establishLater().get(); }

std::future<bool> LinkWorker::establishLater() {
  auto promise = std::make_shared<std::promise<bool>>();
  std::future<bool> granted = promise->get_future();
  post([this, promise] {
    std::promise<bool>& result = *promise;
    // Three cases answer at once: cancelled, line not open (with its reason), or already
    // established. Otherwise the promise waits in m_establishing for lineGranted or lineRefused.
    if (cancelled()) {
      m_log.event(QStringLiteral("no session: cancelled"));
      result.set_value(false);
      return;
    }
    if (!m_transport || !m_transport->isOpen()) {
      const QString why = lineProblem();
      m_log.event(QStringLiteral("no session: the line is not open") + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
      result.set_value(false);
      return;
    }
    if (m_protocol.state() == LinkState::Established) {
      result.set_value(true);
      return;
    }
    m_establishing.emplace(std::move(result));
    m_protocol.requestLine(m_now);
    afterProtocol();
  });
  return granted;
}

SendOutcome LinkWorker::send(const QList<QByteArray>& records, LastFrameCheck beforeLastFrame,
                             LastFrameWent afterLastFrame) {
  // Without a check, holdLastFrame returns false and the last frame goes without a pause.
  const bool checks = static_cast<bool>(beforeLastFrame);
  SendStep step = call<SendStep>([this, records, checks](std::promise<SendStep>& result) {
    if (cancelled() || m_protocol.state() != LinkState::Established) {
      result.set_value({{false, LinkFailure::Cancelled, QString(), false}, false});
      return;
    }
    m_sending.emplace(std::move(result));
    m_records = records;
    m_checksLastFrame = checks;
    m_heldBecause.clear();
    m_interruptions = 0;
    m_protocol.sendRecords(records, m_now);
    afterProtocol();
  });
  // This can run more than once, because a message interrupted and sent again reaches its last
  // frame again.
  while (step.lastFrameHeld) {
    // Here, on the caller's thread: the link answers the peer meanwhile.
    QString why;
    // An exception from the check becomes the reason, so the message is held back and does not
    // stay held forever.
    try {
      why = beforeLastFrame();
    } catch (const std::exception& e) {
      why = QString::fromLocal8Bit(e.what());
    } catch (...) {
      why = QStringLiteral("the check before the last frame failed");
    }
    step = call<SendStep>([this, why, afterLastFrame](std::promise<SendStep>& result) {
      // The held frame's promise was settled by holdLastFrame, so this step needs a new one.
      m_sending.emplace(std::move(result));
      if (m_protocol.state() != LinkState::LastFrameHeld) {
        // The message ended while it was checked (cancelled, the line lost, held too long).
        finishSend(false, m_failureWhileHeld);
        return;
      }
      if (cancelled()) {
        m_protocol.releaseLine(m_now);
      } else {
        if (!why.isEmpty()) m_log.event(QStringLiteral("the last frame held back: %1").arg(why));
        // finishSend reports this reason only when the failure is NotRecorded.
        m_heldBecause = why;
        m_protocol.releaseLastFrame(why.isEmpty(), m_now);
      }
      // Written unless the write failed (the line then goes down below) or the frame was held back.
      const bool went = why.isEmpty() && !m_writeFailed && m_protocol.state() == LinkState::AwaitingFrameReply;
      if (went && afterLastFrame) afterLastFrame();
      afterProtocol();
    });
  }
  return step.outcome;
}

void LinkWorker::release() {
  call<bool>([this](std::promise<bool>& done) {
    m_protocol.releaseLine(m_now);
    afterProtocol();
    done.set_value(true);
  });
}

void LinkWorker::releaseAndAwaitAnswer() {
  // Does not block. answerSettled comes later, from receptionEnded (true) or from
  // answerNotReceived, lineDown, detach, abort, cancel or shutdown (false). It comes at once,
  // false, when nothing can answer.
  post([this] {
    m_protocol.releaseLine(m_now);
    afterProtocol();
    if (cancelled() || !m_transport || !m_transport->isOpen()) {
      m_sink.answerSettled(false);
      return;
    }
    m_awaitingAnswer = true;
    m_protocol.awaitPeer(m_now);
  });
}

void LinkWorker::abort() {
  call<bool>([this](std::promise<bool>& done) {
    giveUpOurSide();
    done.set_value(true);
  });
}

void LinkWorker::giveUpOurSide() {
  m_protocol.cancelAwaitPeer();
  if (m_awaitingAnswer) settleAnswer(false);
  // The line goes back (EOT) when the session or the enquiry is ours; a reception of the LIS's
  // goes on to its end.
  m_protocol.releaseLine(m_now);
  afterProtocol();
}

void LinkWorker::cancel() {
  {
    std::lock_guard lock(m_mutex);
    // Set before posting, so any queued task that checks cancelled() fails at once even before
    // this task runs.
    m_cancelled = true;
  }
  // Queued behind the command it cancels, so that command has begun when this runs.
  post([this] {
    m_log.event(QStringLiteral("calls on the line cancelled"));
    // NAK to the peer's ENQ from now until resume().
    m_protocol.refuseEnquiries(true);
    giveUpOurSide();
    failPending();
  });
}

void LinkWorker::resume() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = false;
  }
  post([this] {
    m_protocol.refuseEnquiries(false);
    m_protocol.refuseFrames(false);
  });
}

void LinkWorker::finishReception() {
  call<bool>([this](std::promise<bool>& done) {
    if (m_protocol.state() != LinkState::Receiving) {
      done.set_value(true);
      return;
    }
    const LinkTimers& timers = m_protocol.timers();
    // Only the first waiter sets the deadlines; later callers join the same wait. For example,
    // with stopFinish 10000 and stopLimit 20000 at m_now 5000, frames are refused from 15000 and
    // the reception is cut at 25000. With stopLimit 8000, max puts the cut at 15000.
    if (m_receptionFinished.empty()) {
      m_stopRefusesAt = m_now + timers.stopFinish;
      m_stopCutsAt = m_now + std::max(timers.stopFinish, timers.stopLimit);
      m_log.event(QStringLiteral("the LIS's message is taken to its end before the line is let go, within %1 s; "
                                 "its frames after that are refused, so the LIS sends it again later")
                      .arg(timers.stopFinish.count() / 1000.0));
    }
    m_receptionFinished.push_back(std::move(done));
  });
}

void LinkWorker::boundStopWait() {
  if (m_receptionFinished.empty()) return;
  if (m_stopRefusesAt && m_now >= *m_stopRefusesAt) {
    // Each deadline fires once and is then cleared.
    m_stopRefusesAt.reset();
    m_protocol.refuseFrames(true);
    m_log.event(QStringLiteral("the LIS's message did not end in time for the stop: its frames are refused from now on"));
  }
  if (m_stopCutsAt && m_now >= *m_stopCutsAt) {
    m_stopCutsAt.reset();
    m_log.event(QStringLiteral("the LIS's reception did not end in time for the stop: it is cut"));
    m_protocol.cutReception(m_now);
    afterProtocol();
  }
}

void LinkWorker::receptionFinished() {
  // Runs on every reception end and at thread end, so no finishReception caller stays blocked.
  for (std::promise<bool>& waiting : m_receptionFinished) waiting.set_value(true);
  m_receptionFinished.clear();
  m_stopRefusesAt.reset();
  m_stopCutsAt.reset();
}

bool LinkWorker::cancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

void LinkWorker::finishSend(bool complete, LinkFailure failure) {
  m_records.clear();
  m_checksLastFrame = false;
  if (!m_sending) return;
  auto promise = std::move(*m_sending);
  m_sending.reset();
  // peerMayHold can be true only for an incomplete send, and then only when the protocol says the
  // last frame went out unrefused.
  promise.set_value({{complete, failure, failure == LinkFailure::NotRecorded ? m_heldBecause : QString(),
                      !complete && m_protocol.peerMayHoldMessage()},
                     false});
}

void LinkWorker::settleAnswer(bool answered) {
  m_awaitingAnswer = false;
  m_sink.answerSettled(answered);
}

// --- LinkProtocolListener ----------------------------------------------------------------------

void LinkWorker::writeToLine(const QByteArray& bytes) {
  // After one failure, further writes from the same protocol call are dropped until afterProtocol
  // clears the flag and takes the line down.
  if (m_writeFailed) return;
  if (!m_transport || !m_transport->isOpen()) {
    m_writeFailed = true;
    m_writeError = QStringLiteral("the line is not open");
    return;
  }
  try {
    m_transport->write(bytes);
  } catch (const Error& e) {
    m_writeFailed = true;
    m_writeError = e.description();
  }
}

void LinkWorker::trace(bool outgoing, const QByteArray& bytes, const QString& comment) {
  m_log.frame(outgoing, bytes, comment);
}

void LinkWorker::lineGranted() {
  if (m_sending) {
    // The peer has had its turn after interrupting: the message goes again, whole.
    m_log.event(QStringLiteral("sending the interrupted message again"));
    // m_records still holds the message from the first send, so it goes again from its header.
    m_protocol.sendRecords(m_records, m_now);
    return;
  }
  if (m_establishing) {
    m_establishing->set_value(true);
    m_establishing.reset();
  }
}

void LinkWorker::lineRefused(LinkFailure failure) {
  m_log.event(QStringLiteral("no session: %1").arg(QLatin1String(linkFailureText(failure))));
  if (m_sending) {
    finishSend(false, failure);
    return;
  }
  if (m_establishing) {
    m_establishing->set_value(false);
    m_establishing.reset();
  }
}

bool LinkWorker::holdLastFrame() {
  if (!m_sending || !m_checksLastFrame) return false;
  // The caller checks on its own thread; the send goes on with its next step.
  auto promise = std::move(*m_sending);
  m_sending.reset();
  m_failureWhileHeld = LinkFailure::Cancelled;
  promise.set_value({{}, true});
  return true;
}

void LinkWorker::messageSent() {
  m_log.event(QStringLiteral("message of %1 records sent").arg(m_records.size()));
  finishSend(true, LinkFailure::None);
}

void LinkWorker::messageFailed(LinkFailure failure) {
  // Three interruptions are resent (the count goes 1, 2, 3); a fourth ends the send as
  // Interrupted.
  if (failure == LinkFailure::Interrupted && m_sending && m_interruptions < kMaxInterruptions) {
    ++m_interruptions;
    m_log.event(QStringLiteral("the LIS interrupted the message: it goes again after the LIS's turn"));
    m_protocol.requestLine(m_now);
    return;
  }
  m_log.event(QStringLiteral("message not sent: %1").arg(QLatin1String(linkFailureText(failure))));
  // An empty m_sending means the caller is checking a held frame; the failure is kept for send's
  // second step.
  if (!m_sending) m_failureWhileHeld = failure;
  finishSend(false, failure);
}

void LinkWorker::receptionBegan() {
  m_reception.clear();
  m_log.event(QStringLiteral("reception begins"));
}

bool LinkWorker::recordsReceived(const QList<QByteArray>& texts) {
  const qsizetype before = m_reception.size();
  m_reception.append(texts);
  // The messages these records end, each from the record after the last one handed on to its terminator.
  QList<QList<QByteArray>> ended;
  qsizetype from = 0;
  // Scanning starts at the new records, and from starts at 0 because kept messages were already
  // removed. For example, with [H,P] held and [O,L,H] arriving, the 'L' at index 3 closes
  // [H,P,O,L], and [H] is left for the next frame.
  for (qsizetype i = before; i < m_reception.size(); ++i) {
    if (recordTypeOf(m_reception.at(i)) != 'L') continue;
    ended << m_reception.mid(from, i + 1 - from);
    from = i + 1;
  }
  if (ended.isEmpty()) return true;
  const QString why = m_sink.messagesReceived(ended);
  if (!why.isEmpty()) {
    // Drops only this frame's records; the peer sends the refused frame again.
    m_reception.resize(before);
    m_log.event(QStringLiteral("the LIS's message could not be kept (%1): its last frame is refused, for the LIS to send it "
                               "again")
                    .arg(why));
    return false;
  }
  m_log.event(QStringLiteral("%1 kept before its last frame is answered")
                  .arg(ended.size() == 1 ? QStringLiteral("the LIS's message of %1 records").arg(ended.front().size())
                                         : QStringLiteral("%1 messages of the LIS").arg(ended.size())));
  m_reception.remove(0, from);
  return true;
}

void LinkWorker::receptionEnded(ReceptionEnd end) {
  switch (end) {
    case ReceptionEnd::Complete: m_log.event(QStringLiteral("reception ends (%1 records)").arg(m_reception.size())); break;
    case ReceptionEnd::Cut: m_log.event(QStringLiteral("reception cut (%1 records)").arg(m_reception.size())); break;
    case ReceptionEnd::OverLimit:
      m_log.event(QStringLiteral("reception refused: over %1 bytes (%2 records)")
                      .arg(LinkProtocol::kMaxReceptionBytes)
                      .arg(m_reception.size()));
      break;
  }
  // At this point m_reception holds only the records that were not handed on as kept messages. The
  // clear() leaves it empty for the next reception whatever the move left behind.
  const QList<QByteArray> records = std::move(m_reception);
  m_reception.clear();
  m_sink.receptionArrived(records, end);
  // Any end of a reception counts as the answer.
  if (m_awaitingAnswer) settleAnswer(true);
  receptionFinished();
}

void LinkWorker::answerNotReceived() {
  m_log.event(QStringLiteral("no answer from the LIS"));
  if (m_awaitingAnswer) settleAnswer(false);
}

}  // namespace platform::astm
