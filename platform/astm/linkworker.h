#pragma once
// The link's own thread: it owns the transport and the protocol state machine, reads the line,
// fires the protocol's deadlines and answers the peer at once, whatever the caller's thread is
// doing. Callers hand it commands and wait for their outcome; receptions go to the sink as whole
// runs of records.
//
// A message that the peer interrupts (EOT in place of ACK) is sent again from its header once the
// peer has had its turn, up to three times: a message counts only when all of it got through.
#include "platform/astm/linklog.h"
#include "platform/astm/linkprotocol.h"
#include "platform/astm/linktransport.h"

#include <QList>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::astm {

class ReceptionSink {
 public:
  virtual ~ReceptionSink() = default;
  // Called on the link's thread, with the records of the reception not handed on as kept messages.
  virtual void receptionArrived(const QList<QByteArray>& records, ReceptionEnd end) = 0;
  // Called on the link's thread before the frame that ends these messages (each from the record after the
  // last message kept to its terminator) is answered: the messages are the peer's until that answer. An
  // empty answer says they are kept and handed on (they are no part of the reception's records then);
  // any other refuses the frame, so the peer sends it again, and says why.
  virtual QString messagesReceived(const QList<QList<QByteArray>>& messages) = 0;
  virtual void answerSettled(bool answered) = 0;
};

struct SendOutcome {
  bool complete = false;
  LinkFailure failure = LinkFailure::None;
  QString heldBecause;  // NotRecorded: what the check before the last frame answered
  bool peerMayHold = false;  // not complete, but the last frame went out unrefused (LinkProtocol::peerMayHoldMessage)
};

// Asked on the caller's thread, inside send, before a message's last frame first goes out, while the
// link holds that frame and goes on answering the peer: an empty answer lets the frame go, any other
// holds the message back and says why.
using LastFrameCheck = std::function<QString()>;
// Run on the link's thread, inside send, right after the bytes of a message's last frame were first
// handed to the line (after a LastFrameCheck let it go). It must not block or raise.
using LastFrameWent = std::function<void()>;

class LinkWorker : private LinkProtocolListener {
 public:
  static constexpr int kMaxInterruptions = 3;
  static constexpr int kSliceMs = 20;
  static constexpr int kReopenIntervalMs = 5000;

  explicit LinkWorker(ReceptionSink& sink);
  ~LinkWorker() override;
  LinkWorker(const LinkWorker&) = delete;
  LinkWorker& operator=(const LinkWorker&) = delete;

  // The link uses this transport from now on and opens it when it is not open.
  void attach(std::unique_ptr<LinkTransport> transport);
  // The link lets go of its transport (without closing it); what was under way ends.
  void detach();
  void setControlCharacters(const ControlCharacters& cc);
  void setTimers(const LinkTimers& timers);
  LinkTimers timers() const;
  LinkLog& log() { return m_log; }

  // From any thread: why the line is not open (it went down, or cannot be opened again); empty while
  // it is open or before it was tried.
  QString lineProblem() const;

  // Asks for the line; true when the peer granted it.
  bool establish();
  // The same, answered later: the caller may do other work while it waits.
  std::future<bool> establishLater();
  // Sends the records as one message on the established line; returns when it got through or not.
  SendOutcome send(const QList<QByteArray>& records, LastFrameCheck beforeLastFrame = {},
                   LastFrameWent afterLastFrame = {});
  // Ends our session (EOT).
  void release();
  // Ends our session and waits for the peer's answer; the sink hears answerSettled.
  void releaseAndAwaitAnswer();
  // Gives up whatever is under way on our side.
  void abort();
  // From any thread, without waiting for the link: the establish, send or wait for an answer that
  // a caller is blocked in ends at once as cancelled (the line given back where the session is
  // ours), and every later one fails at once until resume(). A process that stops calls it before
  // it tells the caller's thread to stop, so that thread is not held until the protocol gives up.
  // From cancel() to resume() the peer's ENQ is answered NAK: a process that stops takes no new message.
  void cancel();
  void resume();
  // Between cancel() and resume(): what fails then fails because the process stops, not because the peer
  // or the line did.
  bool callsCancelled() const { return cancelled(); }
  // For a stop, after cancel(): returns once a reception under way has ended (the peer's EOT, its
  // silence past the frame-wait timer, the reception's limit, or the line lost), at once when none is,
  // and within the timers' stopLimit in any case: past stopFinish every new frame is refused, so the peer
  // gives its message up and sends it again later; at stopLimit the reception is cut. A message the peer
  // began is taken whole, or it knows the message did not get through.
  void finishReception();

 private:
  void run();
  void post(std::function<void()> task);
  template <typename T>
  T call(std::function<void(std::promise<T>&)> start);
  Millis now() const;
  void pollLine();
  void afterProtocol();
  void lineDown(const QString& why);
  void setLineProblem(const QString& why);
  void finishSend(bool complete, LinkFailure failure);
  void settleAnswer(bool answered);
  bool cancelled() const;
  void giveUpOurSide();
  // Nobody may be left waiting on a command: what is still pending ends as cancelled.
  void failPending();
  // Those waiting in finishReception go on.
  void receptionFinished();
  // A stop waits for the reception: refuses its frames or cuts it when its time has come.
  void boundStopWait();

  // LinkProtocolListener, on the link's thread
  void writeToLine(const QByteArray& bytes) override;
  void trace(bool outgoing, const QByteArray& bytes, const QString& comment) override;
  void lineGranted() override;
  void lineRefused(LinkFailure failure) override;
  bool holdLastFrame() override;
  void messageSent() override;
  void messageFailed(LinkFailure failure) override;
  void receptionBegan() override;
  bool recordsReceived(const QList<QByteArray>& texts) override;
  void receptionEnded(ReceptionEnd end) override;
  void answerNotReceived() override;

  ReceptionSink& m_sink;
  LinkLog m_log;
  LinkProtocol m_protocol;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<std::function<void()>> m_tasks;
  bool m_stop = false;
  bool m_cancelled = false;
  LinkTimers m_timersCopy;  // for readers on other threads
  QString m_lineProblem;    // written on the link's thread, read on any

  // Link thread only
  std::unique_ptr<LinkTransport> m_transport;
  Millis m_now{0};
  Millis m_nextOpen{0};
  bool m_writeFailed = false;
  QString m_writeError;
  bool m_reportedDown = false;
  std::optional<std::promise<bool>> m_establishing;
  // A step of a send: its outcome, or the last frame held for the caller's check.
  struct SendStep {
    SendOutcome outcome;
    bool lastFrameHeld = false;
  };
  std::optional<std::promise<SendStep>> m_sending;
  QList<QByteArray> m_records;
  bool m_checksLastFrame = false;
  QString m_heldBecause;
  LinkFailure m_failureWhileHeld = LinkFailure::Cancelled;  // how a message ended while its caller checked
  int m_interruptions = 0;
  bool m_awaitingAnswer = false;
  QList<QByteArray> m_reception;
  std::vector<std::promise<bool>> m_receptionFinished;  // finishReception callers, until it ends
  std::optional<Millis> m_stopRefusesAt;  // a stop waits for the reception: new frames refused from then
  std::optional<Millis> m_stopCutsAt;     // ... and the reception cut then

  std::thread m_thread;
};

}  // namespace platform::astm
