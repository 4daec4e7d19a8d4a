#pragma once
// The wrapper of one serial line (or of a pair of test files) with its own event channel:
// event 0 when data has arrived, event 1 with the error number when the line failed.
//
// Bytes arrive split and joined in any way. With a message terminator set, the wrapper collects
// them and hands on one whole message (up to and including the terminator) per data event:
// inside that event ReceivedText answers exactly that message. Outside an event ReceivedText
// answers everything received so far, which is what callers that poll the line expect.
// With message starts set as well, a message that is cut off (its start text, but another start
// text before the terminator) is handed on alone, so that it is not glued onto the message after
// it. Bytes before the first start text stay in front of the message they precede.
// A handler is never entered again while it runs: bytes that arrive meanwhile wait for the
// next event.
//
// Events are raised by processInput(), on the owner's thread: by a socket notifier when the
// thread runs a Qt event loop, or by the owner calling it.
#include "platform/core/eventchannel.h"
#include "platform/serial/lineidentity.h"
#include "platform/serial/portsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QSocketNotifier;
class QTimer;

namespace platform::serial {

class ByteLink;

class CommWrapper {
 public:
  static constexpr int32_t kDataReceivedEvent = 0;
  static constexpr int32_t kWrapperErrorEvent = 1;
  static constexpr int32_t kModeSerialPort = 0;
  static constexpr int32_t kModeTestFiles = 1;
  // More than this without a whole message means the line is talking nonsense.
  static constexpr qsizetype kMaxBuffered = 1 << 20;

  CommWrapper(int32_t lMode, std::shared_ptr<IEventChannel> errorChannel);
  ~CommWrapper();
  CommWrapper(const CommWrapper&) = delete;
  CommWrapper& operator=(const CommWrapper&) = delete;

  QString ReceivedText();
  int16_t ReceivedCount();
  // Each character (codes 0 to 255) goes out as one byte, nothing added. Raises on failure.
  void SendText(const QVariant& vText);
  // How many texts went out so far, and how many had gone out when the last byte ReceivedText
  // answered was read from the line: a message read before a text went out was sent before the other
  // side could answer that text.
  uint64_t SentCount() const { return m_sentCount; }
  uint64_t SentBeforeLastReceived() const { return m_sentBeforeLastReceived; }
  std::shared_ptr<IEventChannel> EventChannel() const { return m_channel; }
  // True hands on data events (the default), False keeps received bytes for polling callers.
  bool Activate(bool bActive);
  void setPortMode(int32_t lPortMode) { m_portMode = lPortMode; }
  int32_t PortMode() const { return m_portMode; }
  serial::PortSettings& PortSettings() { return m_settings; }
  void setTestInputFile(const QString& sPath) { m_testInputFile = sPath; }
  void setTestOutputFile(const QString& sPath) { m_testOutputFile = sPath; }
  // Makes a serial-mode wrapper use the test files from the next OpenPort on.
  void setTestSwitch(bool bOn) { m_testSwitch = bOn; }
  // A serial line opened before at the same path is opened again only as the same device, a
  // pseudo-terminal only while the wrapper still holds it since it hung up (LineIdentity, TtyLink):
  // OpenPort fails, saying why, and a line that went away may be opened again by OpenPort once it is back.
  bool OpenPort();
  bool ClosePort();
  // The owner tells when the line goes away and when it is back or given up, naming the line (the host's
  // event log): a read that finds the line gone and an OpenPort that fails then raise no error event, so
  // that a line away is not one event per try; isOpen() and lastError() say what happened.
  void setLineLossToldByOwner(bool told) { m_lineLossToldByOwner = told; }

  // Frames data events on this character; none hands on whatever has arrived.
  void setMessageTerminator(std::optional<char> terminator) { m_terminator = terminator; }
  // The texts a message can begin with; empty (the default) frames on the terminator alone.
  void setMessageStarts(QList<QByteArray> starts) { m_starts = std::move(starts); }
  // Reads what is waiting and raises the events it makes. Does nothing while an event is raised.
  void processInput(const std::function<bool()>& stopAfterEach = {});
  // Blocks until new bytes arrived (true) or timeoutMs passed (false).
  bool waitForInput(int timeoutMs);
  // For owners without an event loop: waits for bytes and raises their events until `done` holds
  // (true), or timeoutMs passed or the line is closed (false; the events of its failure raised).
  bool processUntil(const std::function<bool()>& done, int timeoutMs);
  bool isOpen() const;
  // Why the last OpenPort, read or write failed.
  QString lastError() const { return m_lastError; }

 private:
  void readFromLink();
  // Drops the first `count` bytes of the buffer, and the marks of reads that only they came from.
  void dropReceived(qsizetype count);
  void noteFailure(int32_t number, const QString& description);
  qsizetype nextMessageLength() const;
  // The first start text at or after `from`, before `before`: its position and length, or -1.
  std::pair<qsizetype, qsizetype> firstStart(qsizetype from, qsizetype before) const;
  qsizetype visibleCount() const;
  // Raises one event with `visible` bytes readable; answers how many the subscribers took.
  qsizetype deliver(int32_t eventId, qsizetype visible, QVariant data);
  void scheduleProcessing();
  void startWatching();
  void stopWatching();

  int32_t m_mode;
  std::shared_ptr<IEventChannel> m_errorChannel;
  std::shared_ptr<IEventChannel> m_channel;
  serial::PortSettings m_settings;
  int32_t m_portMode = 1;
  QString m_testInputFile;
  QString m_testOutputFile;
  bool m_testSwitch = false;
  bool m_active = true;
  bool m_lineLossToldByOwner = false;
  std::optional<char> m_terminator;
  QList<QByteArray> m_starts;

  std::unique_ptr<ByteLink> m_link;
  // The path of the serial line opened last, and which device it was.
  std::optional<std::pair<QString, LineIdentity>> m_opened;
  QByteArray m_buffer;
  // Where each read's bytes end in everything received, with the texts sent before that read.
  struct ReadMark {
    int64_t end;
    uint64_t sentBefore;
  };
  std::deque<ReadMark> m_readMarks;
  int64_t m_bufferStart = 0;  // the place of the buffer's first byte in everything received
  uint64_t m_sentCount = 0;
  uint64_t m_sentBeforeLastReceived = 0;
  std::deque<int32_t> m_pendingErrors;
  QString m_lastError;

  bool m_delivering = false;
  qsizetype m_visibleLimit = -1;  // bytes the current event may read; -1 outside events
  qsizetype m_takenInEvent = 0;

  std::unique_ptr<QObject> m_context;  // owns the notifier and the poll timer, drops queued calls
  QSocketNotifier* m_notifier = nullptr;
  QTimer* m_pollTimer = nullptr;
  bool m_processingScheduled = false;
};

}  // namespace platform::serial
