#pragma once
// The low-level protocol of the LIS line as a state machine without I/O or clock of its own: bytes
// and the current monotonic time go in, bytes to write and what happened come out through the
// listener, and nextDeadline() says when handleExpiry() must be called next. A timer only arms
// that call, so tests step through the 15 s and 30 s timeouts without waiting, and a timeout that
// belongs to a state already left finds no deadline and does nothing.
//
// States and what holds in each:
//   Neutral            the line is idle; an ENQ from the peer is answered with ACK.
//   AwaitingEnqReply   we sent ENQ; deadline = reply timer; enquiries sent <= 6.
//   EnqHoldOff         we want the line but wait (NAK to our ENQ, contention, the peer's turn
//                      after an interrupt); deadline = when to send ENQ again. An ENQ of the peer
//                      is answered and received first.
//   Established        we hold the line; no frame is waiting for a reply; frame number is the next.
//   AwaitingFrameReply a frame is out; deadline = reply timer; attempts of this frame <= 6.
//   LastFrameHeld      the frames before a message's last were taken; the last waits for
//                      releaseLastFrame; deadline = reply timer.
//   Receiving          the peer holds the line; deadline = frame-wait timer from our last reply.
//
// What one reception may hold is bounded: a frame over 247 bytes is refused (NAK) like any bad
// frame, without being kept, and once the record text of a reception would pass
// kMaxReceptionBytes every further frame is refused, so the peer gives its message up; the
// reception then ends as OverLimit and what it held of an unfinished message is not taken.
//
// The records a frame completes are handed to the listener before the frame is answered, so that a
// message can be kept before the answer to its last frame, after which the peer counts it delivered; a
// listener that cannot keep them has the frame refused.
//
// A frame that comes outside a reception (the peer is in the middle of a message it began with
// another process on this line, one that went away) is refused (NAK), never ignored: the peer then
// gives the message up after its retries and knows to send it again, and our own ENQ waits until the
// peer has ended its message (EOT) or fallen silent for the frame-wait timer, so that nothing of ours
// (an EOT after an ENQ it did not answer) can pass as the answer to its frame. While refusing
// enquiries (a process that stops) an ENQ of the peer is answered NAK: not ready.
//
// Roles: the workstation is the instrument. When both sides send ENQ the instrument has priority
// and sends ENQ again after 1 s; the computer system gives way and keeps off the line for 20 s.
#include "platform/astm/controlcharacters.h"
#include "platform/astm/framecodec.h"
#include "platform/astm/linktimers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace platform::astm {

enum class LinkRole { Instrument, ComputerSystem };

enum class LinkState { Neutral, AwaitingEnqReply, EnqHoldOff, Established, AwaitingFrameReply, LastFrameHeld, Receiving };

enum class LinkFailure {
  None,
  NoReply,          // the peer did not answer within the reply timer
  Busy,             // the peer kept refusing (NAK or contention) the enquiries
  TooManyRetries,   // a frame was refused six times
  Interrupted,      // the peer asked for the line (EOT in place of ACK)
  Cancelled,        // we gave up ourselves
  LineDown,         // the port went away
  NotRecorded,      // the message's last frame was held back: its going could not be recorded
  PeerGaveUp        // the message's last frame was held back past the reply timer: the peer stopped waiting
};

// How a reception ended: the peer's EOT, the peer fell silent or the line went down, or the
// reception went over its limit and was refused.
enum class ReceptionEnd { Complete, Cut, OverLimit };

const char* linkFailureText(LinkFailure failure);
const char* linkStateName(LinkState state);

class LinkProtocolListener {
 public:
  virtual ~LinkProtocolListener() = default;
  virtual void writeToLine(const QByteArray& bytes) = 0;
  // One line for the log: a frame or control character in or out, with what was made of it.
  virtual void trace(bool outgoing, const QByteArray& bytes, const QString& comment) = 0;
  virtual void lineGranted() {}
  virtual void lineRefused(LinkFailure) {}
  virtual void recordAcknowledged(int /*recordIndex*/) {}
  // Before a message's last frame first goes out (once the peer has it, the message is the peer's):
  // true holds it until releaseLastFrame, within the reply timer; held longer, the session ends (EOT)
  // and the message fails as PeerGaveUp.
  virtual bool holdLastFrame() { return false; }
  virtual void messageSent() {}
  virtual void messageFailed(LinkFailure) {}
  virtual void receptionBegan() {}
  // The records a frame completes (texts without CR), after the frame was checked and before it is
  // answered: false refuses the frame (NAK) as if it had not come, so the peer sends it again or, after
  // its retries, gives its message up. A message is the peer's until the answer to its last frame, so
  // whatever must be kept of it is kept here, before that answer.
  virtual bool recordsReceived(const QList<QByteArray>& /*texts*/) { return true; }
  virtual void receptionEnded(ReceptionEnd /*end*/) {}
  virtual void answerNotReceived() {}
};

class LinkProtocol {
 public:
  static constexpr int kMaxEnquiries = 6;
  static constexpr int kMaxFrameAttempts = 6;
  // Record text one reception may hold: some thousands of records, far more than any download.
  static constexpr qsizetype kMaxReceptionBytes = 1024 * 1024;

  LinkProtocol(LinkProtocolListener& listener, LinkRole role = LinkRole::Instrument, ControlCharacters cc = {},
               LinkTimers timers = {});

  void setControlCharacters(const ControlCharacters& cc);
  void setTimers(const LinkTimers& timers) { m_timers = timers; }
  const LinkTimers& timers() const { return m_timers; }
  LinkState state() const { return m_state; }
  bool wantsLine() const { return m_wantLine; }
  // From now on an ENQ of the peer is answered NAK (we are not ready), or again ACK.
  void refuseEnquiries(bool refuse) { m_refuseEnquiries = refuse; }
  // From now on every new frame of a reception is refused (NAK), so the peer gives its message up after
  // its retries and sends it again later; a frame accepted before is still acknowledged again. For a
  // process that stops and may not wait for the end of a long message.
  void refuseFrames(bool refuse) { m_refuseFrames = refuse; }
  // A reception under way ends now, as cut (the peer gets no more answers): for a stop whose time is up.
  void cutReception(Millis now);
  // The peer sent frames of a message we never accepted and has not ended it yet.
  bool peerInForeignMessage() const { return m_peerInForeignMessage; }

  // Asks for the line (ENQ now, or after a hold-off or the peer's reception).
  void requestLine(Millis now);
  // Sends the records (texts without CR) as one run of frames; the line must be Established.
  // False when it is not.
  bool sendRecords(const QList<QByteArray>& recordTexts, Millis now);
  // After a message failed: its last frame went out and the peer did not refuse it, so the peer may
  // hold the message though no acknowledgement reached us (it went unanswered, or we gave it up).
  bool peerMayHoldMessage() const { return m_peerMayHold; }
  // The last frame held (holdLastFrame) goes now, or, not to go, the session ends (EOT) and the message
  // fails as NotRecorded. False when no frame is held.
  bool releaseLastFrame(bool go, Millis now);
  // Gives the line back (EOT) or stops asking for it. A frame in flight, or held, is abandoned.
  void releaseLine(Millis now);
  // Waits for the peer to take the line within the answer timer (a query's answer).
  void awaitPeer(Millis now);
  void cancelAwaitPeer() { m_answerDeadline.reset(); }
  // The port went away: everything under way ends without a byte written.
  void lineLost();

  void handleBytes(const QByteArray& bytes, Millis now);
  void handleExpiry(Millis now);
  std::optional<Millis> nextDeadline() const;

 private:
  struct OutFrame {
    QByteArray text;
    bool last;         // ETX
    int record;
    bool endsRecord;
  };

  void handleByte(char c, Millis now);
  void flushNoise();
  void write(const QByteArray& bytes, const QString& comment);
  void writeControl(char c, const QString& comment);
  void enter(LinkState state, std::optional<Millis> deadline = std::nullopt);
  void tryEnquiry(Millis now);
  void onEnquiryReply(char c, Millis now);
  void onFrameReply(char c, Millis now);
  void sendCurrentFrame(Millis now, const QString& comment);
  // The message under way ends on our side: EOT, and the listener hears why.
  void giveUpMessage(const QString& comment, LinkFailure failure);
  void frameAccepted(Millis now, bool interrupted);
  void startReceiving(Millis now);
  void receiveByte(char c, Millis now);
  void processFrame(Millis now);
  void refuseFrame(const QByteArray& bytes, const QString& why);
  void endReception(bool byEot, Millis now);
  // A byte outside a reception that may belong to a frame of a message we never accepted; false when it
  // is none of that.
  bool strayByte(char c, Millis now);
  void strayFrameEnded(Millis now);
  QString controlName(char c) const;

  LinkProtocolListener& m_listener;
  LinkRole m_role;
  ControlCharacters m_cc;
  FrameCodec m_codec;
  LinkTimers m_timers;

  LinkState m_state = LinkState::Neutral;
  std::optional<Millis> m_deadline;
  std::optional<Millis> m_answerDeadline;
  QByteArray m_noise;

  // Sender
  bool m_wantLine = false;
  int m_enquiries = 0;
  Millis m_notBefore{0};
  std::vector<OutFrame> m_frames;
  size_t m_next = 0;
  int m_frameAttempts = 0;
  int m_frameNumber = 1;
  bool m_lastFrameReleased = false;
  bool m_peerMayHold = false;
  QByteArray m_currentFrame;

  // Receiver
  bool m_inFrame = false;
  QByteArray m_frameBuffer;  // the frame's first bytes, at most one over the longest frame
  qsizetype m_frameBytes = 0;  // bytes of the frame so far, those not kept included
  int m_expected = 1;
  int m_lastAccepted = -1;
  QByteArray m_recordBuffer;
  qsizetype m_receptionBytes = 0;  // record text taken in this reception
  bool m_overLimit = false;
  bool m_refuseEnquiries = false;
  bool m_refuseFrames = false;

  // Frames outside a reception
  bool m_inStrayFrame = false;
  qsizetype m_strayBytes = 0;
  bool m_peerInForeignMessage = false;
  Millis m_foreignMessageQuietAt{0};  // the peer's foreign message counts as ended at this time
};

}  // namespace platform::astm
