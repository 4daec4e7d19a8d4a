/*
 * Drives the LIS line as both sender and receiver through one state, m_state, with one timeout per
 * state in m_deadline that every enter() replaces. To send, requestLine and tryEnquiry send ENQ,
 * and onEnquiryReply turns an ACK into Established. sendRecords then cuts the records into frames,
 * and sendCurrentFrame, onFrameReply and frameAccepted move through them one reply at a time. To
 * receive, handleByte answers the peer's ENQ through startReceiving, receiveByte gathers each
 * frame up to its LF, and processFrame checks it, hands on the records it completes and answers
 * ACK or NAK. EOT or the frame-wait timeout ends the reception in endReception, which resumes a
 * pending request.
 */
#include "platform/astm/linkprotocol.h"

#include <algorithm>

namespace platform::astm {

const char* linkFailureText(LinkFailure failure) {
  switch (failure) {
    case LinkFailure::None: return "no failure";
    case LinkFailure::NoReply: return "the LIS did not answer in time";
    case LinkFailure::Busy: return "the LIS kept refusing the line";
    case LinkFailure::TooManyRetries: return "the LIS refused a frame six times";
    case LinkFailure::Interrupted: return "the LIS interrupted the message";
    case LinkFailure::Cancelled: return "the message was given up";
    case LinkFailure::LineDown: return "the line is down";
    case LinkFailure::NotRecorded: return "the message's going could not be recorded";
    case LinkFailure::PeerGaveUp: return "the LIS gave up waiting for the message's last frame, held back too long";
  }
  return "unknown";
}

const char* linkStateName(LinkState state) {
  switch (state) {
    case LinkState::Neutral: return "neutral";
    case LinkState::AwaitingEnqReply: return "awaiting reply to ENQ";
    case LinkState::EnqHoldOff: return "waiting to ask again";
    case LinkState::Established: return "established";
    case LinkState::AwaitingFrameReply: return "awaiting reply to frame";
    case LinkState::LastFrameHeld: return "last frame held";
    case LinkState::Receiving: return "receiving";
  }
  return "unknown";
}

LinkProtocol::LinkProtocol(LinkProtocolListener& listener, LinkRole role, ControlCharacters cc, LinkTimers timers)
    : m_listener(listener), m_role(role), m_cc(cc), m_codec(cc), m_timers(timers) {}

void LinkProtocol::setControlCharacters(const ControlCharacters& cc) {
  m_cc = cc;
  // The codec is rebuilt so that frames are built and parsed with the same characters the state
  // machine watches for.
  m_codec = FrameCodec(cc);
}

QString LinkProtocol::controlName(char c) const {
  if (c == m_cc.ack) return QStringLiteral("ACK");
  if (c == m_cc.nak) return QStringLiteral("NAK");
  if (c == m_cc.enq) return QStringLiteral("ENQ");
  if (c == m_cc.eot) return QStringLiteral("EOT");
  return QStringLiteral("0x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
}

void LinkProtocol::write(const QByteArray& bytes, const QString& comment) {
  m_listener.trace(true, bytes, comment);
  m_listener.writeToLine(bytes);
}

void LinkProtocol::writeControl(char c, const QString& comment) { write(QByteArray(1, c), comment); }

// Every change of state replaces the deadline, and with none given it is cleared, so a timer of
// the state left never acts in the new one.
void LinkProtocol::enter(LinkState state, std::optional<Millis> deadline) {
  m_state = state;
  m_deadline = deadline;
}

// Returns the earlier of the state's deadline and the answer deadline: with 15000 and 30000, the
// next call is due at 15000.
std::optional<Millis> LinkProtocol::nextDeadline() const {
  if (m_deadline && m_answerDeadline) return std::min(*m_deadline, *m_answerDeadline);
  return m_deadline ? m_deadline : m_answerDeadline;
}

// --- sender: establishment ---------------------------------------------------------------------

void LinkProtocol::requestLine(Millis now) {
  // When we are already asking for or holding the line, the call changes nothing and the enquiry
  // count is not restarted. From Receiving the wish is kept while tryEnquiry waits, and
  // endReception tries again once the peer is done.
  if (m_state == LinkState::Established || m_state == LinkState::AwaitingFrameReply ||
      m_state == LinkState::LastFrameHeld || m_state == LinkState::AwaitingEnqReply || m_state == LinkState::EnqHoldOff)
    return;
  m_wantLine = true;
  m_enquiries = 0;
  tryEnquiry(now);
}

void LinkProtocol::tryEnquiry(Millis now) {
  // Only a wanted line in Neutral or EnqHoldOff sends anything. In Receiving this returns and
  // leaves m_wantLine set for endReception.
  if (!m_wantLine || (m_state != LinkState::Neutral && m_state != LinkState::EnqHoldOff)) return;
  // The foreign message counts as ended once the peer has stayed quiet until
  // m_foreignMessageQuietAt, or once its EOT has cleared the flag in strayByte.
  if (m_peerInForeignMessage && now >= m_foreignMessageQuietAt) m_peerInForeignMessage = false;
  if (m_peerInForeignMessage) {
    // Our ENQ now would stand where the peer waits for the answer to its frame.
    enter(LinkState::EnqHoldOff, std::max(m_notBefore, m_foreignMessageQuietAt));
    return;
  }
  if (now < m_notBefore) {
    enter(LinkState::EnqHoldOff, m_notBefore);
    return;
  }
  ++m_enquiries;
  enter(LinkState::AwaitingEnqReply, now + m_timers.reply);
  writeControl(m_cc.enq, QStringLiteral("asking for the line (attempt %1)").arg(m_enquiries));
}

void LinkProtocol::onEnquiryReply(char c, Millis now) {
  if (c == m_cc.ack) {
    m_listener.trace(false, QByteArray(1, c), QStringLiteral("line granted"));
    m_wantLine = false;
    // Frame numbers start at 1 in every session for which the line is granted.
    m_frameNumber = 1;
    enter(LinkState::Established);
    m_listener.lineGranted();
    return;
  }
  const bool contention = c == m_cc.enq;
  // Any other byte is noise. The state and its reply deadline stay, so the ENQ is still answered
  // or times out.
  if (!contention && c != m_cc.nak) {
    m_noise.append(c);
    return;
  }
  // The refusal of the sixth ENQ ends the request. With kMaxEnquiries 6, a refusal of any of ENQs
  // 1 to 5 brings a hold-off and a new ENQ. Contention counts toward this limit as well; only the
  // wait differs by role.
  if (m_enquiries >= kMaxEnquiries) {
    m_listener.trace(false, QByteArray(1, c), QStringLiteral("refused again: giving up after %1 enquiries").arg(m_enquiries));
    m_wantLine = false;
    enter(LinkState::Neutral);
    m_listener.lineRefused(LinkFailure::Busy);
    return;
  }
  Millis wait = m_timers.busyRetry;
  QString comment = QStringLiteral("LIS busy: asking again in %1 ms").arg(wait.count());
  if (contention) {
    wait = m_role == LinkRole::Instrument ? m_timers.contentionInstrument : m_timers.contentionComputer;
    comment = m_role == LinkRole::Instrument
                  ? QStringLiteral("contention: the instrument goes first, ENQ again in %1 ms").arg(wait.count())
                  : QStringLiteral("contention: giving way to the instrument for %1 ms").arg(wait.count());
  }
  m_listener.trace(false, QByteArray(1, c), comment);
  m_notBefore = now + wait;
  enter(LinkState::EnqHoldOff, m_notBefore);
}

// --- sender: transfer --------------------------------------------------------------------------

bool LinkProtocol::sendRecords(const QList<QByteArray>& recordTexts, Millis now) {
  if (m_state != LinkState::Established) return false;
  m_frames.clear();
  m_next = 0;
  m_peerMayHold = false;
  for (int i = 0; i < recordTexts.size(); ++i) {
    // Each record gets its CR before splitting, so the CR travels in its last piece, which is
    // marked both last and endsRecord. Example: two records, the first split in two, give the
    // frames (record 0, not last), (record 0, last), (record 1, last).
    const QList<QByteArray> parts = FrameCodec::splitText(recordTexts[i] + m_cc.cr);
    for (int k = 0; k < parts.size(); ++k) {
      const bool endsRecord = k + 1 == parts.size();
      m_frames.push_back(OutFrame{parts[k], endsRecord, i, endsRecord});
    }
  }
  // With no records, the message counts as sent at once and the line stays Established, with no
  // frame written.
  if (m_frames.empty()) {
    m_listener.messageSent();
    return true;
  }
  m_frameAttempts = 1;
  sendCurrentFrame(now, QStringLiteral("frame %1").arg(m_frameNumber));
  return true;
}

void LinkProtocol::sendCurrentFrame(Millis now, const QString& comment) {
  // The listener is asked only on the first attempt of the message's last frame. A resend after
  // NAK, or the send that follows releaseLastFrame (m_lastFrameReleased), goes without asking.
  if (m_next + 1 == m_frames.size() && m_frameAttempts == 1 && !m_lastFrameReleased && m_listener.holdLastFrame()) {
    enter(LinkState::LastFrameHeld, now + m_timers.reply);
    return;
  }
  m_lastFrameReleased = false;
  // From here until the peer acknowledges, or refuses six times, a failure leaves open whether the
  // peer holds the message.
  if (m_next + 1 == m_frames.size()) m_peerMayHold = true;
  const OutFrame& f = m_frames[m_next];
  m_currentFrame = m_codec.frame(m_frameNumber, f.text, f.last);
  enter(LinkState::AwaitingFrameReply, std::nullopt);
  write(m_currentFrame, comment);
  // The reply timer runs from the moment every byte was handed to the line.
  m_deadline = now + m_timers.reply;
}

// Works only in LastFrameHeld. The frame keeps its number and attempt count, and the flag makes
// sendCurrentFrame send it instead of holding it again.
bool LinkProtocol::releaseLastFrame(bool go, Millis now) {
  if (m_state != LinkState::LastFrameHeld) return false;
  if (!go) {
    giveUpMessage(QStringLiteral("end of session: the last frame held back"), LinkFailure::NotRecorded);
    return true;
  }
  m_lastFrameReleased = true;
  sendCurrentFrame(now, QStringLiteral("frame %1").arg(m_frameNumber));
  return true;
}

// Ends a message on our side while the peer waits for a frame or its answer. The frames are
// dropped, the line goes Neutral, EOT ends the session, and only then does the listener learn the
// failure.
void LinkProtocol::giveUpMessage(const QString& comment, LinkFailure failure) {
  m_frames.clear();
  m_lastFrameReleased = false;
  enter(LinkState::Neutral);
  writeControl(m_cc.eot, comment);
  m_listener.messageFailed(failure);
}

void LinkProtocol::onFrameReply(char c, Millis now) {
  if (c == m_cc.ack) {
    m_listener.trace(false, QByteArray(1, c), QStringLiteral("frame %1 accepted").arg(m_frameNumber));
    frameAccepted(now, false);
    return;
  }
  if (c == m_cc.eot) {
    m_listener.trace(false, QByteArray(1, c), QStringLiteral("frame %1 accepted, the LIS asks for the line").arg(m_frameNumber));
    frameAccepted(now, true);
    return;
  }
  // NAK, and any other character in its place, asks for the frame again.
  if (m_frameAttempts >= kMaxFrameAttempts) {
    m_listener.trace(false, QByteArray(1, c),
                     QStringLiteral("frame %1 refused %2 times: message given up").arg(m_frameNumber).arg(m_frameAttempts));
    m_peerMayHold = false;  // the peer refused even the last frame, if that was the one
    m_frames.clear();
    enter(LinkState::Neutral);
    writeControl(m_cc.eot, QStringLiteral("end of session"));
    m_listener.messageFailed(LinkFailure::TooManyRetries);
    return;
  }
  m_listener.trace(false, QByteArray(1, c), QStringLiteral("frame %1 refused").arg(m_frameNumber));
  ++m_frameAttempts;
  sendCurrentFrame(now, QStringLiteral("frame %1 again (attempt %2)").arg(m_frameNumber).arg(m_frameAttempts));
}

void LinkProtocol::frameAccepted(Millis now, bool interrupted) {
  const OutFrame f = m_frames[m_next];
  ++m_next;
  // Frame numbers run 1 to 7 and then 0: after frame 7 comes 0.
  m_frameNumber = (m_frameNumber + 1) % 8;
  const bool done = m_next == m_frames.size();
  if (done) m_frames.clear();
  // A record's acknowledgement is reported before messageSent or messageFailed, so the listener
  // hears of every acknowledged record first.
  if (f.endsRecord) m_listener.recordAcknowledged(f.record);
  if (interrupted) {
    // The peer's EOT counts as the frame's acknowledgement; we end the session and give it
    // its turn before asking again.
    m_frames.clear();
    m_notBefore = now + m_timers.interruptWait;
    enter(LinkState::Neutral);
    writeControl(m_cc.eot, QStringLiteral("end of session: the LIS's turn"));
    if (done)
      m_listener.messageSent();
    else
      m_listener.messageFailed(LinkFailure::Interrupted);
    return;
  }
  if (done) {
    m_peerMayHold = false;  // it does, and said so
    enter(LinkState::Established);
    m_listener.messageSent();
    return;
  }
  m_frameAttempts = 1;
  sendCurrentFrame(now, QStringLiteral("frame %1").arg(m_frameNumber));
}

// Each state ends its own way. A message under way fails as Cancelled, a pending request is
// refused as Cancelled, and EOT is written only where we sent ENQ or hold the line. A reception
// goes on.
void LinkProtocol::releaseLine(Millis now) {
  (void)now;
  m_wantLine = false;
  switch (m_state) {
    case LinkState::Established:
      enter(LinkState::Neutral);
      writeControl(m_cc.eot, QStringLiteral("end of session"));
      break;
    case LinkState::AwaitingFrameReply:
    case LinkState::LastFrameHeld:
      giveUpMessage(QStringLiteral("end of session: message given up"), LinkFailure::Cancelled);
      break;
    case LinkState::AwaitingEnqReply:
      enter(LinkState::Neutral);
      writeControl(m_cc.eot, QStringLiteral("no longer asking for the line"));
      m_listener.lineRefused(LinkFailure::Cancelled);
      break;
    case LinkState::EnqHoldOff:
      enter(LinkState::Neutral);
      m_listener.lineRefused(LinkFailure::Cancelled);
      break;
    case LinkState::Neutral:
    case LinkState::Receiving:
      break;
  }
}

// Ignored while the peer already holds the line. Otherwise handleExpiry reports answerNotReceived
// at this deadline, unless startReceiving clears it first.
void LinkProtocol::awaitPeer(Millis now) {
  if (m_state == LinkState::Receiving) return;
  m_answerDeadline = now + m_timers.answerWait;
}

// Nothing is written. The listener hears of what the old state had under way, and a reception with
// a pending request reports both its end and the refused request.
void LinkProtocol::lineLost() {
  const LinkState was = m_state;
  const bool wanted = m_wantLine;
  m_wantLine = false;
  m_frames.clear();
  m_inFrame = false;
  m_recordBuffer.clear();
  m_answerDeadline.reset();
  m_lastFrameReleased = false;
  m_inStrayFrame = false;
  m_peerInForeignMessage = false;
  enter(LinkState::Neutral);
  switch (was) {
    case LinkState::AwaitingFrameReply:
    case LinkState::LastFrameHeld: m_listener.messageFailed(LinkFailure::LineDown); break;
    case LinkState::Receiving:
      m_listener.receptionEnded(m_overLimit ? ReceptionEnd::OverLimit : ReceptionEnd::Cut);
      if (wanted) m_listener.lineRefused(LinkFailure::LineDown);
      break;
    case LinkState::AwaitingEnqReply:
    case LinkState::EnqHoldOff: m_listener.lineRefused(LinkFailure::LineDown); break;
    case LinkState::Established:
    case LinkState::Neutral: break;
  }
}

// --- input and time ----------------------------------------------------------------------------

void LinkProtocol::handleBytes(const QByteArray& bytes, Millis now) {
  // Bytes that fit no state are gathered in m_noise and traced as one line per batch, or sooner
  // when a byte that means something follows them.
  for (const char c : bytes) handleByte(c, now);
  flushNoise();
}

void LinkProtocol::flushNoise() {
  if (m_noise.isEmpty()) return;
  m_listener.trace(false, m_noise, QStringLiteral("ignored (%1 in state %2)")
                                       .arg(m_noise.size() == 1 ? QStringLiteral("1 byte")
                                                                : QStringLiteral("%1 bytes").arg(m_noise.size()),
                                            QLatin1String(linkStateName(m_state))));
  m_noise.clear();
}

void LinkProtocol::handleByte(char c, Millis now) {
  switch (m_state) {
    case LinkState::Neutral:
    case LinkState::EnqHoldOff:
      if (strayByte(c, now)) break;
      if (c == m_cc.enq && m_refuseEnquiries) {
        flushNoise();
        m_listener.trace(false, QByteArray(1, c), QStringLiteral("the LIS asks for the line"));
        // The ENQ is answered NAK and the state stays, so a request in hold-off keeps its
        // deadline.
        writeControl(m_cc.nak, QStringLiteral("not ready: the workstation is stopping"));
      } else if (c == m_cc.enq) {
        flushNoise();
        startReceiving(now);
      } else {
        m_noise.append(c);
      }
      break;
    case LinkState::AwaitingEnqReply:
      if (strayByte(c, now)) break;
      flushNoise();
      onEnquiryReply(c, now);
      break;
    case LinkState::Established:
    // While we hold the line with no frame out, or hold the last frame back, no byte from the peer
    // is expected, so all of it is noise.
    case LinkState::LastFrameHeld: m_noise.append(c); break;
    case LinkState::AwaitingFrameReply:
      flushNoise();
      onFrameReply(c, now);
      break;
    case LinkState::Receiving: receiveByte(c, now); break;
  }
}

void LinkProtocol::handleExpiry(Millis now) {
  // The answer deadline is checked apart from the state's deadline, and not while receiving, since
  // the peer has then taken the line.
  if (m_answerDeadline && now >= *m_answerDeadline && m_state != LinkState::Receiving) {
    m_answerDeadline.reset();
    m_listener.answerNotReceived();
  }
  if (!m_deadline || now < *m_deadline) return;
  switch (m_state) {
    case LinkState::AwaitingEnqReply:
      m_wantLine = false;
      enter(LinkState::Neutral);
      writeControl(m_cc.eot, QStringLiteral("no answer to ENQ within %1 ms").arg(m_timers.reply.count()));
      m_listener.lineRefused(LinkFailure::NoReply);
      break;
    case LinkState::EnqHoldOff:
      // The hold-off is over: the state goes back to Neutral so that tryEnquiry may send, and the
      // enquiry count goes on from where it stood.
      enter(LinkState::Neutral);
      tryEnquiry(now);
      break;
    case LinkState::AwaitingFrameReply:
      m_frames.clear();
      enter(LinkState::Neutral);
      writeControl(m_cc.eot, QStringLiteral("no answer to frame %1 within %2 ms: message given up")
                                 .arg(m_frameNumber)
                                 .arg(m_timers.reply.count()));
      m_listener.messageFailed(LinkFailure::NoReply);
      break;
    case LinkState::LastFrameHeld:
      // Held past the reply timer (a host stalled or stopped meanwhile): the LIS no longer waits for the
      // frame, so it never goes. Its note may well have been written: this is no failure to write one.
      giveUpMessage(QStringLiteral("end of session: the last frame held back over %1 ms").arg(m_timers.reply.count()),
                    LinkFailure::PeerGaveUp);
      break;
    case LinkState::Receiving:
      m_listener.trace(false, QByteArray(), QStringLiteral("nothing from the LIS for %1 ms: reception ends")
                                                .arg(m_timers.frameWait.count()));
      endReception(false, now);
      break;
    case LinkState::Neutral:
    case LinkState::Established: m_deadline.reset(); break;
  }
}

// --- frames outside a reception ----------------------------------------------------------------

bool LinkProtocol::strayByte(char c, Millis now) {
  // Inside a stray frame, every byte but ENQ, EOT or STX is only counted, and LF ends the frame.
  if (m_inStrayFrame && c != m_cc.enq && c != m_cc.eot && c != m_cc.stx) {
    // Read to its end, not kept: it is refused whatever it holds.
    ++m_strayBytes;
    if (c == m_cc.lf) strayFrameEnded(now);
    return true;
  }
  // An ENQ or EOT is never part of a frame: what came before it was noise.
  m_inStrayFrame = false;
  if (c == m_cc.stx) {
    flushNoise();
    m_inStrayFrame = true;
    m_strayBytes = 1;
    return true;
  }
  // The peer's EOT ends its foreign message. In hold-off the deadline becomes the later of now and
  // m_notBefore, so an ENQ that is already due goes at the next expiry.
  if (c == m_cc.eot && m_peerInForeignMessage) {
    flushNoise();
    m_listener.trace(false, QByteArray(1, c), QStringLiteral("the LIS ends the message we refused"));
    m_peerInForeignMessage = false;
    if (m_state == LinkState::EnqHoldOff) enter(LinkState::EnqHoldOff, std::max(now, m_notBefore));
    return true;
  }
  return false;
}

// Every stray frame restarts the quiet time, so a peer that resends its frame keeps our ENQ back
// until it has been silent for frameWait.
void LinkProtocol::strayFrameEnded(Millis now) {
  m_inStrayFrame = false;
  m_listener.trace(false, QByteArray(),
                   QStringLiteral("a frame of %1 bytes outside any message we accepted: the LIS is in a message "
                                  "begun before; refused")
                       .arg(m_strayBytes));
  m_strayBytes = 0;
  writeControl(m_cc.nak, QStringLiteral("frame refused"));
  m_peerInForeignMessage = true;
  m_foreignMessageQuietAt = now + m_timers.frameWait;
  // An ENQ of ours the peer took for a wrong answer to its frame goes unanswered: we wait for the end of
  // its message instead, and never send the EOT that it would take for the answer.
  if (m_state == LinkState::AwaitingEnqReply) enter(LinkState::EnqHoldOff, m_foreignMessageQuietAt);
  if (m_state == LinkState::EnqHoldOff) enter(LinkState::EnqHoldOff, std::max(m_notBefore, m_foreignMessageQuietAt));
}

// --- receiver ----------------------------------------------------------------------------------

void LinkProtocol::startReceiving(Millis now) {
  // Every reception starts from frame 1 with nothing taken. m_lastAccepted of -1 matches no frame
  // number, so no frame counts as a repeat yet.
  m_peerInForeignMessage = false;
  m_answerDeadline.reset();
  m_expected = 1;
  m_lastAccepted = -1;
  m_inFrame = false;
  m_frameBuffer.clear();
  m_frameBytes = 0;
  m_recordBuffer.clear();
  m_receptionBytes = 0;
  m_overLimit = false;
  enter(LinkState::Receiving, now + m_timers.frameWait);
  m_listener.trace(false, QByteArray(1, m_cc.enq), QStringLiteral("the LIS asks for the line"));
  writeControl(m_cc.ack, QStringLiteral("ready to receive"));
  m_listener.receptionBegan();
}

void LinkProtocol::receiveByte(char c, Millis now) {
  if (m_inFrame) {
    // An STX inside a frame starts the frame over, and the bytes before it are traced and dropped
    // without an answer.
    if (c == m_cc.stx) {
      flushNoise();
      m_listener.trace(false, m_frameBuffer, QStringLiteral("unfinished frame dropped: a new frame begins"));
      m_frameBuffer = QByteArray(1, c);
      m_frameBytes = 1;
      return;
    }
    // A frame longer than the standard allows is read to its end, to be refused then like any bad
    // frame, but not kept: one byte over the limit is enough to know.
    ++m_frameBytes;
    // The buffer grows to kMaxFrameBytes + 1 bytes and no further, enough to show that the frame
    // is over the limit, while m_frameBytes keeps the true length for the log.
    if (m_frameBuffer.size() <= FrameCodec::kMaxFrameBytes) m_frameBuffer.append(c);
    if (c == m_cc.lf) processFrame(now);
    return;
  }
  if (c == m_cc.stx) {
    flushNoise();
    m_inFrame = true;
    m_frameBuffer = QByteArray(1, c);
    m_frameBytes = 1;
  } else if (c == m_cc.eot) {
    flushNoise();
    m_listener.trace(false, QByteArray(1, c), QStringLiteral("the LIS ends its session"));
    endReception(true, now);
  } else {
    m_noise.append(c);
  }
}

void LinkProtocol::refuseFrame(const QByteArray& bytes, const QString& why) {
  m_listener.trace(false, bytes, QStringLiteral("refused: ") + why);
  writeControl(m_cc.nak, QStringLiteral("frame refused"));
}

void LinkProtocol::processFrame(Millis now) {
  const QByteArray bytes = m_frameBuffer;
  const qsizetype frameBytes = m_frameBytes;
  m_inFrame = false;
  m_frameBuffer.clear();
  m_frameBytes = 0;
  // The frame-wait timer restarts at the end of every frame, whatever the answer to it.
  m_deadline = now + m_timers.frameWait;
  const FrameCodec::Parsed parsed = m_codec.parse(bytes);
  if (parsed.fault == FrameCodec::Fault::TooLong) {
    refuseFrame(bytes, QStringLiteral("a frame of %1 bytes, longer than %2").arg(frameBytes).arg(FrameCodec::kMaxFrameBytes));
    return;
  }
  if (parsed.fault != FrameCodec::Fault::None) {
    refuseFrame(bytes, QLatin1String(FrameCodec::faultText(parsed.fault)));
    return;
  }
  // A repeat of the frame just accepted means the peer missed our ACK. It is acknowledged again
  // without its records being handed on twice, and this check comes before the over-limit and
  // stopping checks.
  if (parsed.number == m_lastAccepted) {
    m_listener.trace(false, bytes, QStringLiteral("frame %1 again: already accepted, ignored").arg(parsed.number));
    writeControl(m_cc.ack, QStringLiteral("frame %1 accepted").arg(parsed.number));
    return;
  }
  if (parsed.number != m_expected) {
    refuseFrame(bytes, QStringLiteral("frame number %1, expected %2").arg(parsed.number).arg(m_expected));
    return;
  }
  // Past the limit nothing more is taken: the peer gives up its message after six refusals.
  if (m_overLimit || m_receptionBytes + parsed.text.size() > kMaxReceptionBytes) {
    m_overLimit = true;
    refuseFrame(bytes, QStringLiteral("the reception would hold more than %1 bytes").arg(kMaxReceptionBytes));
    return;
  }
  if (m_refuseFrames) {
    refuseFrame(bytes, QStringLiteral("the workstation is stopping: the LIS is to send its message again"));
    return;
  }
  m_listener.trace(false, bytes, QStringLiteral("frame %1").arg(parsed.number));
  // The records the frame completes are handed on before the frame is answered: the listener may keep
  // them first, or refuse the frame.
  QByteArray rest = m_recordBuffer + parsed.text;
  QList<QByteArray> records;
  // Records are cut at each CR from the carried-over text plus this frame's text. Example: carried
  // P|1 and text |x CR O|1 give the record P|1|x and carry O|1.
  for (qsizetype end = rest.indexOf(m_cc.cr); end >= 0; end = rest.indexOf(m_cc.cr)) {
    records << rest.left(end);
    rest.remove(0, end + 1);
  }
  // A frame marked last closes the open record even without a CR.
  if (parsed.last && !rest.isEmpty()) {
    records << rest;
    rest.clear();
  }
  // On refusal the record buffer, byte count and expected number stay as they were, so the resent
  // frame is joined to the same text.
  if (!records.isEmpty() && !m_listener.recordsReceived(records)) {
    writeControl(m_cc.nak, QStringLiteral("frame %1 refused: what it ends could not be kept").arg(parsed.number));
    return;
  }
  m_recordBuffer = rest;
  m_receptionBytes += parsed.text.size();
  m_lastAccepted = parsed.number;
  m_expected = (parsed.number + 1) % 8;
  writeControl(m_cc.ack, QStringLiteral("frame %1 accepted").arg(parsed.number));
}

void LinkProtocol::cutReception(Millis now) {
  if (m_state != LinkState::Receiving) return;
  m_listener.trace(false, QByteArray(), QStringLiteral("reception cut: the workstation stops"));
  endReception(false, now);
}

void LinkProtocol::endReception(bool byEot, Millis now) {
  // The text of a record that no frame completed is dropped, and only its first 64 bytes are
  // traced.
  if (!m_recordBuffer.isEmpty())
    m_listener.trace(false, m_recordBuffer.left(64), QStringLiteral("unfinished record dropped"));
  m_recordBuffer.clear();
  m_inFrame = false;
  m_frameBuffer.clear();
  enter(LinkState::Neutral);
  // OverLimit wins over how the reception ended. Otherwise EOT means Complete and anything else
  // means Cut.
  m_listener.receptionEnded(m_overLimit ? ReceptionEnd::OverLimit : byEot ? ReceptionEnd::Complete : ReceptionEnd::Cut);
  // A peer that ended its turn lets the instrument go at once; the computer system keeps to its
  // 20 s after contention.
  if (byEot && m_role == LinkRole::Instrument) m_notBefore = std::min(m_notBefore, now);
  // A request made while receiving goes out now, or enters hold-off through tryEnquiry.
  if (m_wantLine && m_state == LinkState::Neutral) tryEnquiry(now);
}

}  // namespace platform::astm
