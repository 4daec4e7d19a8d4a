#pragma once
// A VARENLUX 1000 analyser on the far side of a pseudo-terminal, for tests and demonstrations.
// In its start-up monitor it answers the link test ("Y") and the program download ("L", lines);
// after "G" it reads its reagent carousel, runs the lot exchange and sends one numbered,
// checksummed status message per cycle, each sent again until acknowledged, going back to a
// number the workstation asks for. A "G" while it runs (a workstation started again) makes it read
// its carousel again; the run goes on. Faults are shown on demand.
//
// The analyser runs on a thread of its own; every member may be called from any thread.
#include "platform/serial/pseudoterminal.h"
#include "tools/simulator/simulatoroptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace analysersim {

// What the analyser has seen and done so far.
struct SimulatorState {
  bool running = false;
  int linkTestsSeen = 0;
  int downloadRequests = 0;
  QList<QByteArray> downloadedLines;  // each line once, in order
  int resentLinesReceived = 0;
  QList<QByteArray> lotMessages;      // as received between "r" and "z"
  int lotAccepted = 0;
  int lotRefused = 0;
  int lotExchangesAbandoned = 0;
  int statusWrites = 0;               // every status message put on the line, resends included
  QList<int> statusAcknowledged;      // sequence numbers in the order their acknowledgements came
  QList<int> retransmitRequests;
  int resendsAfterTimeout = 0;
  int messagesGivenUp = 0;
  int newestSequence = -1;            // the number of the latest new status message (none yet: -1)
  int powerCycles = 0;
  bool switchedOff = false;
  int bytesWhileOff = 0;              // what the workstation sent while it was switched off
  int carouselsLost = 0;              // carousel reports lost on the line on purpose
  int strayAcknowledgements = 0;
  int queuedStatus = 0;               // queued contents not yet sent
  int unanswered = 0;                 // sent and neither answered nor given up yet, or to be sent again
};

class AnalyserSimulator {
 public:
  explicit AnalyserSimulator(SimulatorOptions options = {});
  ~AnalyserSimulator();
  AnalyserSimulator(const AnalyserSimulator&) = delete;
  AnalyserSimulator& operator=(const AnalyserSimulator&) = delete;

  // The path the workstation opens as its serial device.
  QString devicePath() const { return m_pty.slavePath(); }

  // Status messages to send, one per cycle, in order.
  void queueStatus(const StatusContent& content);
  // Reads the carousel again (as after a reagent change) once the line is quiet.
  void sendReagentCarousel(const CarouselContent& content);
  // The next carousel report is lost on the line: the lot exchange it begins waits for an answer in vain.
  void loseNextCarousel();
  void sendConfiguration(const ConfigContent& content);
  void injectFault(Fault fault);
  // How many times the analyser sends an unanswered message before it gives it up, from now on (the
  // message in hand included): a short patience while no workstation answers, a long one once one does.
  void setMaxSendAttempts(int attempts);
  // The analyser switched off and on: it forgets every message it sent (none is sent again or can be
  // asked for), drops what was queued, numbers its status messages from the first number again and
  // waits in its start-up monitor for a workstation's "G". Contents queued afterwards are the new run's.
  // `firstNumber`: the number its first message gets this time (the options' first number when none).
  void powerCycle(std::optional<int> firstNumber = std::nullopt);
  // Switched off: it reads nothing and sends nothing (the line stays open behind it) until switched on,
  // when it comes up as powerCycle leaves it, in its start-up monitor.
  void switchOff();
  void switchOn(std::optional<int> firstNumber = std::nullopt);
  // Another analyser put behind the same line, its own run going: it holds none of this one's messages,
  // numbers its own from `firstNumber` and sends them without waiting for a "G" (one that comes makes it
  // read its carousel, as any running analyser does). Contents queued afterwards are its run's.
  void becomeAnotherRunningAnalyser(int firstNumber);
  // How many times an unanswered message is sent before it is given up, from the next new message
  // numbered `fromNumber` on.
  void setPatience(int maxSendAttempts, int fromNumber);
  // A pause: no new status message after the one numbered `number` until called with none.
  void holdAfter(std::optional<int> number);
  // The cable pulled: the workstation's descriptor reads the end of the line (PseudoTerminal::hangUpSlave),
  // and what the analyser sends goes nowhere until the cable is back; the analyser goes on with its run,
  // the device stays the same.
  void unplugLine();
  void plugLineBack();
  // Bytes put on the line as they are, next to the analyser's own.
  void sendRaw(const QByteArray& bytes);
  // Bytes the analyser reads as if the workstation had sent them (a command it took from the line).
  void readAsTheWorkstations(const QByteArray& bytes);

  SimulatorState state() const;
  // Waits until the condition holds on the state (true) or timeoutMs passed (false).
  bool waitFor(const std::function<bool(const SimulatorState&)>& condition, int timeoutMs) const;

  // The status message of idle cycle `cycle`: a healthy analyser with nothing loaded, its temperatures
  // in their bands and the photomultiplier's background counts.
  static StatusContent demoContent(int cycle);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Stage { Monitor, Download, Run };

  void run();
  void wake();
  // Forgets its run as a power cycle does: under m_mutex.
  void forgetRun(std::optional<int> firstNumber);
  void handleInput();
  bool handleMonitorByte(char c);
  bool handleDownload();
  bool handleRunInput();
  void answerLine(const QByteArray& line);
  void acknowledge();
  void retransmit(int sequence);
  void onLotMessage(const QByteArray& lot);
  std::chrono::milliseconds lotAnswerWait() const {
    return std::chrono::milliseconds(m_options.lotAnswerMs > 0 ? m_options.lotAnswerMs : m_options.ackTimeoutMs);
  }
  // The carousel read: its report goes out (or is lost on purpose) and the lot exchange opens.
  void readCarousel(const CarouselContent& content, Clock::time_point now);
  // What an analyser without an accepted lot message reports (noAssayLotWithoutLotMessage).
  void withoutKnownAssayLots(StatusContent& content);
  void step(Clock::time_point now);
  void sendNewStatus(Clock::time_point now);
  int nextSequence();
  QByteArray buildStatus(int sequence, const StatusContent& content);
  void transmit(int sequence, const QByteArray& message, Clock::time_point now);
  void write(const QByteArray& bytes);
  std::array<int, 8> driftingTemperatures();
  Clock::time_point nextWake(Clock::time_point now) const;
  // The state with what is still unanswered; under m_mutex.
  SimulatorState snapshot() const;

  const SimulatorOptions m_options;
  platform::serial::PseudoTerminal m_pty;
  int m_wakePipe[2] = {-1, -1};

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  bool m_stop = false;
  SimulatorState m_state;

  // Analyser side, guarded by m_mutex.
  Stage m_stage = Stage::Monitor;
  QByteArray m_input;
  std::deque<StatusContent> m_queue;
  std::deque<Fault> m_faults;
  std::deque<QByteArray> m_rawToSend;
  std::optional<CarouselContent> m_pendingCarousel;
  bool m_loseNextCarousel = false;
  bool m_unplugged = false;
  std::optional<ConfigContent> m_pendingConfig;
  int m_lastSequence = -1;
  int m_cycle = 0;
  Clock::time_point m_nextCycle;
  std::map<int, QByteArray> m_history;     // sequence number -> message
  std::optional<int> m_holdAfter;
  int m_maxSendAttempts = 0;                           // the options' until setPatience changes it
  std::optional<std::pair<int, int>> m_laterPatience;  // from this number on, this many attempts
  std::deque<int> m_unacked;               // sent and awaiting acknowledgement, oldest first
  std::deque<int> m_resendQueue;           // to send again after a retransmit request
  Clock::time_point m_ackDeadline;
  int m_sendAttempts = 0;
  // Lot exchange.
  bool m_lotActive = false;
  bool m_awaitingLotAnswer = false;
  Clock::time_point m_lotDeadline;
  int m_wrongEchoesLeft = 0;
  // A lot message was accepted for the carousel read last.
  bool m_lotKnown = false;
  // Per test: tubes loaded without a known assay lot and not read yet.
  std::map<int, int> m_tubesWithoutAssayLot;
  // Download.
  int m_lineNumber = 0;
  int m_resendsGiven = 0;
  bool m_lineResendAsked = false;

  std::thread m_thread;
};

}  // namespace analysersim
