/*
 * Drives a CommWrapper in serial-port mode against a pseudo-terminal, and once in test-file mode,
 * to pin down how it sends text, cuts incoming bytes into terminated messages and raises events.
 * The fixture opens the wrapper on the pty's slave side and sends wrapper errors to a separate
 * channel that ErrorMonitor watches. Reader subscribes to the wrapper's own channel and reads
 * ReceivedText inside each event, so what it records is what the wrapper let that one handler
 * read. Tests write to the pty's other side. They then either call waitForInput and processInput
 * themselves or pump through processUntil, each wait bounded by kPatienceMs.
 */
#include "platform/serial/commwrapper.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/serial/commwrapperfactory.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/serialerror.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using namespace platform;
using namespace platform::serial;
using platform::testing::expectedError;

namespace {
// The terminator byte; it has the same value the expected strings write as \x1a.
constexpr char kEnd = 26;
// Upper bound for every wait on the line, so a missing byte or event fails an assertion instead of
// hanging the test.
constexpr int kPatienceMs = 5000;

// Records what each event let it read.
struct Reader : ISubscriber {
  // Must be set before any event arrives, since the handler dereferences it without a check.
  CommWrapper* wrapper = nullptr;
  QStringList messages;
  QList<int32_t> errors;
  QStringList textDuringError;
  // depth counts handlers running now and deepest the most ever nested; a deepest above 1 means
  // the wrapper entered a handler from inside another.
  int depth = 0;
  int deepest = 0;
  // Optional hook run after a data message is recorded; tests use it to act on the line from
  // inside the handler.
  std::function<void()> onMessage;
  bool OnPublisherEvent(int32_t id, QVariant& data) override {
    ++depth;
    deepest = std::max(deepest, depth);
    // ReceivedText empties the wrapper's buffer (the polling test sees the count drop to 0 after
    // it), so each event records only what it was allowed to take.
    const QString text = wrapper->ReceivedText();
    if (id == CommWrapper::kWrapperErrorEvent) {
      errors.append(data.toInt());
      textDuringError.append(text);
    } else {
      messages.append(text);
      if (onMessage) onMessage();
    }
    --depth;
    return true;
  }
};

// Listens on the separate error channel and collects each ErrorEventData that arrives there, so a
// test can count the reports.
struct ErrorMonitor : ISubscriber {
  QList<ErrorEventData> seen;
  bool OnPublisherEvent(int32_t, QVariant& data) override {
    seen.append(data.value<ErrorEventData>());
    return true;
  }
};

class CommWrapperOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    errorChannel = EventChannelFactory::CreateEventChannel();
    errorChannel->Subscribe(&monitor, kErrorEventId);
    wrapper = CommWrapperFactory().CreateCommWrapper(CommWrapper::kModeSerialPort, errorChannel);
    // Settings follow: the pty's slave path and 9600 baud, no parity, 8 data bits, 1 stop bit.
    wrapper->setPortMode(1);
    wrapper->PortSettings().setDevicePath(pty.slavePath());
    wrapper->PortSettings().setSettingsText(QStringLiteral("9600,N,8,1"));
    // An ASSERT in SetUp stops the test body when opening fails and prints the wrapper's own
    // reason.
    ASSERT_TRUE(wrapper->OpenPort()) << wrapper->lastError().toStdString();
    reader.wrapper = wrapper.get();
  }

  // Kept out of SetUp so that a test without subscribers can check that the wrapper keeps
  // unclaimed text for polling.
  void subscribe() {
    wrapper->EventChannel()->Subscribe(&reader, CommWrapper::kDataReceivedEvent);
    wrapper->EventChannel()->Subscribe(&reader, CommWrapper::kWrapperErrorEvent);
  }

  // Runs the wrapper's processing until done holds or kPatienceMs passes; the result tells the two
  // apart.
  bool pumpUntil(const std::function<bool()>& done) { return wrapper->processUntil(done, kPatienceMs); }

  // Declared first, so it is destroyed after the wrapper that has its slave side open.
  PseudoTerminal pty;
  ErrorMonitor monitor;
  std::shared_ptr<IEventChannel> errorChannel;
  std::shared_ptr<CommWrapper> wrapper;
  Reader reader;
};

// framed("ab") gives the three bytes a, b and kEnd.
QByteArray framed(const char* body) { return QByteArray(body) + kEnd; }
}  // namespace

TEST_F(CommWrapperOnPty, SendsEveryCharacterCodeAsOneByte) {
  QString text;
  QByteArray expected;
  // Each code from 0 to 255 must go out as the one byte of the same value, so the pty reads 256
  // bytes in this order.
  for (int code = 0; code < 256; ++code) {
    text.append(QChar(code));
    expected.append(static_cast<char>(code));
  }
  wrapper->SendText(text);
  EXPECT_EQ(pty.readExactly(expected.size(), kPatienceMs), expected);

  // A character above 255 has no one-byte form, so sending it throws instead of sending something
  // else.
  EXPECT_THROW(wrapper->SendText(QString(QChar(0x100))), Error);
  wrapper->ClosePort();
  // After ClosePort, sending must fail with the error number NotOpen.
  EXPECT_EQ(expectedError([&] { wrapper->SendText(QStringLiteral("G")); }, "sent on a closed port").number(),
            SerialError::NotOpen);
}

TEST_F(CommWrapperOnPty, HandsOnOneWholeMessagePerEventHoweverTheBytesArrive) {
  struct Case {
    const char* name;
    QList<QByteArray> chunks;
    QStringList messages;
  };
  // Messages are handed on with their terminator included.
  const QString first = QStringLiteral("sCD0102\x1a");
  const QString second = QStringLiteral("rABCD\x1a");
  // Each case feeds its chunks in order and lists the messages expected. In "joined with a tail",
  // the tail "rAB" waits in the buffer until "CD" and the terminator finish it as rABCD.
  const QList<Case> cases = {
      {"whole", {framed("sCD0102")}, {first}},
      {"split in three", {"sC", "D01", QByteArray("02") + kEnd}, {first}},
      {"two joined", {framed("sCD0102") + framed("rABCD")}, {first, second}},
      {"joined with a tail", {framed("sCD0102") + "rAB", framed("CD")}, {first, second}},
      {"noise before", {QByteArray("\xff\x01#") + framed("rABCD")}, {QStringLiteral("\xff\x01#rABCD\x1a")}},
      // A message cut off before its terminator comes alone, the noise in front of it with it.
      {"cut off before the next", {"sCD05", framed("sCD0102")}, {QStringLiteral("sCD05"), first}},
      {"noise and a cut-off message", {QByteArray("\xff") + "rAB" + framed("sCD0102")},
       {QStringLiteral("\xffrAB"), first}},
  };
  subscribe();
  wrapper->setMessageTerminator(kEnd);
  // Known starts let the wrapper see where a message begins. When a new start arrives before a
  // terminator, the text in front of it goes out alone: "sCD05" followed by a whole message yields
  // "sCD05", then the message.
  wrapper->setMessageStarts({"sCD", "r", "z"});
  for (const Case& c : cases) {
    // Only the list needs clearing: every case ends on a terminator, so the wrapper's buffer
    // should already be empty.
    reader.messages.clear();
    for (const QByteArray& chunk : c.chunks) {
      pty.write(chunk);
      // Waiting after each write makes the wrapper read each chunk separately, so the split
      // actually reaches it.
      ASSERT_TRUE(wrapper->waitForInput(kPatienceMs)) << c.name;  // each chunk is read on its own
      wrapper->processInput();
    }
    // Pumping dispatches any message still pending after the chunks were read.
    EXPECT_TRUE(pumpUntil([&] { return reader.messages.size() >= c.messages.size(); })) << c.name;
    EXPECT_EQ(reader.messages, c.messages) << c.name;
  }
  // Across all cases, no handler was ever entered inside another.
  EXPECT_EQ(reader.deepest, 1);
}

TEST_F(CommWrapperOnPty, NeverEntersAHandlerAgainWhileItRuns) {
  subscribe();
  wrapper->setMessageTerminator(kEnd);
  // On the first message, the handler makes the wrapper read and process a second message from
  // inside itself. The wrapper must hold that event back instead of nesting it.
  reader.onMessage = [&] {
    if (reader.messages.size() != 1) return;
    // The next message is on the line while the first is still being handled.
    pty.write(framed("second"));
    wrapper->waitForInput(kPatienceMs);
    wrapper->processInput();
    EXPECT_EQ(reader.messages.size(), 1);
    // An empty ReceivedText shows that the second message is held back and also not readable
    // during the first handler.
    EXPECT_EQ(wrapper->ReceivedText(), QString()) << "the event may read its own message only";
  };
  pty.write(framed("first"));
  // The held-back message is delivered once the first handler has returned.
  ASSERT_TRUE(pumpUntil([&] { return reader.messages.size() == 2; }));
  EXPECT_EQ(reader.messages, (QStringList{QStringLiteral("first\x1a"), QStringLiteral("second\x1a")}));
  EXPECT_EQ(reader.deepest, 1);
}

// With no subscriber, nothing is taken from the buffer: "one", the terminator and "partial" add up
// to 3 + 1 + 7 = 11 characters kept.
TEST_F(CommWrapperOnPty, KeepsWhatNoSubscriberTookForPollingCallers) {
  wrapper->setMessageTerminator(kEnd);
  pty.write(framed("one") + "par");
  ASSERT_TRUE(wrapper->waitForInput(kPatienceMs));
  pty.write("tial");
  ASSERT_TRUE(wrapper->waitForInput(kPatienceMs));
  wrapper->processInput();
  EXPECT_TRUE(pumpUntil([&] { return wrapper->ReceivedCount() == 11; }));
  // One read returns everything, terminator included, and empties the buffer, so the count is 0
  // afterwards.
  EXPECT_EQ(wrapper->ReceivedText(), QStringLiteral("one\x1apartial"));
  EXPECT_EQ(wrapper->ReceivedCount(), 0);
}

// With no terminator set, whatever has arrived is handed on as one message.
TEST_F(CommWrapperOnPty, WithoutTerminatorHandsOnWhatHasArrived) {
  subscribe();
  pty.write("\x05");
  ASSERT_TRUE(pumpUntil([&] { return !reader.messages.isEmpty(); }));
  EXPECT_EQ(reader.messages.front(), QStringLiteral("\x05"));
}

TEST_F(CommWrapperOnPty, AHungUpLineRaisesOneErrorEventAndKeepsTheBufferedText) {
  subscribe();
  wrapper->setMessageTerminator(kEnd);
  pty.write("unfinished");
  ASSERT_TRUE(wrapper->waitForInput(kPatienceMs));
  // Hanging up the pty makes the wrapper's next read fail.
  pty.hangUp();
  ASSERT_TRUE(pumpUntil([&] { return !reader.errors.isEmpty(); }));
  // Extra processing after the failure must not raise the error a second time.
  for (int i = 0; i < 5; ++i) wrapper->processInput();
  EXPECT_EQ(reader.errors, QList<int32_t>{SerialError::ReadFailed});
  // The error event gets an empty ReceivedText, so the unfinished text is not handed to the error
  // handler.
  EXPECT_EQ(reader.textDuringError, QStringList{QString()});
  // The failure is also reported exactly once on the separate error channel.
  ASSERT_EQ(monitor.seen.size(), 1);
  EXPECT_EQ(monitor.seen.front().Number, SerialError::ReadFailed);
  EXPECT_FALSE(wrapper->isOpen());
  // The partial message outlives the failure and stays for a polling caller.
  EXPECT_EQ(wrapper->ReceivedText(), QStringLiteral("unfinished"));
}

TEST_F(CommWrapperOnPty, WaitForInputAnswersWhetherBytesCame) {
  EXPECT_FALSE(wrapper->waitForInput(20));  // nothing was written: no wait of any length brings bytes
  pty.write("Y");
  EXPECT_TRUE(wrapper->waitForInput(kPatienceMs));
  // waitForInput also reads what came, so the text is there without a call to processInput.
  EXPECT_EQ(wrapper->ReceivedText(), QStringLiteral("Y"));
}

// Here no manual pumping happens: once a QCoreApplication exists, bytes on the pty must raise
// events from the Qt event loop. The wrapper gets no error channel.
TEST(CommWrapperEventLoop, RaisesEventsFromTheQtEventLoop) {
  int argc = 1;
  char name[] = "commwrapper_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  PseudoTerminal pty;
  CommWrapper wrapper(CommWrapper::kModeSerialPort, nullptr);
  wrapper.PortSettings().setDevicePath(pty.slavePath());
  ASSERT_TRUE(wrapper.OpenPort());
  wrapper.setMessageTerminator(kEnd);
  Reader reader;
  reader.wrapper = &wrapper;
  wrapper.EventChannel()->Subscribe(&reader, CommWrapper::kDataReceivedEvent);

  QEventLoop loop;
  reader.onMessage = [&] {
    // Quit after the second message. The single-shot timer below also ends the loop after
    // kPatienceMs, so a lost event fails instead of hanging.
    if (reader.messages.size() == 2) loop.quit();
  };
  QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
  // Written before exec, so both messages are handled inside the running loop.
  pty.write(framed("a") + framed("b"));
  loop.exec();
  EXPECT_EQ(reader.messages, (QStringList{QStringLiteral("a\x1a"), QStringLiteral("b\x1a")}));
}

TEST(CommWrapperTestFiles, ReadsTheGrowingInputFileAndAppendsToTheOutputFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString input = dir.filePath(QStringLiteral("in.txt"));
  const QString output = dir.filePath(QStringLiteral("out.txt"));
  // The file is opened and closed on each call, so each append is flushed before the wrapper reads
  // it.
  auto append = [&](const QByteArray& bytes) {
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
  };
  append(framed("one"));

  CommWrapper wrapper(CommWrapper::kModeTestFiles, nullptr);
  wrapper.setTestInputFile(input);
  wrapper.setTestOutputFile(output);
  ASSERT_TRUE(wrapper.OpenPort());
  wrapper.setMessageTerminator(kEnd);
  Reader reader;
  reader.wrapper = &wrapper;
  wrapper.EventChannel()->Subscribe(&reader, CommWrapper::kDataReceivedEvent);
  wrapper.processInput();
  append(framed("two"));
  // Each processInput picks up only what was appended since the last read.
  wrapper.processInput();
  EXPECT_EQ(reader.messages, (QStringList{QStringLiteral("one\x1a"), QStringLiteral("two\x1a")}));

  wrapper.SendText(QStringLiteral("Z"));
  wrapper.SendText(QString(QChar(kEnd)));
  QFile out(output);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // Sent text is appended to the output file byte for byte, with the terminator sent as one more
  // byte.
  EXPECT_EQ(out.readAll(), QByteArray("Z") + kEnd);

  CommWrapper missing(CommWrapper::kModeTestFiles, nullptr);
  missing.setTestInputFile(dir.filePath(QStringLiteral("absent.txt")));
  // In test-file mode, opening fails when the input file is absent, and lastError gives a reason.
  EXPECT_FALSE(missing.OpenPort());
  EXPECT_FALSE(missing.lastError().isEmpty());
}

TEST_F(CommWrapperOnPty, AnOwnerWaitingForAConditionGetsNoMessagePastIt) {
  subscribe();
  wrapper->setMessageTerminator(kEnd);
  // Both messages arrive in one write. The first pumpUntil stops as soon as one is recorded, and
  // the second must not have been dispatched by then.
  wrapper->setMessageStarts({"sCD", "r"});
  // Two messages arrive together; the owner wants to stop after the first.
  pty.write(framed("sCD0102") + framed("rABCD"));
  ASSERT_TRUE(wrapper->waitForInput(kPatienceMs));
  EXPECT_TRUE(pumpUntil([&] { return !reader.messages.isEmpty(); }));
  EXPECT_EQ(reader.messages, QStringList{QStringLiteral("sCD0102\x1a")});
  // The second stays for the next call.
  EXPECT_TRUE(pumpUntil([&] { return reader.messages.size() >= 2; }));
  EXPECT_EQ(reader.messages.value(1), QStringLiteral("rABCD\x1a"));
}

// An owner that answered a message can tell a message read before its answer went out (it was
// waiting in the line's buffer) from one read after it, however the bytes were split.
TEST_F(CommWrapperOnPty, TellsHowManyTextsHadGoneOutWhenAMessageWasRead) {
  subscribe();
  wrapper->setMessageTerminator(kEnd);
  QList<uint64_t> sentBefore;
  // Each message handler records the sent count at the moment its message was read, then sends one
  // answer.
  reader.onMessage = [&] {
    sentBefore.append(wrapper->SentBeforeLastReceived());
    wrapper->SendText(QString(QChar(kEnd)));
  };
  // Both messages are read in one go before either answer goes out.
  pty.write(framed("a") + framed("a"));
  ASSERT_TRUE(wrapper->waitForInput(kPatienceMs));
  wrapper->processInput();
  ASSERT_TRUE(pumpUntil([&] { return sentBefore.size() == 2; }));
  // One answer went out per message.
  EXPECT_EQ(wrapper->SentCount(), 2u);
  // A message whose start was read before the last answer and whose end after it.
  pty.write("b");
  ASSERT_TRUE(wrapper->waitForInput(kPatienceMs));
  // The start "b" is already read when a third text goes out, so three texts have been sent before
  // the message completes.
  wrapper->SendText(QStringLiteral("Y"));
  pty.write(framed("b"));
  ASSERT_TRUE(pumpUntil([&] { return sentBefore.size() == 3; }));
  // The first two messages were read before any answer went out. The third was begun before "Y"
  // but completed only after the two answers and "Y", so it records 3.
  EXPECT_EQ(sentBefore, (QList<uint64_t>{0, 0, 3}));
  EXPECT_EQ(reader.messages.back(), QStringLiteral("bb\x1a"));
}
