#pragma once
// An LIS on the far side of a pseudo-terminal, written from the low-level and record standards on
// its own (it shares no code with the workstation's record layer, so the two check each other).
// It plays the computer system: it takes result uploads, answers queries from its order book,
// sends order downloads when told, and breaks the protocol on cue. With a baud rate set it holds
// every byte for the time the line would take, so a pseudo-terminal behaves like a cable.
//
// The LIS runs on a thread of its own; every member may be called from any thread.
#include "platform/serial/pseudoterminal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

namespace lissim {

enum class Fault {
  BadChecksum,   // our next frame carries a wrong checksum
  LostAck,       // no reply to the workstation's next frame
  Nak,           // NAK the workstation's next frame (a run of them with nakCount)
  Timeout,       // no reply to the workstation's next ENQ
  Contention,    // answer the workstation's next ENQ with our own ENQ
  Interrupt,     // EOT in place of ACK to the workstation's next frame, then send what we have
                 // (held back until then)
  FrameNumber,   // our next frame carries a wrong frame number
  SplitFrame,    // our next frame goes out in three pieces with pauses between
  Noise,         // garbage on the line before our next ENQ and before our next frame
  Busy,          // NAK the workstation's next ENQ
  Hangup,        // take the workstation's next frames (the count: how many), then answer nothing
                 // until its session ends
  ReplyNoise,    // garbage on the line before our reply to the workstation's next frame
  CutMessage,    // our next message of two frames or more stops half way with EOT; then it goes
                 // again whole
  Repeat,        // our next message goes twice, byte for byte (as when we missed the last ACK)
  HoldReply,     // the workstation's next message of results is taken whole, but our reply to its last
                 // frame waits until releaseHeldReply() (as when our answer is lost with the workstation)
  DropLastFrame  // the last frame of the workstation's next message of results is neither answered nor
                 // taken (as when it never reached us): the message is not ours and is dropped when the
                 // session ends
};

bool faultFromName(const QString& name, Fault* fault);
QStringList faultNames();

struct SimulatorOptions {
  int baud = 0;                 // 0: bytes pass at once
  double timeScale = 1.0;       // the standard's timers times this
  QString password;             // our header's password field
  QString senderId = QStringLiteral("LIS");
  QString receiverId = QStringLiteral("VL1000");  // whom our messages are for
  bool fixedHeader = false;     // every header of ours the same: a fixed control id and no time
  bool utf8 = false;            // our records' text in UTF-8 (else Latin-1)
};

struct DeliveredResult {
  QString specimen;
  QString test;
  QString value;
  QString status;
  QString units;
  QString ranges;    // the reference ranges field as sent
  QString flags;     // abnormal flags
  QString patientId; // practice-assigned id of the patient record above it
};

struct SimulatorState {
  QList<DeliveredResult> results;  // from every complete message, in order
  int messagesTaken = 0;
  int messagesDropped = 0;         // cut before their terminator
  int framesAccepted = 0;
  int framesRefused = 0;           // we sent NAK
  int repeatsIgnored = 0;
  int enquiriesSeen = 0;
  int queriesAnswered = 0;
  int messagesSent = 0;            // our own, acknowledged to the end
  int messagesGivenUp = 0;
  int interruptsHonoured = 0;
  int messagesCut = 0;             // our messages cut half way (fault cut-message)
  int repeatsSent = 0;             // messages we sent a second time whole
  QStringList lastHeaderFields;   // of the last message taken
  QStringList queriesSeen;         // the specimen asked for
  bool idle = true;                // neutral line, nothing queued, no fault waiting on the peer
  bool lineQuiet = true;           // neutral line, nothing queued (faults may still wait)
  bool replyHeld = false;          // our reply to a last frame waits (fault hold-reply)
  bool messagePaused = false;      // our message waits between two frames (pauseNextMessage)
  int lastFramesDropped = 0;       // last frames of messages of results we did not take (fault drop-last-frame)
};

class LisSimulator {
 public:
  using Printer = std::function<void(const QString&)>;

  explicit LisSimulator(SimulatorOptions options = {}, Printer printer = {});
  ~LisSimulator();
  LisSimulator(const LisSimulator&) = delete;
  LisSimulator& operator=(const LisSimulator&) = delete;

  QString devicePath() const { return m_pty.slavePath(); }
  // Says, time-stamped, where it listens and how it paces the line.
  void announce() const;

  // The order book that queries are answered from: specimen -> tests.
  void addOrders(const QString& specimen, const QStringList& tests, const QString& patientId = QStringLiteral("PAT1"));
  // Sends the specimen's orders on our own initiative.
  void queueDownload(const QString& specimen, const QStringList& tests, const QString& patientId = QStringLiteral("PAT1"));
  // Sends a message of these records on our own initiative: patient, order and comment records
  // as they go on the line ("P|1|PAT1||..."), with our header before them and a terminator with
  // the code after them.
  void queueRecords(const QStringList& records, const QString& what, char termination = 'F');
  // Our messages queued from now on carry this control id and time stamp (either may be empty) in their
  // header, in place of our own count and clock: a LIS whose id cycles, one restarted to id 1, or two
  // messages in one second. clearHeaderStamp() goes back to our own.
  void setHeaderStamp(const QString& controlId, const QString& time);
  void clearHeaderStamp();
  // Queries for the specimen are answered with these records (header and terminator added).
  void addAnswer(const QString& specimen, const QStringList& records);
  void injectFault(Fault fault, int count = 1);
  // The reply that fault hold-reply keeps back goes now, and the message it answers is ours.
  void releaseHeldReply();
  // Our next message of more than `frames` frames stops once that many were acknowledged, before its next
  // frame, until releasePausedMessage() (as an LIS slow between two frames); meanwhile we read nothing
  // from the line (SimulatorState::messagePaused says when it stopped).
  void pauseNextMessage(int frames);
  void releasePausedMessage();
  // Each frame of our messages after the first goes this long after the answer to the one before (a slow
  // LIS); a frame sent again after a refusal goes at once. 0: at once.
  void setFrameGap(int ms) { m_frameGapMs.store(ms); }
  SimulatorState state() const;
  bool waitFor(const std::function<bool(const SimulatorState&)>& condition, int timeoutMs) const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Line { Idle, AskedForLine, Sending, Receiving, HoldOff };
  struct Pending {
    QList<QByteArray> records;
    QString what;
  };

  void run();
  void say(const QString& text) const;
  bool takeFault(Fault fault);
  bool hangsUpNow();
  void wake();
  void put(const QByteArray& bytes);
  void onByte(char c);
  void onIdleByte(char c);
  void onReplyToEnq(char c);
  void onReplyToFrame(char c);
  void onReceivedByte(char c);
  void frameComplete();
  // The records taken so far end with the terminator of a message that holds results (or, with
  // `terminatorToCome`, are such a message but for its terminator).
  bool endsMessageOfResults(bool terminatorToCome = false) const;
  void sessionOver(bool byEot);
  // Takes each whole message (header to terminator) among the session's records, once its last frame was
  // answered; at the session's end (`sessionEnd`) a message cut before its terminator is dropped, else it
  // waits for the rest of its frames.
  void takeMessages(bool sessionEnd);
  void startSending();
  void sendFrame();
  void timeUp();
  Clock::duration scaled(int ms) const;
  QByteArray frameBytes(int number, const QByteArray& text, bool end, bool breakChecksum) const;
  QList<QByteArray> answerFor(const QString& specimen);
  QList<QByteArray> ordersMessage(const QString& specimen, const QStringList& tests, const QString& patientId,
                                  char termination) const;
  QList<QByteArray> message(const QStringList& body, char termination) const;

  SimulatorOptions m_options;
  Printer m_printer;
  platform::serial::PseudoTerminal m_pty;
  int m_wakePipe[2] = {-1, -1};

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  SimulatorState m_state;
  QMap<QString, QPair<QString, QStringList>> m_book;  // specimen -> patient, tests
  QMap<QString, QStringList> m_answers;               // specimen -> records of the answer
  std::deque<Pending> m_outbox;
  QMap<Fault, int> m_faults;
  bool m_stop = false;
  // Numbers our messages in their header (its message control id): two messages are never one.
  mutable std::atomic<int> m_messagesMade{0};
  std::optional<std::pair<QString, QString>> m_headerStamp;  // control id and time, under m_mutex
  std::atomic<int> m_frameGapMs{0};

  // Simulator thread only
  Line m_line = Line::Idle;
  Clock::time_point m_deadline = Clock::time_point::max();
  Clock::time_point m_holdOffUntil = Clock::time_point::min();
  std::deque<std::pair<char, Clock::time_point>> m_inbound;  // bytes and when the line delivers them
  Clock::time_point m_lineFreeAt = Clock::time_point::min();
  QByteArray m_frame;
  bool m_inFrame = false;
  int m_expected = 1;
  int m_lastAccepted = -1;
  QByteArray m_text;
  QList<QByteArray> m_sessionRecords;
  Pending m_sending;
  QList<QByteArray> m_frames;  // texts; last flag by position
  QList<bool> m_frameEnds;
  int m_frameIndex = 0;
  int m_frameNumber = 1;
  int m_tries = 0;
  int m_enqTries = 0;
  bool m_interruptAsked = false;
  bool m_silentToFrames = false;
  bool m_hungUp = false;
  int m_cutAfter = 0;  // frames of the message in hand sent before we cut it; 0: none
  bool m_holdingReply = false;
  bool m_releaseAsked = false;  // under m_mutex
  int m_pauseAsked = 0;         // under m_mutex: frames of the next message before it pauses
  int m_pauseAfter = 0;         // of the message in hand; 0: none
  bool m_paused = false;
  bool m_resumeAsked = false;   // under m_mutex

  std::thread m_thread;
};

}  // namespace lissim
