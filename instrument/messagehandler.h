#pragma once
// The receiving end of the serial dialogue in run mode. Subscribed to the wrapper's events, it reads
// the message of each data event, picks it out by its start text, checks it, answers the analyser
// and publishes what it carries on the new-data channel: status messages (records, status errors,
// temperatures), the reagent carousel with the lot exchange, and the configuration table.
// Failures and logged traffic go out through the proxy's error publisher.
#include "instrument/datatype.h"
#include "platform/core/error.h"
#include "platform/core/eventchannel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace instrument {

class MessageHandler : public platform::ISubscriber, public std::enable_shared_from_this<MessageHandler> {
 public:
  static constexpr char kTerminator = 26;
  // How far past the last number taken a status message's number may lie and still be the same run's
  // (a gap asked for); number 1 farther on begins a new run of the analyser (switched off and on).
  static constexpr int kGapLimit = 31;
  // What the analyser gets when no usable lot message came back from the carousel's subscribers.
  static const QString kFallbackLotMessage;

  void LotMessage(const QString& sLotMessage) { m_sLotMessage = sLotMessage; }
  // Takes status message `number` (0 to 255) as the last one accepted, as if this handler had accepted
  // it: the first one heard is checked from there even when it is 0 (the numbers came round past 255
  // while no host answered), and the numbers after it are asked for in order however far that first
  // message lies, ahead or behind, until the handler reaches it. The analyser answers: it still holds
  // them (the same run goes on), or it no longer holds the first of them, which only its being switched
  // off and on loses (ResumedMessagesLost); then it holds nothing from before its new numbering began.
  void ResumeAfter(int number) {
    m_nLastSequence = static_cast<int16_t>(number & 0xFF);
    m_bResumed = true;
    m_bResumedMessagesLost = false;
    m_nCatchUpTo = kNoSequence;
  }
  // Whether, started from a stopped host's number, this handler gave up a number after it (asked for
  // and never sent) before it accepted a message: the analyser no longer holds a message that the
  // stopped host never got.
  bool ResumedMessagesLost() const { return m_bResumedMessagesLost; }
  // Asks for the status message after the last one accepted (or after the stopped host's number): for
  // a line that stayed quiet while the analyser may hold it, given up while no host answered and
  // followed by none that would show the gap. One number is asked for a few times at most; false when
  // nothing was asked (no number known yet, the diagnostic mode, or asked often enough).
  bool AskForNext();
  // Whether the number AskForNext would ask for is, as the byte after "R", one of the commands an
  // analyser in its start-up monitor reads ("Y", "L", "G").
  bool NextAskReadsAsMonitorCommand() const;
  // See IIPCommand::HoldsMessageWhileAskingForAGap.
  bool HoldsMessageWhileAskingForAGap() const { return m_nAskedSequence != kNoSequence; }
  // See IIPCommand::NumberedAfreshAfter.
  std::optional<int> NumberedAfreshAfter() const { return m_numberedAfreshAfter; }
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

  // What the analyser's messages begin with; none of them occurs inside a body of hex digits.
  static const QList<QByteArray>& startTexts();

  // 48 upper-case hex digits: the only lot message the analyser is ever sent.
  static bool isWellFormedLotMessage(const QString& text);

 private:
  static constexpr int16_t kNoSequence = 256;

  void ParseSMessage(const QString& text);
  void ParseRMessage(const QString& text);
  void ParseZMessage(const QString& text);
  void ParseCMessage(const QString& text);
  void SendAck();
  void GetError(uint8_t value, int16_t index);
  // Each answers whether its subscribers took the record (true when nothing was published).
  bool GetTempError(const QString& body);
  bool PublishReagentVolume(const QString& body);
  bool PublishScreenData(const QString& body);
  bool PublishTestResults(const QString& body);

  // Status errors and records of an accepted status message; false when a subscriber refused one.
  bool applyStatus(const QString& body);
  // Whether a stop was asked while the status message in hand goes out (noted once per message).
  bool leftByStop();
  static bool isSoundDigitText(QStringView checked);
  struct AppliedBody {
    QString body;
    bool kept;  // every subscriber took what it carries
  };
  const AppliedBody* findApplied(const QString& body) const;
  void noteApplied(const QString& body, bool kept);
  void reportNotKept(int sequence);
  static QString extractBody(const QString& text, const QString& startText);
  static enumIPMode currentMode();
  static void send(const QString& text);
  static bool publish(enumNewDataEvent id, QVariant& data);
  static void report(int32_t number, const char* label, const QString& additional);
  static void reportCaught(const platform::Error& error, const char* catcher);
  // An exception that is not ours, in the system's terms and with what it says.
  static void reportForeign(const std::exception& exception, const char* catcher);
  // "R" and the number's byte. While a lot exchange is open (the lot message sent, its echo not yet
  // confirmed) the analyser reads an "R" as "send the lot message again" and the byte after it as a
  // command of its own: the ask then waits until the exchange ends, and goes out at once after it.
  void requestRetransmit(int sequence);
  // The lot message went out (again): the exchange is open until its echo is confirmed or given up, or
  // kLotExchangeWait passed without an echo (the analyser gave it up; an ask only waits that long).
  void openLotExchange();
  void closeLotExchange();
  bool lotExchangeOpen();
  static constexpr std::chrono::milliseconds kLotExchangeWait{10000};
  // Whether the gap that `body` shows may still be asked for: false once the analyser left the
  // missing number unanswered for a few requests.
  bool mayAskFor(int missing, const QString& body);
  // The analyser left `missing` unanswered: the numbering goes on past it, and past the wrap too when
  // the message in hand, numbered `sequence`, lies beyond it.
  void giveUp(int missing, int sequence);
  // Reports the numbers given up since the last accepted message and `sequence`, the message taken
  // after them; nothing when none was given up.
  void reportTakenAfterGivenUp(int sequence);
  // Reports that the numbering goes on from `sequence`, past the last accepted number.
  void reportJump(int sequence);
  // How far `sequence` lies past the last accepted number (0 to 255, modulo 256).
  int ahead(int sequence) const { return (sequence - m_nLastSequence + 256) % 256; }
  // Whether `sequence` is caught up as the messages after a stopped host's number are: any gap it shows
  // is asked for, however far. Notes it as the farthest heard.
  bool catchUp(int sequence);

  int16_t m_nLastSequence = kNoSequence;
  // A stop was asked while the status message in hand went out: its later records were not published.
  bool m_leftByStop = false;
  // The last number is a stopped host's, not one this handler accepted: until the first message is
  // accepted, a 0 is checked too.
  bool m_bResumed = false;
  // While the messages after a stopped host's number are caught up: the farthest number heard since
  // (kNoSequence: none). A message up to it (or a gap's length past it) shows a gap to ask for, however
  // far it lies.
  int16_t m_nCatchUpTo = kNoSequence;
  // A number after the stopped host's was given up before the first message was accepted.
  bool m_bResumedMessagesLost = false;
  // The first number given up since the last accepted message (none: kNoSequence).
  int16_t m_nGivenUpFrom = kNoSequence;
  // The missing number asked for last, how often in a row, the message counted last, and how many
  // texts the line had sent once the last request went out.
  int16_t m_nAskedSequence = kNoSequence;
  int m_nAskedTimes = 0;
  QString m_sAskedFrom;
  uint64_t m_askedAfterSends = 0;
  // The number asked for last on a quiet line, and how often.
  int16_t m_nQuietAsked = kNoSequence;
  int m_nQuietAskedTimes = 0;
  int16_t m_nLotRetries = 0;
  // The number accepted last before the analyser's messages began again from 1 (none: they did not).
  std::optional<int> m_numberedAfreshAfter;
  static constexpr int kFirstNumber = 1;
  // When the lot message in hand went out (none: no exchange open), and the ask it held back.
  std::optional<std::chrono::steady_clock::time_point> m_lotSentAt;
  std::optional<int> m_heldAsk;
  bool m_bStatusLatch = false;
  QString m_sLotMessage;
  QString m_sStatusBody;
  std::array<QString, 6> m_sTempHistory;
  // Bodies of the status messages applied last, oldest first. A body carries its sequence number, so
  // one found here is a message sent again. The window spans twice the numbers a jump is judged by,
  // and stays far below the 256 after which numbers come round again.
  static constexpr size_t kAppliedWindow = 64;
  std::deque<AppliedBody> m_appliedBodies;
};

}  // namespace instrument
