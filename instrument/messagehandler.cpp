#include "instrument/messagehandler.h"

#include "instrument/hextext.h"
#include "instrument/ipcommand.h"
#include "instrument/iperror.h"
#include "instrument/recordbuilder.h"
#include "instrument/singletons.h"
#include "platform/core/foreignerror.h"
#include "platform/core/variantconvert.h"

#include <algorithm>
#include <utility>

namespace instrument {

namespace {
const QString kClass = QStringLiteral("MessageHandler");
const QString kWrapperErrorSource = QStringLiteral("Message Handler | ISubscriber | ZEP Common Wrapper Error");

constexpr const char* kParseS = " | Parse sMessage ";
constexpr const char* kParseR = " | Parse rMessage ";
constexpr const char* kParseZ = " | Parse zMessage ";
constexpr const char* kParseC = " | Parse cMessage ";
constexpr const char* kGetError = " | GetError";
constexpr const char* kGetTempError = " | Get TempError";

constexpr int kLotMessageLength = 48;
constexpr int kLotAttempts = 3;
constexpr int kLotRetries = 3;
constexpr int kRetransmitRequests = 3;

// Bits of each status byte that are reported; bit 6 of byte 4 only when it is set twice in a row.
constexpr std::array<uint8_t, 6> kReportedBits = {0x03, 0xFB, 0xF9, 0x37, 0xBC, 0x1F};
constexpr int kLatchedByte = 4;
constexpr uint8_t kLatchedBit = 0x40;
constexpr std::array<int, 6> kReportedStatusCodes = {59, 60, 61, 64, 65, 66};
}  // namespace

const QString MessageHandler::kFallbackLotMessage = QStringLiteral("A0").repeated(24);

const QList<QByteArray>& MessageHandler::startTexts() {
  static const QList<QByteArray> starts = {"sCD", "r", "z", "k", "c"};
  return starts;
}

bool MessageHandler::isWellFormedLotMessage(const QString& text) {
  return text.size() == kLotMessageLength && HexText::isUpperHex(text);
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

enumIPMode MessageHandler::currentMode() { return Singletons::command()->IPMode(); }

void MessageHandler::send(const QString& text) { Singletons::commWrapper()->SendText(QVariant(text)); }

bool MessageHandler::publish(enumNewDataEvent id, QVariant& data) {
  return Singletons::newDataChannel()->Publish(id, data);
}

void MessageHandler::report(int32_t number, const char* label, const QString& additional) {
  Singletons::PublishError(number, kClass + QLatin1String(label), additional);
}

void MessageHandler::reportCaught(const platform::Error& error, const char* catcher) {
  Singletons::publishCaught(error, platform::trailEntry(kClass, QLatin1String(catcher)));
}

// Its number alone does not say what happened: what the exception says goes with it.
void MessageHandler::reportForeign(const std::exception& exception, const char* catcher) {
  const platform::Error error = platform::foreignError(exception);
  Singletons::PublishError(error.number(), error.source() + platform::trailEntry(kClass, QLatin1String(catcher)),
                           error.description());
}

void MessageHandler::SendAck() { send(QString(QChar(kTerminator))); }

void MessageHandler::requestRetransmit(int sequence) {
  if (lotExchangeOpen()) {
    m_heldAsk = sequence;
    return;
  }
  send(QStringLiteral("R") + QChar(static_cast<char16_t>(sequence & 0xFF)));
}

void MessageHandler::openLotExchange() { m_lotSentAt = std::chrono::steady_clock::now(); }

void MessageHandler::closeLotExchange() {
  m_lotSentAt.reset();
  // Only while the number held is still the next one missing: one that came meanwhile is asked for no more.
  const std::optional<int> held = std::exchange(m_heldAsk, std::nullopt);
  if (held && m_nLastSequence != kNoSequence && ahead(*held) == 1) {
    requestRetransmit(*held);
    m_askedAfterSends = Singletons::commWrapper()->SentCount();
  }
}

bool MessageHandler::lotExchangeOpen() {
  if (!m_lotSentAt) return false;
  if (std::chrono::steady_clock::now() - *m_lotSentAt < kLotExchangeWait) return true;
  // No echo came: the analyser gave the exchange up, and reads an ask as an ask again.
  closeLotExchange();
  return false;
}

// An analyser that does not send the number asked for (it no longer has it) is not asked without end:
// after a few requests the handler gives the number up and goes on past it. A request counts when the
// analyser could have answered the one before: when another message shows the gap, or when a copy of
// the same message was read from the line after the last request went out (the analyser sends an
// unanswered message again at its own interval). Copies read before it went out were waiting in the
// line's buffer, sent before the analyser had the request (a host starting up reads at once what the
// analyser sent again while none answered): one sighting of the gap, however many.
bool MessageHandler::mayAskFor(int missing, const QString& body) {
  if (missing != m_nAskedSequence) {
    m_nAskedSequence = static_cast<int16_t>(missing);
    m_nAskedTimes = 0;
  }
  const bool readBeforeTheRequest = Singletons::commWrapper()->SentBeforeLastReceived() < m_askedAfterSends;
  const bool sameSighting = m_nAskedTimes > 0 && body == m_sAskedFrom && readBeforeTheRequest;
  if (!sameSighting) {
    ++m_nAskedTimes;
    m_sAskedFrom = body;
  }
  return m_nAskedTimes <= kRetransmitRequests;
}

bool MessageHandler::AskForNext() {
  if (m_nLastSequence == kNoSequence || currentMode() == DIAG) return false;
  const int next = (m_nLastSequence + 1) % 256;
  if (next != m_nQuietAsked) {
    m_nQuietAsked = static_cast<int16_t>(next);
    m_nQuietAskedTimes = 0;
  }
  if (m_nQuietAskedTimes >= kRetransmitRequests) return false;
  ++m_nQuietAskedTimes;
  requestRetransmit(next);
  return true;
}

bool MessageHandler::NextAskReadsAsMonitorCommand() const {
  if (m_nLastSequence == kNoSequence) return false;
  const int next = (m_nLastSequence + 1) % 256;
  return next == 'Y' || next == 'L' || next == 'G';
}

QString MessageHandler::extractBody(const QString& text, const QString& startText) {
  const qsizetype start = text.indexOf(startText);
  const qsizetype end = text.indexOf(QChar(kTerminator));
  const qsizetype length = end - start - 1;
  if (start < 0 || end < 0 || length < 0) {
    throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall,
                                   QString::fromLatin1(Singletons::kLibrary));
  }
  return text.mid(start + 1, length);
}

// Checked text of whole digit pairs whose sum passes. A short body is sound: the fields it does not
// reach read 0. A digit that is no upper-case hex digit, or a digit without its pair, would read as 0
// and could let a garbled message pass its sum, so such a body is asked for again.
bool MessageHandler::isSoundDigitText(QStringView checked) {
  return checked.size() % 2 == 0 && HexText::isUpperHex(checked) && HexText::ChecksumOK(checked);
}

const MessageHandler::AppliedBody* MessageHandler::findApplied(const QString& body) const {
  const auto found = std::find_if(m_appliedBodies.begin(), m_appliedBodies.end(),
                                  [&](const AppliedBody& applied) { return applied.body == body; });
  return found == m_appliedBodies.end() ? nullptr : &*found;
}

void MessageHandler::noteApplied(const QString& body, bool kept) {
  m_appliedBodies.push_back(AppliedBody{body, kept});
  if (m_appliedBodies.size() > kAppliedWindow) m_appliedBodies.pop_front();
}

void MessageHandler::giveUp(int missing, int sequence) {
  if (m_nGivenUpFrom == kNoSequence) m_nGivenUpFrom = static_cast<int16_t>(missing);
  if (m_bResumed) m_bResumedMessagesLost = true;
  m_nAskedSequence = kNoSequence;
  // An analyser that no longer holds a number was switched off and on, and numbers its messages from 1
  // again: when the message in hand lies past the wrap, it holds none of the numbers up to the wrap.
  const bool pastTheWrap = sequence != 0 && sequence < missing;
  m_nLastSequence = static_cast<int16_t>(pastTheWrap ? 0 : missing);
}

void MessageHandler::reportTakenAfterGivenUp(int sequence) {
  const int from = std::exchange(m_nGivenUpFrom, kNoSequence);
  // A given-up number that came after all is no longer given up.
  if (from == kNoSequence || from == sequence) return;
  const int to = (sequence + 255) % 256;
  const QString givenUp =
      from == to ? QStringLiteral("Seq # = %1").arg(from) : QStringLiteral("Seq # = %1 to %2").arg(from).arg(to);
  report(IPError::NumbersGivenUp, kParseS, QStringLiteral(" %1 given up, Seq # = %2 taken").arg(givenUp).arg(sequence));
}

bool MessageHandler::catchUp(int sequence) {
  // A message a little past the farthest one heard (the analyser went on meanwhile) is caught up too.
  const bool catchingUp =
      m_bResumed || (m_nCatchUpTo != kNoSequence && ahead(sequence) <= ahead(m_nCatchUpTo) + kGapLimit);
  if (catchingUp && ahead(sequence) >= 2 && (m_nCatchUpTo == kNoSequence || ahead(sequence) > ahead(m_nCatchUpTo)))
    m_nCatchUpTo = static_cast<int16_t>(sequence);
  return catchingUp;
}

void MessageHandler::reportJump(int sequence) {
  report(IPError::SequenceJump, kParseS,
         QStringLiteral(" Old Seq # = %1 Current Seq = %2").arg(m_nLastSequence).arg(sequence));
}

void MessageHandler::reportNotKept(int sequence) {
  report(IPError::StatusNotStored, kParseS, QStringLiteral(" Seq # = %1").arg(sequence));
}

// ---------------------------------------------------------------------------------------------
// Data event
// ---------------------------------------------------------------------------------------------

bool MessageHandler::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  // The command may release this handler from inside one of the publications below.
  const std::shared_ptr<MessageHandler> keepAlive = weak_from_this().lock();
  try {
    const QString text = Singletons::commWrapper()->ReceivedText();
    // An ask an exchange the analyser gave up still holds goes out now.
    lotExchangeOpen();
    if (lEventID == platform::serial::CommWrapper::kWrapperErrorEvent) {
      Singletons::PublishError(platform::VariantConvert::toLong(vData), kWrapperErrorSource, QString());
      return true;
    }
    if (text.contains(QLatin1String("sCD"))) {
      ParseSMessage(text);
    } else if (text.contains(QLatin1Char('r'))) {
      ParseRMessage(text);
    } else if (text.contains(QLatin1Char('z'))) {
      ParseZMessage(text);
    } else if (text.contains(QLatin1Char('k'))) {
      // A stray "k" cut off by the next message's start is no request of its own: answering it would
      // give that message a second answer, which the analyser takes for the one after it.
      if (text.contains(QChar(kTerminator))) SendAck();
    } else if (text.contains(QLatin1Char('c'))) {
      ParseCMessage(text);
    } else if (!text.isEmpty()) {
      SendAck();
    }
    return true;
  } catch (const platform::Error& e) {
    reportCaught(e, "DataReady");
    return false;
  } catch (const std::exception& e) {
    reportForeign(e, "DataReady");
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Status message
// ---------------------------------------------------------------------------------------------

void MessageHandler::ParseSMessage(const QString& text) {
  try {
    m_sStatusBody = extractBody(text, QStringLiteral("sCD"));
    // Subscribers may hand in more work while the records go out; keep this message's own copy.
    const QString body = m_sStatusBody;
    // The same message again (a lost acknowledgement, or the analyser going back after a retransmit
    // request it was sent for a garbled number): never applied twice, and answered only when what it
    // carries was kept.
    if (const AppliedBody* applied = findApplied(body)) {
      if (applied->kept) {
        SendAck();
      } else {
        reportNotKept(RecordBuilder::byteAt(body, RecordBuilder::kSequencePosition));
      }
      return;
    }
    // A new run's messages: nothing of them is taken as the old run's; the host takes the analyser up.
    if (m_numberedAfreshAfter) return;
    bool kept = true;
    if (currentMode() == DIAG) {
      report(IPError::MessageLogged, kParseS, body);
    } else {
      QVariant raw(body);
      kept = publish(RawMessage, raw);
    }
    m_leftByStop = false;
    if (leftByStop()) return;
    const int seq = RecordBuilder::byteAt(body, RecordBuilder::kSequencePosition);
    if (!isSoundDigitText(QStringView(body).mid(RecordBuilder::kSequencePosition - 1))) {
      requestRetransmit(seq);
      report(IPError::MessageCheckFailed, kParseS, QStringLiteral(" Seq # = %1").arg(seq));
      return;
    }
    if (m_nLastSequence != kNoSequence && (seq != 0 || m_bResumed || m_nCatchUpTo != kNoSequence) &&
        currentMode() != DIAG) {
      const bool catchingUp = catchUp(seq);
      const int gapLimit = catchingUp ? 255 : kGapLimit;
      // The numbers between are asked for in order, each until the analyser leaves it unanswered: it
      // may still hold the ones after a number it no longer has.
      while (ahead(seq) >= 2 && ahead(seq) <= gapLimit) {
        const int missing = (m_nLastSequence + 1) % 256;
        if (mayAskFor(missing, body)) {
          requestRetransmit(missing);
          m_askedAfterSends = Singletons::commWrapper()->SentCount();
          report(IPError::SequenceGap, kParseS, QStringLiteral(" Seq# = %1").arg(missing));
          return;
        }
        giveUp(missing, seq);
        // The analyser no longer holds a number after the stopped host's: switched off and on, it holds
        // nothing from before its new numbering began, and the message in hand lies too far on for that
        // numbering to have begun near the stopped host's number.
        if (m_bResumedMessagesLost && ahead(seq) > kGapLimit) m_nLastSequence = static_cast<int16_t>((seq + 255) % 256);
      }
      if (ahead(seq) > kGapLimit && !catchingUp && seq == kFirstNumber) {
        // Number 1 far past the last one is no jump of the same run: the analyser was switched off and on
        // and began a new run, which the host takes up as at a start. Left unanswered, it comes again.
        m_numberedAfreshAfter = m_nLastSequence;
        return;
      }
      if (ahead(seq) > kGapLimit && !catchingUp) {
        m_nAskedSequence = kNoSequence;
        m_nGivenUpFrom = kNoSequence;
        m_nCatchUpTo = kNoSequence;
        reportJump(seq);
        m_nLastSequence = static_cast<int16_t>(seq);
        m_bResumed = false;
        return;
      }
    }
    reportTakenAfterGivenUp(seq);
    m_nLastSequence = static_cast<int16_t>(seq);
    m_nAskedSequence = kNoSequence;
    m_bResumed = false;
    if (seq == m_nCatchUpTo) m_nCatchUpTo = kNoSequence;
    try {
      kept = applyStatus(body) && kept;
    } catch (const platform::Error& e) {
      reportCaught(e, "ParseSMessage");
    } catch (const std::exception& e) {
      // Not ours: whatever it cut short was not kept whole.
      kept = false;
      reportForeign(e, "ParseSMessage");
    }
    // Left after the record in hand: unanswered, the analyser keeps it for the next start, which
    // takes it again and stores only the records not stored yet.
    if (m_leftByStop) return;
    noteApplied(body, kept);
    // Acknowledged once handled, and only when its subscribers kept what it carries (a full disk
    // refuses it): the analyser keeps an unanswered message and sends it again.
    if (!kept) {
      reportNotKept(seq);
      return;
    }
    SendAck();
  } catch (const platform::Error& e) {
    reportCaught(e, "ParseSMessage");
  }
}

bool MessageHandler::applyStatus(const QString& body) {
  for (int16_t i = 0; i < 6; ++i) GetError(static_cast<uint8_t>(RecordBuilder::statusByte(body, i)), i);
  const int code = RecordBuilder::byteAt(body, RecordBuilder::kStatusCodePosition);
  if (std::find(kReportedStatusCodes.begin(), kReportedStatusCodes.end(), code) != kReportedStatusCodes.end()) {
    report(IPError::kStatusBitBase + code, kParseS, QString());
  }
  // Every record goes out, also after a refusal: the subscribers follow the analyser's cycle by them.
  // Not after a stop was asked: each record stores what it carries, and the stop waits for no more.
  bool kept = PublishReagentVolume(body);
  if (leftByStop()) return false;
  kept = PublishScreenData(body) && kept;
  if (leftByStop()) return false;
  kept = GetTempError(body) && kept;
  if (leftByStop()) return false;
  return PublishTestResults(body) && kept;
}

bool MessageHandler::leftByStop() {
  if (m_leftByStop) return true;
  if (!Singletons::stopAsked()) return false;
  m_leftByStop = true;
  Singletons::noteMessageLeftByStop();
  return true;
}

void MessageHandler::GetError(uint8_t value, int16_t index) {
  if (value == 0) {
    if (index == kLatchedByte) m_bStatusLatch = false;
    return;
  }
  for (int bit = 0; bit < 8; ++bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    if (!(value & mask)) continue;
    if (index == kLatchedByte && mask == kLatchedBit) {
      if (m_bStatusLatch) report(IPError::StatusLatched, kGetError, QString());
      continue;
    }
    if (kReportedBits[static_cast<size_t>(index)] & mask) {
      report(IPError::kStatusBitBase + 8 * index + bit, kGetError, QString());
    }
  }
  if (index == kLatchedByte) m_bStatusLatch = (value & kLatchedBit) != 0;
}

bool MessageHandler::GetTempError(const QString& body) {
  const QString block = body.mid(RecordBuilder::kTemperatureBlockPosition - 1, RecordBuilder::kTemperatureBlockLength);
  const bool frozen = std::all_of(m_sTempHistory.begin(), m_sTempHistory.end(),
                                  [&](const QString& kept) { return kept == block; });
  if (frozen) {
    report(IPError::TemperaturesFrozen, kGetTempError, QString());
    return true;
  }
  std::rotate(m_sTempHistory.begin(), m_sTempHistory.begin() + 1, m_sTempHistory.end());
  m_sTempHistory.back() = block;
  QVariant data = QVariant::fromValue(RecordBuilder::tempData(body));
  return publish(TempInfo, data);
}

bool MessageHandler::PublishReagentVolume(const QString& body) {
  QVariant data = QVariant::fromValue(RecordBuilder::reagentVolume(body));
  return publish(ReagentVolume, data);
}

bool MessageHandler::PublishScreenData(const QString& body) {
  QVariant data = QVariant::fromValue(RecordBuilder::screenData(body));
  return publish(ScreenInfo, data);
}

bool MessageHandler::PublishTestResults(const QString& body) {
  QVariant data = QVariant::fromValue(RecordBuilder::testResults(body));
  return publish(ResultInfo, data);
}

// ---------------------------------------------------------------------------------------------
// Reagent carousel and lot exchange
// ---------------------------------------------------------------------------------------------

void MessageHandler::ParseRMessage(const QString& text) {
  try {
    const QString body = extractBody(text, QStringLiteral("r"));
    // Only the length decides: a digit that is not hex reads its byte as 0, as in every other field.
    if (body.size() != RecordBuilder::kCarouselBodyLength) return;
    report(IPError::CarouselLogged, kParseR, QStringLiteral("r") + body);
    // A stop asked meanwhile leaves the lot exchange: unanswered, the analyser reads its carousel again
    // for the next host's run command, and the stop waits for no more writes of this one.
    if (leftByStop()) return;
    const typeReagentCarousel record = RecordBuilder::reagentCarousel(body);
    // Only a lot message handed in for this carousel counts: an older one may name other reagents.
    m_sLotMessage.clear();
    bool handedIn = false;
    for (int tries = 0; tries < kLotAttempts && !handedIn; ++tries) {
      QVariant data = QVariant::fromValue(record);
      const bool accepted = publish(ReagentInfo, data);
      if (leftByStop()) return;
      if (accepted && isWellFormedLotMessage(m_sLotMessage)) {
        report(IPError::LotMessageLogged, kParseR, QStringLiteral("z") + m_sLotMessage);
        handedIn = true;
      } else if (accepted) {
        break;
      }
    }
    if (!handedIn) {
      report(IPError::LotExchangeFailed, kParseR, QStringLiteral("r") + body);
      m_sLotMessage = kFallbackLotMessage;
    }
    send(QStringLiteral("r") + m_sLotMessage + QStringLiteral("z"));
    openLotExchange();
    m_nLotRetries = 0;
  } catch (const platform::Error& e) {
    reportCaught(e, "ParseRMessage");
  }
}

void MessageHandler::ParseZMessage(const QString& text) {
  try {
    const QString echo = extractBody(text, QStringLiteral("z"));
    report(IPError::LotMessageLogged, kParseZ, QStringLiteral("z") + echo);
    // Without a lot message of our own there is nothing to confirm or send again.
    if (!isWellFormedLotMessage(m_sLotMessage)) {
      closeLotExchange();
      return;
    }
    if (echo == m_sLotMessage) {
      send(QStringLiteral("Z"));
      m_nLotRetries = 0;
      closeLotExchange();
      return;
    }
    if (m_nLotRetries >= kLotRetries) {
      closeLotExchange();
      return;
    }
    // A stop asked meanwhile sends the lot message no more, nor an ask held for the exchange's end (the
    // next host's run command reads the carousel again, and the next start asks from its stored number).
    if (leftByStop()) {
      m_lotSentAt.reset();
      m_heldAsk.reset();
      return;
    }
    Singletons::commWrapper()->ReceivedText();
    send(QStringLiteral("R"));
    send(QStringLiteral("r") + m_sLotMessage + QStringLiteral("z"));
    openLotExchange();
    report(IPError::LotExchangeFailed, kParseZ, QStringLiteral(" Retry %1").arg(m_nLotRetries));
    ++m_nLotRetries;
  } catch (const platform::Error& e) {
    reportCaught(e, "ParseZMessage");
  }
}

// ---------------------------------------------------------------------------------------------
// Configuration message
// ---------------------------------------------------------------------------------------------

void MessageHandler::ParseCMessage(const QString& text) {
  try {
    const QString body = extractBody(text, QStringLiteral("c"));
    // A short table is published with the steps it does not reach read as 0.
    if (!isSoundDigitText(body)) {
      report(IPError::MessageCheckFailed, kParseC, QStringLiteral("c Message check error"));
      return;
    }
    report(IPError::MessageLogged, kParseC, QStringLiteral("c") + body);
    QVariant data = QVariant::fromValue(RecordBuilder::configData(body));
    publish(CMESSAGE, data);
  } catch (const platform::Error& e) {
    reportCaught(e, "ParseCMessage");
  }
}

}  // namespace instrument
