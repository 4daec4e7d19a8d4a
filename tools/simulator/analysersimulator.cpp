/*
 * Simulates the analyser's side of the serial line. Public requests from other threads lock
 * m_mutex, change queues or flags, then write a byte to the wake pipe so that run() leaves its
 * poll early. Each pass of run() calls step() under the lock, which sends queued raw bytes and
 * then does one of the following in this priority order: wait out a lot exchange, resend or give
 * up the oldest unanswered message, send one queued resend, read a pending carousel, or send a
 * pending configuration and a new status message. run() then polls the pseudo-terminal unlocked
 * and feeds whatever it read to handleInput, which reads it by stage (Monitor, Download, Run).
 * Every status message is kept in m_history by its number, so timeouts, retransmit requests and
 * GoBack can put it on the line again; m_changed is notified after each pass for waitFor.
 */
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "tools/simulator/messageencoder.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace analysersim {

namespace {
// Longest poll wait, so step() runs at least this often even when no deadline is nearer.
constexpr int kMaxPollMs = 100;
constexpr int kSplitPauseMs = 5;
// How far SequenceJump moves the number, modulo 256: a next number of 10 becomes 50.
constexpr int kJump = 40;
constexpr int kShortBodyDigits = 120;
constexpr int kGoBackMessages = 3;
// The length is given because the bytes contain a zero, where a constructor without a length would
// stop.
const QByteArray kNoise("\xff\x00#~?\x7f", 6);

// Changes only the first character: '0' becomes '1' and anything else becomes '0', so "123" gives
// "023"; an empty lot gives "1".
QByteArray spoiled(const QByteArray& lot) {
  QByteArray wrong = lot.isEmpty() ? QByteArray("0") : lot;
  wrong[0] = wrong.at(0) == '0' ? '1' : '0';
  return wrong;
}
}  // namespace

AnalyserSimulator::AnalyserSimulator(SimulatorOptions options) : m_options(std::move(options)) {
  // Without the pipe, wake() does nothing and run() polls only the line, so requests wait up to
  // kMaxPollMs.
  if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) m_wakePipe[0] = m_wakePipe[1] = -1;
  // One before the first number, so nextSequence() yields firstSequence: a first number of 0
  // stores 255, and the next call gives 0.
  m_lastSequence = (m_options.firstSequence + 255) % 256;
  m_maxSendAttempts = m_options.maxSendAttempts;
  m_wrongEchoesLeft = m_options.wrongLotEchoes;
  // Started last, once every member is set, because run() takes the lock at once.
  m_thread = std::thread([this] { run(); });
}

AnalyserSimulator::~AnalyserSimulator() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // run() checks m_stop under the lock at the top of each pass; wake() makes its poll return.
    m_stop = true;
  }
  wake();
  m_thread.join();
  // Closed only after the join, so run() can no longer poll these descriptors.
  for (const int fd : m_wakePipe) {
    if (fd >= 0) ::close(fd);
  }
}

void AnalyserSimulator::wake() {
  if (m_wakePipe[1] < 0) return;
  const char byte = 1;
  // The result is ignored: the pipe is non-blocking, and a full pipe already holds a pending wake.
  [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &byte, 1);
}

// ---------------------------------------------------------------------------------------------
// Requests from other threads
// ---------------------------------------------------------------------------------------------

void AnalyserSimulator::queueStatus(const StatusContent& content) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(content);
    // Mirrored into the state so snapshot() and waitFor see the queue length.
    m_state.queuedStatus = static_cast<int>(m_queue.size());
  }
  wake();
}

void AnalyserSimulator::sendReagentCarousel(const CarouselContent& content) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingCarousel = content;
  }
  wake();
}

void AnalyserSimulator::loseNextCarousel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // No wake: this only takes effect at the next readCarousel.
  m_loseNextCarousel = true;
}

void AnalyserSimulator::sendConfiguration(const ConfigContent& content) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingConfig = content;
  }
  wake();
}

void AnalyserSimulator::injectFault(Fault fault) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
  }
  wake();
}

void AnalyserSimulator::setMaxSendAttempts(int attempts) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxSendAttempts = attempts;
  }
  wake();
}

void AnalyserSimulator::forgetRun(std::optional<int> firstNumber) {
  // Caller holds m_mutex. m_holdAfter, m_maxSendAttempts, m_laterPatience, m_wrongEchoesLeft,
  // m_cycle and m_rawToSend are kept.
  m_stage = Stage::Monitor;
  m_state.running = false;
  m_input.clear();
  m_queue.clear();
  m_state.queuedStatus = 0;
  m_faults.clear();
  m_pendingCarousel.reset();
  m_pendingConfig.reset();
  m_lastSequence = (firstNumber.value_or(m_options.firstSequence) + 255) % 256;
  m_history.clear();
  m_unacked.clear();
  m_resendQueue.clear();
  m_sendAttempts = 0;
  m_lotActive = false;
  m_awaitingLotAnswer = false;
  m_lotKnown = false;
  m_tubesWithoutAssayLot.clear();
}

void AnalyserSimulator::powerCycle(std::optional<int> firstNumber) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_state.powerCycles;
    forgetRun(firstNumber);
  }
  wake();
}

void AnalyserSimulator::switchOff() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_state.powerCycles;
    m_state.switchedOff = true;
    forgetRun(std::nullopt);
    // Switching off also drops raw bytes not yet written.
    m_rawToSend.clear();
  }
  wake();
}

void AnalyserSimulator::switchOn(std::optional<int> firstNumber) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.switchedOff = false;
    forgetRun(firstNumber);
  }
  wake();
}

void AnalyserSimulator::becomeAnotherRunningAnalyser(int firstNumber) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    forgetRun(firstNumber);
    // The new analyser sends its first status on the very next step, since m_nextCycle is now.
    m_holdAfter.reset();
    m_stage = Stage::Run;
    m_state.running = true;
    m_nextCycle = Clock::now();
  }
  wake();
}

void AnalyserSimulator::setPatience(int maxSendAttempts, int fromNumber) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // No wake: this is applied in sendNewStatus when a new message gets exactly this number.
  m_laterPatience = std::pair{fromNumber, maxSendAttempts};
}

void AnalyserSimulator::holdAfter(std::optional<int> number) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdAfter = number;
  }
  wake();
}

void AnalyserSimulator::unplugLine() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_unplugged = true;
  m_pty.hangUpSlave();
}

void AnalyserSimulator::plugLineBack() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unplugged = false;
  }
  wake();
}

void AnalyserSimulator::sendRaw(const QByteArray& bytes) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawToSend.push_back(bytes);
  }
  wake();
}

void AnalyserSimulator::readAsTheWorkstations(const QByteArray& bytes) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Dropped while switched off, without the bytesWhileOff count that run() keeps.
    if (m_state.switchedOff) return;
    m_input += bytes;
    // Handled on the caller's thread; any replies are written from here under the lock.
    handleInput();
  }
  m_changed.notify_all();
  wake();
}

SimulatorState AnalyserSimulator::snapshot() const {
  SimulatorState state = m_state;
  // Counts messages still awaiting an acknowledgement plus those queued to be sent again.
  state.unanswered = static_cast<int>(m_unacked.size() + m_resendQueue.size());
  return state;
}

SimulatorState AnalyserSimulator::state() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return snapshot();
}

bool AnalyserSimulator::waitFor(const std::function<bool(const SimulatorState&)>& condition, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The condition is evaluated under the lock on each notify; run() notifies after every pass.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(snapshot()); });
}

// ---------------------------------------------------------------------------------------------
// The analyser's thread
// ---------------------------------------------------------------------------------------------

void AnalyserSimulator::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    const auto now = Clock::now();
    step(now);
    m_changed.notify_all();
    // A deadline already passed gives a negative wait, which is clamped to 0; nextWake never lies
    // beyond kMaxPollMs.
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(nextWake(now) - now).count();
    const int timeout = static_cast<int>(std::clamp<long long>(waitMs, 0, kMaxPollMs));
    lock.unlock();
    pollfd fds[2] = {{m_pty.masterDescriptor(), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    ::poll(fds, m_wakePipe[0] >= 0 ? 2 : 1, timeout);
    char drain[64];
    // Drains every wake byte so the next poll does not return at once.
    while (m_wakePipe[0] >= 0 && ::read(m_wakePipe[0], drain, sizeof drain) > 0) {
    }
    const QByteArray received = m_pty.readAvailable();
    lock.lock();
    if (!received.isEmpty() && m_state.switchedOff) {
      m_state.bytesWhileOff += static_cast<int>(received.size());
    } else if (!received.isEmpty()) {
      m_input += received;
      handleInput();
    }
    m_changed.notify_all();
  }
}

AnalyserSimulator::Clock::time_point AnalyserSimulator::nextWake(Clock::time_point now) const {
  Clock::time_point next = now + std::chrono::milliseconds(kMaxPollMs);
  if (m_stage == Stage::Run) {
    if (m_lotActive) next = std::min(next, m_lotDeadline);
    if (!m_unacked.empty()) next = std::min(next, m_ackDeadline);
    // The next cycle matters only when step() would reach a new message: nothing unanswered and no
    // lot exchange open.
    if (m_unacked.empty() && !m_lotActive) next = std::min(next, m_nextCycle);
  }
  return next;
}

void AnalyserSimulator::write(const QByteArray& bytes) {
  // While unplugged or off, the bytes are discarded, not kept for later.
  if (!m_unplugged && !m_state.switchedOff) m_pty.write(bytes);
}

void AnalyserSimulator::step(Clock::time_point now) {
  while (!m_rawToSend.empty()) {
    write(m_rawToSend.front());
    m_rawToSend.pop_front();
  }
  if (m_stage != Stage::Run) return;
  // An open lot exchange holds back everything but raw bytes until it is answered or its deadline
  // passes.
  if (m_lotActive) {
    if (now < m_lotDeadline) return;
    m_lotActive = false;
    m_awaitingLotAnswer = false;
    ++m_state.lotExchangesAbandoned;
  }
  if (!m_unacked.empty()) {
    if (now < m_ackDeadline) return;
    // Example with 3 attempts: transmit counts 1, two timeouts resend (2, 3), and the third
    // timeout gives up. The next unanswered message was already sent once, so it restarts at 1
    // with a fresh deadline.
    if (m_sendAttempts >= m_maxSendAttempts) {
      m_unacked.pop_front();
      ++m_state.messagesGivenUp;
      m_sendAttempts = 1;
      m_ackDeadline = now + std::chrono::milliseconds(m_options.ackTimeoutMs);
      return;
    }
    write(m_history[m_unacked.front()]);
    ++m_sendAttempts;
    ++m_state.statusWrites;
    ++m_state.resendsAfterTimeout;
    m_ackDeadline = now + std::chrono::milliseconds(m_options.ackTimeoutMs);
    return;
  }
  // One resend per step: it joins m_unacked through transmit, so the next resend waits for its
  // acknowledgement.
  if (!m_resendQueue.empty()) {
    const int sequence = m_resendQueue.front();
    m_resendQueue.pop_front();
    transmit(sequence, m_history[sequence], now);
    return;
  }
  // Checked before the configuration and new status messages; the lot exchange it opens makes the
  // following steps return early.
  if (m_pendingCarousel) {
    const CarouselContent content = *m_pendingCarousel;
    m_pendingCarousel.reset();
    readCarousel(content, now);
    return;
  }
  if (m_pendingConfig) {
    // No return here: a new status message may follow in the same step.
    write(MessageEncoder::configMessage(*m_pendingConfig));
    m_pendingConfig.reset();
  }
  if (now >= m_nextCycle) sendNewStatus(now);
}

void AnalyserSimulator::readCarousel(const CarouselContent& content, Clock::time_point now) {
  // std::exchange clears the flag, so only one report is lost.
  if (std::exchange(m_loseNextCarousel, false))
    ++m_state.carouselsLost;
  else
    write(MessageEncoder::carouselMessage(content));
  // The exchange opens even when the report was lost, so the run waits until m_lotDeadline.
  m_lotKnown = false;
  m_lotActive = true;
  m_awaitingLotAnswer = false;
  m_lotDeadline = now + lotAnswerWait();
}

void AnalyserSimulator::withoutKnownAssayLots(StatusContent& content) {
  if (!m_options.noAssayLotWithoutLotMessage) return;
  // A reading of a tube loaded without its lot carries none either.
  if (content.testControl == 0) {
    // operator[] creates a count of 0 for an assay not seen before.
    int& waiting = m_tubesWithoutAssayLot[content.assayNumber];
    if (waiting > 0) {
      --waiting;
      content.assayLot = 0;
    }
  }
  // Once a lot is accepted, the load chain keeps its assay lots.
  if (m_lotKnown) return;
  for (LoadTubeContent& tube : content.loadChain) {
    // Codes outside 0 to 126 are skipped, among them 255, the empty position.
    if (tube.tubeCode < 0 || tube.tubeCode >= 127) continue;
    tube.assayLot = 0;
    ++m_tubesWithoutAssayLot[tube.assayNumber];
  }
}

int AnalyserSimulator::nextSequence() {
  m_lastSequence = (m_lastSequence + 1) % 256;
  return m_lastSequence;
}

std::array<int, 8> AnalyserSimulator::driftingTemperatures() {
  static constexpr std::array<int, 8> kBase = {0x0700, 0x0720, 0x0600, 0x0680, 0x0300, 0x0500, 0x0550, 0x0580};
  std::array<int, 8> readings{};
  // Cycle 3 gives kBase[0] + 3 for the first reading; each reading cycles through five values.
  for (size_t i = 0; i < readings.size(); ++i) readings[i] = kBase[i] + (m_cycle + static_cast<int>(i)) % 5;
  return readings;
}

QByteArray AnalyserSimulator::buildStatus(int sequence, const StatusContent& given) {
  // Advanced on each build, so the idle demonstration content and drifting temperatures change;
  // Joined builds two.
  ++m_cycle;
  StatusContent content = given;
  withoutKnownAssayLots(content);
  const QByteArray message =
      MessageEncoder::statusMessage(sequence, content, content.temperatures.value_or(driftingTemperatures()));
  // Stored before any fault changes the bytes, so a resend after BadChecksum, Noise or Split sends
  // the whole clean message; ShortBody overwrites the entry.
  m_history[sequence] = message;
  return message;
}

void AnalyserSimulator::transmit(int sequence, const QByteArray& onLine, Clock::time_point now) {
  write(onLine);
  ++m_state.statusWrites;
  m_unacked.push_back(sequence);
  // One counter serves the front of m_unacked; a new transmit resets it even if older messages are
  // still waiting.
  m_sendAttempts = 1;
  m_ackDeadline = now + std::chrono::milliseconds(m_options.ackTimeoutMs);
}

void AnalyserSimulator::sendNewStatus(Clock::time_point now) {
  // While held, the cycle keeps moving but nothing new is sent.
  if (m_holdAfter && m_state.newestSequence == *m_holdAfter) {
    m_nextCycle = now + std::chrono::milliseconds(m_options.cycleMs);
    return;
  }
  auto takeContent = [&]() -> std::optional<StatusContent> {
    if (!m_queue.empty()) {
      StatusContent content = m_queue.front();
      m_queue.pop_front();
      m_state.queuedStatus = static_cast<int>(m_queue.size());
      return content;
    }
    if (m_options.idleCycles) return demoContent(m_cycle);
    return std::nullopt;
  };
  std::optional<StatusContent> content = takeContent();
  if (!content) return;  // nothing to say: the next queued content goes out at once
  m_nextCycle = now + std::chrono::milliseconds(m_options.cycleMs);
  std::optional<Fault> fault;
  if (!m_faults.empty()) {
    fault = m_faults.front();
    m_faults.pop_front();
  }
  int sequence = nextSequence();
  // The jumped number becomes m_lastSequence, so the following message continues from it: 50, then
  // 51.
  if (fault == Fault::SequenceJump) {
    sequence = (sequence + kJump) % 256;
    m_lastSequence = sequence;
  }
  m_state.newestSequence = sequence;
  if (m_laterPatience && m_laterPatience->first == sequence) {
    m_maxSendAttempts = m_laterPatience->second;
    m_laterPatience.reset();
  }
  const QByteArray message = buildStatus(sequence, *content);
  if (!fault) {
    transmit(sequence, message, now);
    return;
  }
  switch (*fault) {
    case Fault::BadChecksum:
      transmit(sequence, MessageEncoder::withBadChecksum(message), now);
      break;
    case Fault::Split: {
      // A 100-byte message goes out as 33, 33 and 34 bytes; statusWrites counts it once.
      const qsizetype third = message.size() / 3;
      write(message.left(third));
      // Sleeps while holding m_mutex, so other requests wait these few milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(kSplitPauseMs));
      write(message.mid(third, third));
      std::this_thread::sleep_for(std::chrono::milliseconds(kSplitPauseMs));
      transmit(sequence, message.mid(2 * third), now);
      break;
    }
    case Fault::Joined: {
      // Both messages go out in one write and both enter m_unacked; each needs its own
      // acknowledgement.
      const std::optional<StatusContent> following = takeContent();
      if (!following) {
        transmit(sequence, message, now);
        break;
      }
      const int nextNumber = nextSequence();
      const QByteArray second = buildStatus(nextNumber, *following);
      transmit(sequence, message + second, now);
      m_unacked.push_back(nextNumber);
      break;
    }
    case Fault::Lose:
      // Counted as sent: the analyser waits for its answer and sends it again.
      m_unacked.push_back(sequence);
      m_sendAttempts = 1;
      m_ackDeadline = now + std::chrono::milliseconds(m_options.ackTimeoutMs);
      break;
    case Fault::SequenceGap:
      // Lost, and the analyser goes on as if it had been answered.
      sendNewStatus(now);
      break;
    case Fault::Repeat:
      // Written twice and queued twice, so two acknowledgements are needed before the next new
      // message.
      write(message);
      ++m_state.statusWrites;
      transmit(sequence, message, now);
      m_unacked.push_back(sequence);
      break;
    case Fault::Noise:
      transmit(sequence, kNoise + message, now);
      break;
    case Fault::SequenceJump:  // the number was moved above
      transmit(sequence, message, now);
      break;
    case Fault::ShortBody: {
      const QByteArray shortMessage = MessageEncoder::withShortBody(message, kShortBodyDigits);
      m_history[sequence] = shortMessage;
      transmit(sequence, shortMessage, now);
      break;
    }
    case Fault::Fragment:
      // The number is three below: sequence 1 gives 254.
      write(QByteArray("sCD") + MessageEncoder::hex((sequence + 253) % 256, 2));
      transmit(sequence, message, now);
      break;
    case Fault::GoBack: {
      std::deque<int> again;
      // Sequence 5 gives 2, 3 and 4 (those still in m_history), then 5. The first goes out now,
      // and the rest go to the front of the resend queue.
      for (int back = kGoBackMessages; back >= 1; --back) {
        const int earlier = (sequence + 256 - back) % 256;
        if (m_history.count(earlier)) again.push_back(earlier);
      }
      again.push_back(sequence);
      const int first = again.front();
      again.pop_front();
      m_resendQueue.insert(m_resendQueue.begin(), again.begin(), again.end());
      transmit(first, m_history[first], now);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// What the workstation sends
// ---------------------------------------------------------------------------------------------

void AnalyserSimulator::handleInput() {
  // false means the stage needs more bytes; the loop stops and the rest stays in m_input.
  bool progress = true;
  while (progress && !m_input.isEmpty()) {
    switch (m_stage) {
      case Stage::Monitor: {
        const char c = m_input.at(0);
        // The monitor takes one byte per pass and ignores letters it does not know.
        m_input.remove(0, 1);
        progress = handleMonitorByte(c);
        break;
      }
      case Stage::Download: progress = handleDownload(); break;
      case Stage::Run: progress = handleRunInput(); break;
    }
  }
}

bool AnalyserSimulator::handleMonitorByte(char c) {
  switch (c) {
    case 'Y':
      ++m_state.linkTestsSeen;
      // Every link test is counted, but answered only after linkTestsToIgnore of them.
      if (m_options.answerLinkTest && m_state.linkTestsSeen > m_options.linkTestsToIgnore) write("Y");
      break;
    case 'L':
      ++m_state.downloadRequests;
      if (m_options.answerDownloadRequest) {
        write("l");
        m_stage = Stage::Download;
        m_lineNumber = 0;
        m_lineResendAsked = false;
      }
      break;
    case 'G':
      m_stage = Stage::Run;
      m_state.running = true;
      m_nextCycle = Clock::now() + std::chrono::milliseconds(m_options.cycleMs);
      if (m_options.carouselOnRun) m_pendingCarousel = m_options.carousel;
      break;
    default:
      break;
  }
  return true;
}

bool AnalyserSimulator::handleDownload() {
  // A lone command letter between files ends the download; a program line always ends with 26.
  if (m_input.size() == 1 && QByteArrayView("GLY").contains(m_input.at(0))) {
    m_stage = Stage::Monitor;
    return true;
  }
  const qsizetype end = m_input.indexOf(MessageEncoder::kTerminator);
  // An unfinished line waits for more bytes.
  if (end < 0) return false;
  const QByteArray line = m_input.left(end);
  m_input.remove(0, end + 1);
  answerLine(line);
  return true;
}

void AnalyserSimulator::answerLine(const QByteArray& line) {
  // A line sent again after "R" is counted but neither numbered nor appended again.
  if (m_lineResendAsked) {
    ++m_state.resentLinesReceived;
    m_lineResendAsked = false;
  } else {
    ++m_lineNumber;
    m_resendsGiven = 0;
    m_state.downloadedLines.append(line);
  }
  if (m_resendsGiven < m_options.resendRequestsForLine.value(m_lineNumber, 0)) {
    ++m_resendsGiven;
    m_lineResendAsked = true;
    write("R");
    return;
  }
  if (m_lineNumber == m_options.silentLine) return;
  // "1" ends the download after this line; any other line gets "0".
  if (m_lineNumber == m_options.completeAfterLine) {
    write("1");
    m_stage = Stage::Monitor;
    return;
  }
  write("0");
}

bool AnalyserSimulator::handleRunInput() {
  const char c = m_input.at(0);
  // 'R' answers the lot echo only while one is awaited; otherwise it is a retransmit request.
  if (m_awaitingLotAnswer && (c == 'Z' || c == 'R')) {
    m_input.remove(0, 1);
    m_awaitingLotAnswer = false;
    if (c == 'Z') {
      ++m_state.lotAccepted;
      m_lotKnown = true;
      m_lotActive = false;
    } else {
      // The exchange stays open until its deadline or the next lot message.
      ++m_state.lotRefused;  // the lot message follows again
    }
    return true;
  }
  switch (c) {
    case 'r': {
      // A lot message runs from 'r' to the next 'z'; until the 'z' arrives, the input waits.
      const qsizetype end = m_input.indexOf('z', 1);
      if (end < 0) return false;
      const QByteArray lot = m_input.mid(1, end - 1);
      m_input.remove(0, end + 1);
      onLotMessage(lot);
      return true;
    }
    case MessageEncoder::kTerminator:
      m_input.remove(0, 1);
      acknowledge();
      return true;
    case 'R': {
      if (m_input.size() < 2) return false;
      // The number byte is read unsigned, from 0 to 255.
      const int sequence = static_cast<unsigned char>(m_input.at(1));
      m_input.remove(0, 2);
      retransmit(sequence);
      return true;
    }
    case 'Y':
      m_input.remove(0, 1);
      write("Y");
      return true;
    case 'G':
      // A workstation that starts again joins the running analyser, which reads its carousel for it.
      m_input.remove(0, 1);
      if (!m_options.carouselOnRun) return true;
      // The carousel is read at once, and then the oldest unanswered message is written again.
      if (m_options.carouselAmidResends && !m_unacked.empty()) {
        readCarousel(m_options.carousel, Clock::now());
        write(m_history[m_unacked.front()]);
        ++m_state.statusWrites;
        return true;
      }
      // Otherwise step() reads it once nothing is unanswered and no resend is queued.
      m_pendingCarousel = m_options.carousel;
      return true;
    default:
      m_input.remove(0, 1);
      return true;
  }
}

void AnalyserSimulator::onLotMessage(const QByteArray& lot) {
  m_state.lotMessages.append(lot);
  QByteArray echo = lot;
  if (m_wrongEchoesLeft > 0) {
    --m_wrongEchoesLeft;
    echo = spoiled(lot);
  }
  write(QByteArray("z") + echo + MessageEncoder::kTerminator);
  m_awaitingLotAnswer = true;
  m_lotActive = true;
  // Each lot message restarts the wait for its answer.
  m_lotDeadline = Clock::now() + lotAnswerWait();
}

void AnalyserSimulator::acknowledge() {
  if (m_unacked.empty()) {
    ++m_state.strayAcknowledgements;
    return;
  }
  // The terminator carries no number, so it always answers the oldest unanswered message.
  m_state.statusAcknowledged.append(m_unacked.front());
  m_unacked.pop_front();
  // The next unanswered message gets a full timeout and a first attempt.
  m_sendAttempts = 1;
  m_ackDeadline = Clock::now() + std::chrono::milliseconds(m_options.ackTimeoutMs);
}

void AnalyserSimulator::retransmit(int sequence) {
  m_state.retransmitRequests.append(sequence);
  const auto found = m_history.find(sequence);
  // An unknown number is only recorded.
  if (found == m_history.end()) return;
  // Go back: the asked number now, then whatever was sent after it and is still unanswered.
  std::deque<int> rest;
  // Messages other than the one asked for keep their order and go to the front of the resend
  // queue; the asked one becomes the only unanswered message.
  for (const int s : m_unacked) {
    if (s != sequence) rest.push_back(s);
  }
  m_unacked.clear();
  m_resendQueue.insert(m_resendQueue.begin(), rest.begin(), rest.end());
  transmit(sequence, found->second, Clock::now());
}

// ---------------------------------------------------------------------------------------------
// The demonstration run
// ---------------------------------------------------------------------------------------------

StatusContent AnalyserSimulator::demoContent(int cycle) {
  // A healthy analyser waiting for work: temperatures in their bands, nothing loaded, and the
  // photomultiplier's background counts for the diagnostics views. A fault comes only when asked for.
  StatusContent c = DemoRun::idleCycle(cycle);
  // Counts stay from 20 to 28: cycle 1, k 0 gives 20 + 7 = 27.
  for (int k = 0; k < 12; ++k) c.pmtCounts[k] = 20 + ((cycle * 7 + k * 3) % 9);
  return c;
}

}  // namespace analysersim
