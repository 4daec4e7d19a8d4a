/*
 * Wraps a byte link (a serial TTY or a pair of test files) as a port that buffers received bytes,
 * splits them into messages and publishes them as events. Bytes reach m_buffer through
 * readFromLink, driven by a socket notifier, a polling timer, queued processing or explicit waits.
 * processInput then publishes queued errors first and then one data event per message. During each
 * event, ReceivedText and ReceivedCount see only that message. Read marks tie buffered bytes to
 * the number of sends made before they arrived.
 */
#include "platform/serial/commwrapper.h"

#include "platform/core/variantconvert.h"
#include "platform/serial/serialerror.h"
#include "platform/serial/testfilelink.h"
#include "platform/serial/ttylink.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <chrono>

namespace platform::serial {

namespace {
constexpr int kFilePollIntervalMs = 20;
constexpr int16_t kMaxCount = 32767;

// Without an event dispatcher no notifier, timer or queued call would run, so those are skipped
// and input is read only when a caller asks.
bool hasEventLoop() { return QAbstractEventDispatcher::instance() != nullptr; }
}  // namespace

CommWrapper::CommWrapper(int32_t lMode, std::shared_ptr<IEventChannel> errorChannel)
    : m_mode(lMode),
      m_errorChannel(std::move(errorChannel)),
      m_channel(EventChannelFactory::CreateEventChannel()),
      m_context(std::make_unique<QObject>()) {}

CommWrapper::~CommWrapper() {
  stopWatching();
  m_context.reset();
}

bool CommWrapper::isOpen() const { return m_link && m_link->isOpen(); }

bool CommWrapper::OpenPort() {
  // Only when the same device path is opened again are its held line and identity handed to the
  // new link.
  const bool samePath = m_opened && m_opened->first == m_settings.devicePath();
  // A pseudo-terminal that hung up is held by its link until the path is opened again (TtyLink).
  auto* lost = dynamic_cast<TtyLink*>(m_link.get());
  const int held = lost && samePath ? lost->releaseHeld() : -1;
  // The held line is taken out before the old link is closed and destroyed here.
  ClosePort();
  TtyLink* tty = nullptr;
  if (m_mode == kModeTestFiles || m_testSwitch) {
    m_link = std::make_unique<TestFileLink>(m_testInputFile, m_testOutputFile);
  } else {
    auto link = std::make_unique<TtyLink>(m_settings, samePath ? std::optional(m_opened->second) : std::nullopt, held);
    tty = link.get();
    m_link = std::move(link);
  }
  try {
    m_link->open();
  } catch (const Error& e) {
    // A link that still holds its line keeps it for the next try.
    if (!tty || !tty->holdsLine()) m_link.reset();
    // When the owner reports line loss itself, the failure is only recorded, not queued as an
    // error event.
    if (m_lineLossToldByOwner)
      m_lastError = e.description();
    else
      noteFailure(e.number(), e.description());
    return false;
  }
  // The identity is kept with the path so that reopening that path can pass it to the next
  // TtyLink.
  if (tty && tty->identity()) m_opened.emplace(m_settings.devicePath(), *tty->identity());
  m_lastError.clear();
  startWatching();
  return true;
}

bool CommWrapper::ClosePort() {
  stopWatching();
  if (m_link) m_link->close();
  m_link.reset();
  return true;
}

bool CommWrapper::Activate(bool bActive) {
  m_active = bActive;
  // Activating processes messages already buffered on a later event-loop turn.
  if (m_active) scheduleProcessing();
  return true;
}

void CommWrapper::startWatching() {
  if (!hasEventLoop() || !m_link) return;
  const int fd = m_link->notifyDescriptor();
  if (fd >= 0) {
    // The watchers are children of m_context and connected with it as context, so destroying it
    // ends these lambdas that capture this.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_context.get());
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_context.get(), [this] { processInput(); });
  } else {
    m_pollTimer = new QTimer(m_context.get());
    m_pollTimer->setInterval(kFilePollIntervalMs);
    QObject::connect(m_pollTimer, &QTimer::timeout, m_context.get(), [this] { processInput(); });
    m_pollTimer->start();
  }
}

void CommWrapper::stopWatching() {
  // deleteLater: this may run inside the notifier's own signal (a handler closing the port).
  if (m_notifier) {
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
  }
  if (m_pollTimer) {
    m_pollTimer->stop();
    m_pollTimer->deleteLater();
    m_pollTimer = nullptr;
  }
}

void CommWrapper::scheduleProcessing() {
  // At most one pass is queued at a time. None is queued during a delivery, because the running
  // processInput loop reads again itself.
  if (m_processingScheduled || m_delivering || !hasEventLoop()) return;
  m_processingScheduled = true;
  QMetaObject::invokeMethod(
      m_context.get(),
      [this] {
        m_processingScheduled = false;
        processInput();
      },
      Qt::QueuedConnection);
}

void CommWrapper::noteFailure(int32_t number, const QString& description) {
  m_lastError = description;
  // The number waits here for processInput to publish it as a wrapper error event, ahead of any
  // data.
  m_pendingErrors.push_back(number);
  if (m_errorChannel) {
    try {
      publishError(*m_errorChannel, number, QStringLiteral("CommWrapper"), description);
    } catch (const std::exception& e) {
      // A failing error channel is only logged, so the failure still reaches the event queue.
      qWarning("CommWrapper: the error channel failed: %s", e.what());
    }
  }
  scheduleProcessing();
}

void CommWrapper::readFromLink() {
  if (!m_link || !m_link->isOpen()) return;
  const qsizetype before = m_buffer.size();
  try {
    m_link->readAvailable(m_buffer);
  } catch (const Error& e) {
    stopWatching();
    if (m_lineLossToldByOwner && !m_link->isOpen())
      m_lastError = e.description();
    else
      noteFailure(e.number(), e.description());
  }
  // Each read that added bytes records the absolute end offset and the sends so far. For example,
  // with m_bufferStart at 100 and 20 bytes buffered, the mark ends at 120.
  if (m_buffer.size() > before) m_readMarks.push_back(ReadMark{m_bufferStart + m_buffer.size(), m_sentCount});
  // Overflow counts only when no complete message is buffered. The oldest bytes are dropped until
  // half of kMaxBuffered remains.
  if (m_buffer.size() > kMaxBuffered && nextMessageLength() == 0) {
    // Keep the newest bytes: a message that is still coming is at the end.
    dropReceived(m_buffer.size() - kMaxBuffered / 2);
    noteFailure(SerialError::InputOverflow, QStringLiteral("Received text without a message end was dropped"));
  }
  if (m_buffer.size() > before && !m_delivering) scheduleProcessing();
}

qsizetype CommWrapper::nextMessageLength() const {
  // Without a terminator, every buffered byte belongs to one message.
  if (!m_terminator) return m_buffer.size();
  const qsizetype end = m_buffer.indexOf(*m_terminator);
  if (end < 0) return 0;
  // If a second start sequence follows the first before the terminator, the message ends at that
  // second start. For example, with start "S", the buffer "S1S2\n" yields "S1" (length 2) first.
  const auto [first, firstLength] = firstStart(0, end);
  if (first >= 0) {
    const qsizetype next = firstStart(first + firstLength, end).first;
    if (next >= 0) return next;
  }
  // Otherwise the message ends one byte past where the terminator is found.
  return end + 1;
}

std::pair<qsizetype, qsizetype> CommWrapper::firstStart(qsizetype from, qsizetype before) const {
  std::pair<qsizetype, qsizetype> found{-1, 0};
  for (const QByteArray& start : m_starts) {
    const qsizetype at = m_buffer.indexOf(start, from);
    // The earliest start lying wholly before `before` wins. On a tie, the one listed first in
    // m_starts is kept.
    if (at >= 0 && at + start.size() <= before && (found.first < 0 || at < found.first)) found = {at, start.size()};
  }
  return found;
}

qsizetype CommWrapper::visibleCount() const {
  // A negative limit means no event is being delivered, so all buffered bytes are visible.
  if (m_visibleLimit < 0) return m_buffer.size();
  return std::min(m_visibleLimit, m_buffer.size());
}

QString CommWrapper::ReceivedText() {
  // Outside an event the link is read first. During an event only the delivered message is
  // visible.
  if (m_visibleLimit < 0) readFromLink();
  const qsizetype n = visibleCount();
  const QString text = QString::fromLatin1(m_buffer.constData(), n);
  if (n > 0) {
    // This is the absolute offset of the last byte returned. The first read mark ending past it
    // tells how many sends came before those bytes arrived.
    const int64_t last = m_bufferStart + n - 1;
    const auto mark = std::find_if(m_readMarks.begin(), m_readMarks.end(),
                                   [last](const ReadMark& read) { return read.end > last; });
    if (mark != m_readMarks.end()) m_sentBeforeLastReceived = mark->sentBefore;
  }
  dropReceived(n);
  if (m_visibleLimit >= 0) {
    // Counting what was taken during an event lets deliver tell whether a subscriber took the
    // message.
    m_visibleLimit -= n;
    m_takenInEvent += n;
  }
  return text;
}

void CommWrapper::dropReceived(qsizetype count) {
  m_buffer.remove(0, count);
  m_bufferStart += count;
  while (!m_readMarks.empty() && m_readMarks.front().end <= m_bufferStart) m_readMarks.pop_front();
}

int16_t CommWrapper::ReceivedCount() {
  if (m_visibleLimit < 0) readFromLink();
  const qsizetype n = visibleCount();
  // Counts above 32767 are capped rather than wrapped by the int16_t return.
  return static_cast<int16_t>(n > kMaxCount ? kMaxCount : n);
}

void CommWrapper::SendText(const QVariant& vText) {
  const QString text = VariantConvert::toText(vText);
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) {
    // Every character must fit in one byte. One above 0xFF raises before anything is written.
    if (c.unicode() > 0xFF) {
      throw Error(RuntimeError::InvalidProcedureCall, QStringLiteral("CommWrapper"),
                  QStringLiteral("Character %1 cannot go out as one byte").arg(c.unicode()));
    }
    bytes.append(static_cast<char>(c.unicode()));
  }
  if (!m_link || !m_link->isOpen()) {
    throw SerialError::make(SerialError::NotOpen, QStringLiteral("The port is not open"));
  }
  try {
    m_link->write(bytes);
  } catch (const Error& e) {
    m_lastError = e.description();
    throw;
  }
  // Only completed writes are counted, and read marks compare against this count.
  ++m_sentCount;
}

bool CommWrapper::waitForInput(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const qsizetype before = m_buffer.size();
  for (;;) {
    if (!m_link || !m_link->isOpen()) return false;
    readFromLink();
    // Any new byte ends the wait, not only a whole message.
    if (m_buffer.size() > before) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Waiting only for the time left keeps the total within timeoutMs.
    m_link->waitReadable(static_cast<int>(left));
  }
}

bool CommWrapper::processUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  constexpr int kSliceMs = 10;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // done also serves as the stop condition, so delivery halts after the message that satisfies
    // it.
    processInput(done);
    if (done()) return true;
    // A closed line brings nothing more, and waiting on it returns at once: stop instead of spinning.
    if (!isOpen() || Clock::now() >= deadline) return false;
    // Short slices let the deadline and the done condition be rechecked often.
    waitForInput(kSliceMs);
  }
}

qsizetype CommWrapper::deliver(int32_t eventId, qsizetype visible, QVariant data) {
  // The limit holds while Publish runs and is reset to -1 afterwards, even when a subscriber
  // throws.
  m_visibleLimit = visible;
  m_takenInEvent = 0;
  try {
    m_channel->Publish(eventId, data);
  } catch (const std::exception& e) {
    // A subscriber's failure must not end the line; it had its chance to report it.
    qWarning("CommWrapper: a subscriber failed on event %d: %s", eventId, e.what());
  } catch (...) {
    qWarning("CommWrapper: a subscriber failed on event %d", eventId);
  }
  m_visibleLimit = -1;
  return m_takenInEvent;
}

void CommWrapper::processInput(const std::function<bool()>& stopAfterEach) {
  // This guards against re-entry when a subscriber's call or a watcher fires during a publish.
  if (m_delivering) return;
  m_delivering = true;
  readFromLink();
  for (;;) {
    if (!m_pendingErrors.empty()) {
      const int32_t number = m_pendingErrors.front();
      m_pendingErrors.pop_front();
      // Errors are published before any data, with no received bytes visible.
      deliver(kWrapperErrorEvent, 0, QVariant(number));
      continue;
    }
    // An inactive wrapper still publishes errors but keeps its data buffered.
    if (!m_active) break;
    const qsizetype length = nextMessageLength();
    if (length == 0) break;
    // Nobody took the message: leave it (and what follows) for a caller that polls.
    if (deliver(kDataReceivedEvent, length, QVariant()) == 0) break;
    // A caller that stops at a condition gets no further message once it holds.
    if (stopAfterEach && stopAfterEach()) break;
    readFromLink();
  }
  m_delivering = false;
}

}  // namespace platform::serial
