/*
 * Simulates the laboratory computer's end of a framed serial link on a pseudo-terminal, with
 * timers scaled by an option and optional pacing at a given baud rate. The constructor starts a
 * worker thread that runs run(), which alone drives the line state machine: idle, hold-off, asking
 * for the line, sending and receiving. Public methods, called from other threads, only change the
 * outbox, order book, answers, fault counts and published state under m_mutex, then wake the
 * worker through a pipe. Received frames are checked, acknowledged and joined into records, and
 * each complete message is parsed into results and queries. Queries are answered from the stored
 * answers or the book. Faults are counters, each use consuming one, that bend the protocol in
 * named ways.
 */
#include "tools/lissim/lissimulator.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace lissim {

namespace {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, LF = 0x0A, CR = 0x0D, NAK = 0x15,
               ETB = 0x17;
// Most text bytes one frame carries; startSending cuts longer records into pieces of this size.
constexpr int kMaxText = 240;
// A frame is sent at most this many times: m_tries starts at 1, each refusal adds one, and going
// past 6 gives the message up.
constexpr int kMaxTries = 6;

// Maps the fault names users type to Fault values; being a QMap, its keys come out sorted.
const QMap<QString, Fault>& faultTable() {
  static const QMap<QString, Fault> table = {
      {QStringLiteral("checksum"), Fault::BadChecksum}, {QStringLiteral("lose-ack"), Fault::LostAck},
      {QStringLiteral("nak"), Fault::Nak},              {QStringLiteral("timeout"), Fault::Timeout},
      {QStringLiteral("contention"), Fault::Contention}, {QStringLiteral("interrupt"), Fault::Interrupt},
      {QStringLiteral("frame-number"), Fault::FrameNumber}, {QStringLiteral("split"), Fault::SplitFrame},
      {QStringLiteral("noise"), Fault::Noise},          {QStringLiteral("busy"), Fault::Busy},
      {QStringLiteral("hang-up"), Fault::Hangup},       {QStringLiteral("reply-noise"), Fault::ReplyNoise},
      {QStringLiteral("cut-message"), Fault::CutMessage}, {QStringLiteral("repeat"), Fault::Repeat},
      {QStringLiteral("hold-reply"), Fault::HoldReply}, {QStringLiteral("drop-last-frame"), Fault::DropLastFrame}};
  return table;
}

// Control characters spelled out, for what the simulator prints.
QString shown(const QByteArray& bytes) {
  // Indexed by byte value 0 to 31, so every control byte has a name; bytes from 32 up print as
  // Latin-1 characters.
  static const char* names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
                                "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  QString out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 32 ? QStringLiteral("<%1>").arg(QLatin1String(names[u])) : QString(QChar(u));
  }
  return out;
}

QByteArray twoHex(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  // Only the low eight bits are used, as two upper-case digits: 0x34 gives "34".
  const char out[2] = {digits[(value >> 4) & 0xF], digits[value & 0xF]};
  return QByteArray(out, 2);
}
}  // namespace

bool faultFromName(const QString& name, Fault* fault) {
  const auto it = faultTable().find(name);
  // On an unknown name *fault is left untouched and false comes back.
  if (it == faultTable().end()) return false;
  *fault = it.value();
  return true;
}

QStringList faultNames() { return faultTable().keys(); }

LisSimulator::LisSimulator(SimulatorOptions options, Printer printer)
    : m_options(std::move(options)), m_printer(std::move(printer)) {
  // If the pipe cannot be made both ends are -1: wake() then writes nothing and poll() skips a
  // negative descriptor, so the worker only wakes on its timeout.
  if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) m_wakePipe[0] = m_wakePipe[1] = -1;
  // Started last, after every member run() reads has been set up.
  m_thread = std::thread([this] { run(); });
}

LisSimulator::~LisSimulator() {
  {
    std::lock_guard lock(m_mutex);
    // m_stop is set under the lock and the pipe is written afterwards, so the worker sees the flag
    // on its next pass and join() returns.
    m_stop = true;
  }
  wake();
  m_thread.join();
  for (const int fd : m_wakePipe)
    if (fd >= 0) ::close(fd);
}

void LisSimulator::wake() {
  if (m_wakePipe[1] >= 0) {
    const char c = 1;
    // The pipe is non-blocking, so a full pipe drops the byte instead of blocking the caller;
    // run() drains it anyway.
    [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &c, 1);
  }
}

void LisSimulator::say(const QString& text) const {
  if (m_printer) m_printer(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text);
}

LisSimulator::Clock::duration LisSimulator::scaled(int ms) const {
  // Standard times are given in ms and scaled by timeScale: 30000 ms at 0.01 becomes 300 ms.
  return std::chrono::microseconds(static_cast<long long>(ms * 1000.0 * m_options.timeScale));
}

void LisSimulator::addOrders(const QString& specimen, const QStringList& tests, const QString& patientId) {
  std::lock_guard lock(m_mutex);
  // A later call for the same specimen replaces its entry; answerFor reads the book when a query
  // arrives.
  m_book[specimen] = {patientId, tests};
}

void LisSimulator::queueDownload(const QString& specimen, const QStringList& tests, const QString& patientId) {
  {
    std::lock_guard lock(m_mutex);
    // The message is built now, so its header stamp and time are those in force at queueing, not
    // at sending.
    m_outbox.push_back({ordersMessage(specimen, tests, patientId, 'F'), QStringLiteral("orders for %1").arg(specimen)});
    // Both flags are cleared at once so a waitFor on them cannot see the old idle state before the
    // worker recomputes it.
    m_state.idle = m_state.lineQuiet = false;
  }
  wake();
}

void LisSimulator::queueRecords(const QStringList& records, const QString& what, char termination) {
  {
    std::lock_guard lock(m_mutex);
    m_outbox.push_back({message(records, termination), what});
    m_state.idle = m_state.lineQuiet = false;
  }
  wake();
}

void LisSimulator::setHeaderStamp(const QString& controlId, const QString& time) {
  std::lock_guard lock(m_mutex);
  m_headerStamp = std::pair{controlId, time};
}

void LisSimulator::clearHeaderStamp() {
  std::lock_guard lock(m_mutex);
  m_headerStamp.reset();
}

void LisSimulator::addAnswer(const QString& specimen, const QStringList& records) {
  std::lock_guard lock(m_mutex);
  m_answers[specimen] = records;
}

void LisSimulator::injectFault(Fault fault, int count) {
  {
    std::lock_guard lock(m_mutex);
    // Counts add up: two calls with 1 arm the fault for two uses.
    m_faults[fault] += count;
    m_state.idle = false;
  }
  wake();
}

void LisSimulator::releaseHeldReply() {
  {
    std::lock_guard lock(m_mutex);
    m_releaseAsked = true;
  }
  wake();
}

void LisSimulator::pauseNextMessage(int frames) {
  {
    std::lock_guard lock(m_mutex);
    // A new request replaces any earlier one not yet used.
    m_pauseAsked = frames;
    m_state.idle = false;
  }
  wake();
}

void LisSimulator::releasePausedMessage() {
  {
    std::lock_guard lock(m_mutex);
    m_resumeAsked = true;
  }
  wake();
}

SimulatorState LisSimulator::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

bool LisSimulator::waitFor(const std::function<bool(const SimulatorState&)>& condition, int timeoutMs) const {
  std::unique_lock lock(m_mutex);
  // The worker notifies m_changed on every pass of its loop, so the condition is checked at least
  // that often; false comes back if it still fails at the timeout.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(m_state); });
}

bool LisSimulator::hangsUpNow() {
  // The count of a hang-up is how many frames are taken before the line goes silent.
  std::lock_guard lock(m_mutex);
  auto it = m_faults.find(Fault::Hangup);
  if (it == m_faults.end()) return false;
  // A count of 2 lets the first frame through and hangs up on the second.
  if (--it.value() > 0) return false;
  m_faults.erase(it);
  return true;
}

bool LisSimulator::takeFault(Fault fault) {
  std::lock_guard lock(m_mutex);
  auto it = m_faults.find(fault);
  if (it == m_faults.end() || it.value() <= 0) return false;
  if (--it.value() == 0) m_faults.erase(it);
  return true;
}

// --- the line, with the time a real cable would take ---------------------------------------

void LisSimulator::put(const QByteArray& bytes) {
  if (m_options.baud > 0) {
    // Ten bit times per byte (start, eight data, stop): at 9600 baud one byte takes 1041 µs.
    const auto byteTime = std::chrono::microseconds(10'000'000LL / m_options.baud);
    // The next write starts when the previous one would have finished on a real cable, so
    // back-to-back writes queue up; the worker thread sleeps for the whole time.
    const auto done = std::max(Clock::now(), m_lineFreeAt) + byteTime * bytes.size();
    std::this_thread::sleep_until(done);
    m_lineFreeAt = done;
  }
  try {
    m_pty.write(bytes);
  } catch (const std::exception& e) {
    // A failed write is only printed; the protocol carries on as if the bytes went out.
    say(QStringLiteral("cannot write: %1").arg(QString::fromLocal8Bit(e.what())));
  }
}

void LisSimulator::announce() const {
  say(QStringLiteral("LIS ready on %1 (%2, timers at %3 of the standard's)")
          .arg(m_pty.slavePath(),
               m_options.baud > 0 ? QStringLiteral("paced as %1 baud").arg(m_options.baud) : QStringLiteral("no pacing"))
          .arg(m_options.timeScale));
}

void LisSimulator::run() {
  // Simulated arrival time of the last received byte, so bytes read in one burst are handed on one
  // byte time apart.
  Clock::time_point lastArrival = Clock::time_point::min();
  const auto byteTime = m_options.baud > 0 ? std::chrono::microseconds(10'000'000LL / m_options.baud)
                                           : std::chrono::microseconds(0);
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) break;
    }
    bool release = false;
    {
      std::lock_guard lock(m_mutex);
      // Release and resume requests are taken and cleared under the lock, but acted on outside it
      // because put() sleeps.
      release = std::exchange(m_releaseAsked, false);
    }
    if (release && m_holdingReply) {
      m_holdingReply = false;
      say(QStringLiteral("the held reply goes: ACK"));
      // The held frame was accepted without taking its message; it is taken now, before the ACK
      // that hands it to the LIS.
      takeMessages(false);
      put(QByteArray(1, ACK));
      std::lock_guard lock(m_mutex);
      m_state.replyHeld = false;
    }
    bool resume = false;
    {
      std::lock_guard lock(m_mutex);
      resume = std::exchange(m_resumeAsked, false);
    }
    if (resume && m_paused) {
      m_paused = false;
      say(QStringLiteral("the paused message goes on"));
      {
        std::lock_guard lock(m_mutex);
        m_state.messagePaused = false;
      }
      // The frame after the pause is a first sending, so faults may apply to it again.
      m_tries = 1;
      sendFrame();
    }
    auto now = Clock::now();
    // Only bytes whose simulated arrival time has come are processed; later ones wait in m_inbound
    // for a later pass.
    while (!m_inbound.empty() && m_inbound.front().second <= now) {
      const char c = m_inbound.front().first;
      m_inbound.pop_front();
      onByte(c);
    }
    now = Clock::now();
    if (now >= m_deadline) {
      // Cleared before timeUp() so a state that sets no new timer does not fire again.
      m_deadline = Clock::time_point::max();
      timeUp();
    }
    bool haveOutgoing = false;
    {
      std::lock_guard lock(m_mutex);
      // An armed interrupt keeps our messages back: they are what we interrupt for.
      haveOutgoing = !m_outbox.empty() && !m_faults.contains(Fault::Interrupt);
    }
    // Sending starts only on a neutral line with nothing unread waiting, and once any hold-off has
    // run out.
    if (haveOutgoing && (m_line == Line::Idle || m_line == Line::HoldOff) && m_inbound.empty() &&
        Clock::now() >= m_holdOffUntil)
      startSending();
    {
      std::lock_guard lock(m_mutex);
      m_state.lineQuiet = m_line == Line::Idle && m_outbox.empty() && m_inbound.empty();
      // idle additionally needs no armed fault and no pending pause, so tests waiting for it know
      // every injected behaviour has been used.
      m_state.idle = m_state.lineQuiet && m_faults.isEmpty() && m_pauseAsked == 0;
    }
    m_changed.notify_all();

    auto next = Clock::now() + std::chrono::milliseconds(200);
    next = std::min(next, m_deadline);
    if (!m_inbound.empty()) next = std::min(next, m_inbound.front().second);
    // With a message waiting, the loop also wakes when the hold-off ends, but never for a time
    // already past.
    if (haveOutgoing) next = std::max(Clock::now(), std::min(next, m_holdOffUntil));
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    pollfd fds[2] = {{m_pty.masterDescriptor(), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(std::clamp<long long>(waitMs + (waitMs >= 0 ? 1 : 0), 0, 200)));
    if (fds[1].revents & POLLIN) {
      char drain[64];
      // Wake bytes carry no data; draining them only keeps the pipe from filling.
      while (::read(m_wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    const QByteArray bytes = m_pty.readAvailable();
    const auto readAt = Clock::now();
    for (const char c : bytes) {
      // At 9600 baud three bytes read at time t are due at t+1041 µs, t+2083 µs and t+3124 µs; a
      // later read never gets an earlier time.
      lastArrival = byteTime.count() > 0 ? std::max(readAt, lastArrival) + byteTime : readAt;
      m_inbound.emplace_back(c, lastArrival);
    }
  }
}

void LisSimulator::onByte(char c) {
  // Between two frames of our message we wait for nothing: what comes is not read.
  if (m_paused) return;
  switch (m_line) {
    case Line::Idle:
    case Line::HoldOff: onIdleByte(c); break;
    case Line::AskedForLine: onReplyToEnq(c); break;
    case Line::Sending: onReplyToFrame(c); break;
    case Line::Receiving: onReceivedByte(c); break;
  }
}

// --- receiving ---------------------------------------------------------------------------------

void LisSimulator::onIdleByte(char c) {
  if (c != ENQ) return;  // the neutral line ignores everything else
  {
    std::lock_guard lock(m_mutex);
    ++m_state.enquiriesSeen;
  }
  // Faults are checked in a fixed order, timeout, busy, contention, and at most one is used per
  // ENQ; each ENQ is counted even when a fault answers it.
  if (takeFault(Fault::Timeout)) {
    say(QStringLiteral("-> ENQ: fault 'timeout': no answer"));
    return;
  }
  if (takeFault(Fault::Busy)) {
    say(QStringLiteral("-> ENQ: fault 'busy': NAK"));
    put(QByteArray(1, NAK));
    return;
  }
  if (takeFault(Fault::Contention)) {
    say(QStringLiteral("-> ENQ: fault 'contention': we ask for the line at the same time"));
    put(QByteArray(1, ENQ));
    // As the computer system we then give way and keep off the line for 20 s.
    m_holdOffUntil = Clock::now() + scaled(20000);
    return;
  }
  say(QStringLiteral("-> ENQ: line granted"));
  put(QByteArray(1, ACK));
  m_line = Line::Receiving;
  m_inFrame = false;
  m_expected = 1;
  // -1 matches no frame number, so the first frame cannot be taken for a repeat.
  m_lastAccepted = -1;
  m_text.clear();
  m_sessionRecords.clear();
  // Receive timer: a session with no complete frame for 30 s (scaled) ends through timeUp().
  m_deadline = Clock::now() + scaled(30000);
}

void LisSimulator::onReceivedByte(char c) {
  if (m_inFrame) {
    if (c == STX) {
      // An STX inside a frame starts it over and drops the partial bytes.
      m_frame = QByteArray(1, c);
      return;
    }
    m_frame.append(c);
    if (c == LF) frameComplete();
    return;
  }
  if (c == STX) {
    m_inFrame = true;
    m_frame = QByteArray(1, c);
  } else if (c == EOT) {
    say(QStringLiteral("-> EOT: the workstation ends its session"));
    sessionOver(true);
  }
}

void LisSimulator::frameComplete() {
  m_inFrame = false;
  // Each complete frame, good or bad, restarts the receive timer.
  m_deadline = Clock::now() + scaled(30000);
  const QByteArray f = m_frame;
  if (m_hungUp) {
    say(QStringLiteral("-> a frame while hung up: no reply"));
    return;
  }
  const qsizetype n = f.size();
  // Seven bytes is the shortest frame: STX, number, ETX or ETB, two checksum digits, CR and LF,
  // with no text.
  bool good = n >= 7 && f[n - 2] == CR && f[n - 1] == LF && f[1] >= '0' && f[1] <= '7' &&
              (f[n - 5] == ETX || f[n - 5] == ETB);
  if (good) {
    unsigned sum = 0;
    for (qsizetype i = 1; i <= n - 5; ++i) sum += static_cast<unsigned char>(f[i]);
    // The sum covers the number through ETX or ETB: number '1' (0x31) plus ETX (0x03) with no text
    // gives "34"; the received digits are compared after upper-casing.
    good = twoHex(sum & 0xFF) == f.mid(n - 4, 2).toUpper();
  }
  auto refuse = [&](const QString& why) {
    {
      std::lock_guard lock(m_mutex);
      ++m_state.framesRefused;
    }
    say(QStringLiteral("-> %1: NAK (%2)").arg(shown(f), why));
    put(QByteArray(1, NAK));
  };
  if (!good) {
    refuse(QStringLiteral("not a sound frame"));
    return;
  }
  const int number = f[1] - '0';
  // The same frame again means our ACK was not seen; it is acknowledged without taking its text a
  // second time.
  if (number == m_lastAccepted) {
    {
      std::lock_guard lock(m_mutex);
      ++m_state.repeatsIgnored;
    }
    say(QStringLiteral("-> frame %1 again: ACK, already taken").arg(number));
    takeMessages(false);
    put(QByteArray(1, ACK));
    return;
  }
  if (number != m_expected) {
    refuse(QStringLiteral("frame number %1, expected %2").arg(number).arg(m_expected));
    return;
  }
  if (takeFault(Fault::Nak)) {
    refuse(QStringLiteral("fault 'nak'"));
    return;
  }
  // Applies only to an ETX frame holding the whole terminator record of a message with results;
  // takeFault comes last so the count is spent only when the case holds.
  if (f[n - 5] == ETX && f.mid(2, n - 7).startsWith('L') && m_text.isEmpty() && endsMessageOfResults(true) &&
      takeFault(Fault::DropLastFrame)) {
    {
      std::lock_guard lock(m_mutex);
      ++m_state.lastFramesDropped;
    }
    say(QStringLiteral("-> frame %1, the last of a message of results: fault 'drop-last-frame', neither taken nor answered")
            .arg(number));
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    ++m_state.framesAccepted;
  }
  m_lastAccepted = number;
  // Numbers run 1 to 7 and then wrap to 0.
  m_expected = (number + 1) % 8;
  // Text of ETB frames accumulates, so a record split over frames is joined again before the ETX
  // frame splits m_text into records.
  m_text.append(f.mid(2, n - 7));
  if (f[n - 5] == ETX) {
    for (const QByteArray& record : m_text.split(CR))
      if (!record.isEmpty()) m_sessionRecords.append(record);
    m_text.clear();
  }
  // The reply is withheld and the message not taken until releaseHeldReply() or the end of the
  // session.
  if (f[n - 5] == ETX && endsMessageOfResults() && takeFault(Fault::HoldReply)) {
    m_holdingReply = true;
    {
      std::lock_guard lock(m_mutex);
      m_state.replyHeld = true;
    }
    say(QStringLiteral("-> frame %1 taken, the last of a message of results: fault 'hold-reply', the reply waits").arg(number));
    return;
  }
  // Reply faults are checked in order: hold-reply, lose-ack, hang-up, reply-noise, interrupt; only
  // reply-noise goes on to a normal reply.
  if (takeFault(Fault::LostAck)) {
    say(QStringLiteral("-> frame %1 taken: fault 'lose-ack', no reply").arg(number));
    return;
  }
  // A hang-up count only falls on frames that reach this check, so frames answered by earlier
  // faults do not count.
  if (hangsUpNow()) {
    m_hungUp = true;
    say(QStringLiteral("-> frame %1 taken: fault 'hang-up', silent until the workstation ends its session").arg(number));
    return;
  }
  if (takeFault(Fault::ReplyNoise)) {
    say(QStringLiteral("fault 'reply-noise': garbage before the reply"));
    put(QByteArrayLiteral("#~%?noise@"));
  }
  if (takeFault(Fault::Interrupt)) {
    {
      std::lock_guard lock(m_mutex);
      ++m_state.interruptsHonoured;
    }
    say(QStringLiteral("-> frame %1 taken: fault 'interrupt', EOT in place of ACK").arg(number));
    // EOT in place of ACK still accepts the frame, so its message is taken first.
    takeMessages(false);
    put(QByteArray(1, EOT));
    return;
  }
  say(QStringLiteral("-> frame %1: ACK  %2").arg(number).arg(shown(f.mid(2, n - 7))));
  // A message whose last frame this answers is the LIS's from now on, whatever becomes of the session.
  takeMessages(false);
  put(QByteArray(1, ACK));
}

bool LisSimulator::endsMessageOfResults(bool terminatorToCome) const {
  // Walks back from the last record looking for a result before any header or terminator:
  // H,P,O,R,L with the terminator stored gives true; H,Q,L gives false.
  qsizetype i = m_sessionRecords.size() - 1;
  if (!terminatorToCome) {
    if (i < 0 || !m_sessionRecords[i].startsWith('L')) return false;
    --i;
  }
  for (; i >= 0; --i) {
    if (m_sessionRecords[i].startsWith('R')) return true;
    if (m_sessionRecords[i].startsWith('H') || m_sessionRecords[i].startsWith('L')) return false;
  }
  return false;
}

void LisSimulator::sessionOver(bool byEot) {
  if (m_holdingReply) {
    // The session ended before the held reply went: the message is ours all the same.
    m_holdingReply = false;
    // The held ACK is never sent, but takeMessages below still takes the message.
    std::lock_guard lock(m_mutex);
    m_state.replyHeld = false;
  }
  m_line = Line::Idle;
  m_hungUp = false;
  m_deadline = Clock::time_point::max();
  if (!byEot) say(QStringLiteral("the workstation fell silent for 30 s: session over"));
  // true drops a message still without its terminator instead of keeping it for later frames.
  takeMessages(true);
}

void LisSimulator::takeMessages(bool sessionEnd) {
  QList<QByteArray> message;
  bool open = false;
  auto fieldsOf = [this](const QByteArray& record, char delimiter) {
    return (m_options.utf8 ? QString::fromUtf8(record) : QString::fromLatin1(record)).split(QLatin1Char(delimiter));
  };
  char fieldDelimiter = '|';
  char component = '^';
  for (const QByteArray& record : m_sessionRecords) {
    // A new header while a message is open drops the open one; records before any header are
    // skipped.
    if (record.startsWith('H')) {
      if (open) {
        std::lock_guard lock(m_mutex);
        ++m_state.messagesDropped;
      }
      open = true;
      message = {record};
      // Delimiters come from the header itself: in "H|\^&" character 1 is the field delimiter and
      // character 3 the component delimiter.
      fieldDelimiter = record.size() > 1 ? record[1] : '|';
      component = record.size() > 3 ? record[3] : '^';
      continue;
    }
    if (!open) continue;
    message.append(record);
    if (!record.startsWith('L')) continue;
    open = false;
    // A whole message: take what it holds.
    QString specimen;
    QString patientId;
    int results = 0;
    for (const QByteArray& r : message) {
      const QStringList fields = fieldsOf(r, fieldDelimiter);
      // Field 2 counts the record type as field 0, so "P|1|X" gives X; a missing field gives an
      // empty string.
      if (r.startsWith('P')) patientId = fields.value(2);
      if (r.startsWith('O')) specimen = fields.value(2);
      if (r.startsWith('R')) {
        // Each result takes the specimen of the last order record before it in the message.
        const DeliveredResult result{specimen,        fields.value(2), fields.value(3), fields.value(8),
                                     fields.value(4), fields.value(5), fields.value(6), patientId};
        say(QStringLiteral("result: specimen %1, test %2, value %3 %4, flags %5, ranges %6, status %7")
                .arg(result.specimen, result.test, result.value, result.units, result.flags, result.ranges,
                     result.status));
        std::lock_guard lock(m_mutex);
        m_state.results.append(result);
        ++results;
      }
      if (r.startsWith('Q')) {
        // The specimen is the second component of field 2: "Q|1|^S1" asks for S1.
        const QString asked = fields.value(2).section(QLatin1Char(component), 1, 1);
        {
          std::lock_guard lock(m_mutex);
          m_state.queriesSeen.append(asked);
        }
        say(QStringLiteral("query for specimen %1").arg(asked));
        const QList<QByteArray> answer = answerFor(asked);
        std::lock_guard lock(m_mutex);
        // Answers go ahead of queued downloads; with several queries in one message the last one's
        // answer is sent first.
        m_outbox.push_front({answer, QStringLiteral("answer for %1").arg(asked)});
        ++m_state.queriesAnswered;
      }
    }
    std::lock_guard lock(m_mutex);
    ++m_state.messagesTaken;
    m_state.lastHeaderFields = fieldsOf(message.first(), fieldDelimiter);
    // A pending hold-off is cancelled so the answer can go as soon as the line is neutral.
    m_holdOffUntil = std::min(m_holdOffUntil, Clock::now());
    say(QStringLiteral("message taken: %1 records, %2 results").arg(message.size()).arg(results));
  }
  // Taken messages leave m_sessionRecords, so each is taken once and endsMessageOfResults only
  // sees the open message.
  m_sessionRecords.clear();
  if (open && !sessionEnd) {
    m_sessionRecords = message;  // the rest of it is still to come
  } else if (open) {
    std::lock_guard lock(m_mutex);
    ++m_state.messagesDropped;
    say(QStringLiteral("message cut before its terminator: dropped (%1 records)").arg(message.size()));
  }
}

// --- sending -----------------------------------------------------------------------------------

QList<QByteArray> LisSimulator::message(const QStringList& body, char termination) const {
  QList<QByteArray> records;
  // m_messagesMade counts every message built, so without fixedHeader or a stamp each header gets
  // a new control id.
  ++m_messagesMade;
  const auto bytesOf = [this](const QString& text) { return m_options.utf8 ? text.toUtf8() : text.toLatin1(); };
  const QString time = m_headerStamp    ? m_headerStamp->second
                       : m_options.fixedHeader ? QString()
                                               : QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
  const QString id = m_headerStamp ? m_headerStamp->first
                     : m_options.fixedHeader ? QStringLiteral("1")
                                             : QString::number(m_messagesMade.load());
  // After splitting on '|' the id is field 2, password 3, sender 4, receiver 9 and time 13.
  records << bytesOf(QStringLiteral("H|\\^&|%5|%1|%2|||||%3||P|1|%4")
                         .arg(m_options.password, m_options.senderId, m_options.receiverId, time, id));
  for (const QString& record : body) records << bytesOf(record);
  // The terminator is always Latin-1 encoded; its code is the termination character passed in.
  records << QStringLiteral("L|1|%1").arg(QLatin1Char(termination)).toLatin1();
  return records;
}

QList<QByteArray> LisSimulator::ordersMessage(const QString& specimen, const QStringList& tests,
                                              const QString& patientId, char termination) const {
  QStringList body;
  if (!tests.isEmpty()) {
    body << QStringLiteral("P|1|%1|||Doe^Jane||19700101|F").arg(patientId);
    int n = 0;
    // Orders are numbered from 1 in test order: tests GLU and NA for S1 give "O|1|S1||GLU|R" and
    // "O|2|S1||NA|R".
    for (const QString& test : tests) body << QStringLiteral("O|%1|%2||%3|R").arg(++n).arg(specimen, test);
  }
  return message(body, termination);
}

QList<QByteArray> LisSimulator::answerFor(const QString& specimen) {
  QPair<QString, QStringList> entry;
  bool found = false;
  {
    std::lock_guard lock(m_mutex);
    // A stored answer takes precedence over the book; a specimen in neither gets an empty message
    // ended with 'I'.
    if (m_answers.contains(specimen)) return message(m_answers.value(specimen), 'F');
    found = m_book.contains(specimen);
    if (found) entry = m_book.value(specimen);
  }
  return found ? ordersMessage(specimen, entry.second, entry.first, 'F') : ordersMessage(specimen, {}, {}, 'I');
}

QByteArray LisSimulator::frameBytes(int number, const QByteArray& text, bool end, bool breakChecksum) const {
  // Only the last digit of the number is sent, as number % 8.
  QByteArray covered = QByteArray::number(number % 8) + text + (end ? ETX : ETB);
  unsigned sum = 0;
  for (const char c : covered) sum += static_cast<unsigned char>(c);
  // One added to the sum makes the two checksum digits wrong by one.
  if (breakChecksum) ++sum;
  return STX + covered + twoHex(sum & 0xFF) + CR + LF;
}

void LisSimulator::startSending() {
  {
    std::lock_guard lock(m_mutex);
    m_sending = m_outbox.front();
    m_outbox.pop_front();
  }
  m_frames.clear();
  m_frameEnds.clear();
  for (const QByteArray& record : m_sending.records) {
    const QByteArray text = record + CR;
    // Every record ends its own frame: a 500-byte record plus CR splits into 240, 240 and 21
    // bytes, the first two ending in ETB and the last in ETX.
    for (qsizetype at = 0; at < text.size(); at += kMaxText) {
      m_frames << text.mid(at, kMaxText);
      m_frameEnds << (at + kMaxText >= text.size());
    }
  }
  m_frameIndex = 0;
  m_frameNumber = 1;
  // With five frames the cut comes after frame 2; a single-frame message never uses the fault.
  m_cutAfter = m_frames.size() >= 2 && takeFault(Fault::CutMessage) ? static_cast<int>(m_frames.size() / 2) : 0;
  {
    std::lock_guard lock(m_mutex);
    // A pause not fitting between two frames of this message stays asked for a later one.
    if (m_pauseAsked > 0 && m_pauseAsked < m_frames.size()) m_pauseAfter = std::exchange(m_pauseAsked, 0);
  }
  if (takeFault(Fault::Noise)) {
    say(QStringLiteral("fault 'noise': garbage on the idle line"));
    put(QByteArrayLiteral("#~%?noise@"));
    std::lock_guard lock(m_mutex);
    // One use is added back so the first frame also gets garbage before it.
    m_faults[Fault::Noise] += 1;  // the first frame gets some too
  }
  say(QStringLiteral("<- ENQ: asking for the line (%1)").arg(m_sending.what));
  put(QByteArray(1, ENQ));
  m_line = Line::AskedForLine;
  // Reply timer: no answer to our ENQ within 15 s (scaled) gives the message up in timeUp().
  m_deadline = Clock::now() + scaled(15000);
}

void LisSimulator::onReplyToEnq(char c) {
  if (c == ACK) {
    say(QStringLiteral("-> ACK: line granted"));
    m_line = Line::Sending;
    m_tries = 1;
    sendFrame();
    return;
  }
  // Other bytes are ignored and the 15 s timer keeps running.
  if (c != NAK && c != ENQ) return;
  {
    std::lock_guard lock(m_mutex);
    // NAK and contention both put the message back at the front to be offered again after the
    // hold-off.
    m_outbox.push_front(m_sending);
  }
  m_deadline = Clock::time_point::max();
  if (c == NAK) {
    say(QStringLiteral("-> NAK: the workstation is busy; again in 10 s"));
    m_line = Line::HoldOff;
    m_holdOffUntil = Clock::now() + scaled(10000);
  } else {
    say(QStringLiteral("-> ENQ: contention; the instrument goes first, we wait 20 s"));
    m_line = Line::Idle;
    m_holdOffUntil = Clock::now() + scaled(20000);
  }
}

void LisSimulator::sendFrame() {
  const QByteArray& text = m_frames[m_frameIndex];
  const bool end = m_frameEnds[m_frameIndex];
  const bool retry = m_tries > 1;
  // The gap and all faults apply to first sendings only, so a resent frame goes out clean.
  if (const int gap = m_frameGapMs.load(); !retry && m_frameIndex > 0 && gap > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(gap));
  if (!retry && takeFault(Fault::Noise)) {
    say(QStringLiteral("fault 'noise': garbage before frame %1").arg(m_frameNumber));
    put(QByteArrayLiteral("*noise*"));
  }
  int number = m_frameNumber;
  bool badChecksum = false;
  QString note;
  if (!retry && takeFault(Fault::FrameNumber)) {
    // Frame 6 goes out numbered 1; this fault takes precedence over a checksum fault on the same
    // frame.
    number = (m_frameNumber + 3) % 8;
    note = QStringLiteral(" (fault 'frame-number')");
  } else if (!retry && takeFault(Fault::BadChecksum)) {
    badChecksum = true;
    note = QStringLiteral(" (fault 'checksum')");
  }
  const QByteArray bytes = frameBytes(number, text, end, badChecksum);
  say(QStringLiteral("<- %1%2").arg(shown(bytes), note));
  if (!retry && takeFault(Fault::SplitFrame)) {
    say(QStringLiteral("fault 'split': the frame goes in three pieces"));
    // The 30 ms pauses between the three pieces are real time, not scaled.
    const qsizetype third = std::max<qsizetype>(1, bytes.size() / 3);
    put(bytes.left(third));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    put(bytes.mid(third, third));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    put(bytes.mid(2 * third));
  } else {
    put(bytes);
  }
  m_deadline = Clock::now() + scaled(15000);
}

void LisSimulator::onReplyToFrame(char c) {
  // EOT accepts the frame like ACK; the rest of the message is still sent.
  if (c == ACK || c == EOT) {
    if (c == EOT) say(QStringLiteral("-> EOT: the workstation asks for the line; we finish this message"));
    ++m_frameIndex;
    m_frameNumber = (m_frameNumber + 1) % 8;
    m_tries = 1;
    // m_cutAfter 0 never matches, since m_frameIndex is at least 1 here.
    if (m_frameIndex == m_cutAfter) {
      say(QStringLiteral("<- EOT: fault 'cut-message' after frame %1 of %2; %3 goes again whole")
              .arg(m_frameIndex)
              .arg(m_frames.size())
              .arg(m_sending.what));
      put(QByteArray(1, EOT));
      m_line = Line::Idle;
      m_deadline = Clock::time_point::max();
      m_cutAfter = 0;
      std::lock_guard lock(m_mutex);
      ++m_state.messagesCut;
      m_outbox.push_front(m_sending);
      return;
    }
    if (m_frameIndex < m_frames.size() && m_frameIndex == m_pauseAfter) {
      say(QStringLiteral("our message pauses after frame %1 of %2").arg(m_frameIndex).arg(m_frames.size()));
      m_pauseAfter = 0;
      m_paused = true;
      m_deadline = Clock::time_point::max();
      std::lock_guard lock(m_mutex);
      m_state.messagePaused = true;
      return;
    }
    if (m_frameIndex < m_frames.size()) {
      sendFrame();
      return;
    }
    say(QStringLiteral("<- EOT: %1 sent").arg(m_sending.what));
    put(QByteArray(1, EOT));
    m_line = Line::Idle;
    m_deadline = Clock::time_point::max();
    // The copy holds the same records, so the second sending repeats the header, time and control
    // id.
    const bool again = takeFault(Fault::Repeat);
    std::lock_guard lock(m_mutex);
    ++m_state.messagesSent;
    if (again) {
      say(QStringLiteral("fault 'repeat': %1 goes a second time, byte for byte").arg(m_sending.what));
      ++m_state.repeatsSent;
      m_outbox.push_front(m_sending);
    }
    return;
  }
  // Any other byte, NAK or noise, counts as a refusal and the same frame goes again.
  if (++m_tries > kMaxTries) {
    say(QStringLiteral("-> refused %1 times: message given up, EOT").arg(kMaxTries));
    // The message is dropped, not put back in the outbox.
    put(QByteArray(1, EOT));
    m_line = Line::Idle;
    m_deadline = Clock::time_point::max();
    std::lock_guard lock(m_mutex);
    ++m_state.messagesGivenUp;
    return;
  }
  say(QStringLiteral("-> %1: frame %2 again").arg(c == NAK ? QStringLiteral("NAK") : shown(QByteArray(1, c))).arg(m_frameNumber));
  sendFrame();
}

void LisSimulator::timeUp() {
  switch (m_line) {
    case Line::AskedForLine:
    case Line::Sending: {
      say(QStringLiteral("no reply within 15 s: EOT, %1 given up").arg(m_sending.what));
      put(QByteArray(1, EOT));
      // The unanswered message is dropped, not queued again.
      m_line = Line::Idle;
      std::lock_guard lock(m_mutex);
      ++m_state.messagesGivenUp;
      break;
    }
    case Line::Receiving: sessionOver(false); break;
    case Line::HoldOff: m_line = Line::Idle; break;
    case Line::Idle: break;
  }
}

}  // namespace lissim
