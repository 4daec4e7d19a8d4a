// Golden transcripts of the low-level protocol, written by hand from the standard: what goes out
// for what comes in, with a fake clock. Checksums were added up by hand (e.g. "1H|\^&" CR ETX:
// 0x31+0x48+0x7C+0x5C+0x5E+0x26+0x0D+0x03 = 0x1E5, so "E5").
#include "platform/astm/linkprotocol.h"
#include "platform/astm/linktext.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

#include <QStringList>
#include <algorithm>
#include <functional>

using namespace platform::astm;


namespace {

const QString kHeaderFrame = QStringLiteral("<STX>1H|\\^&<CR><ETX>E5<CR><LF>");
const QString kTerminatorFrame2 = QStringLiteral("<STX>2L|1|N<CR><ETX>05<CR><LF>");

class Recorder : public LinkProtocolListener {
 public:
  QByteArray written;
  QStringList events;
  qsizetype longestTrace = 0;  // the most bytes of the line shown at once
  bool holdsLastFrames = false;
  QStringList writtenWhenLastFrameAsked;  // what had gone out by each time the last frame was asked for
  void writeToLine(const QByteArray& bytes) override { written += bytes; }
  void trace(bool, const QByteArray& bytes, const QString&) override { longestTrace = std::max(longestTrace, bytes.size()); }
  void lineGranted() override { events << QStringLiteral("granted"); }
  void lineRefused(LinkFailure f) override { events << QStringLiteral("refused: %1").arg(linkFailureText(f)); }
  void recordAcknowledged(int i) override { events << QStringLiteral("record %1 acknowledged").arg(i); }
  bool holdLastFrame() override {
    writtenWhenLastFrameAsked << LinkText::readable(written);
    return holdsLastFrames;
  }
  void messageSent() override { events << QStringLiteral("sent"); }
  void messageFailed(LinkFailure f) override { events << QStringLiteral("failed: %1").arg(linkFailureText(f)); }
  void receptionBegan() override { events << QStringLiteral("reception began"); }
  bool refusesRecords = false;  // the records a frame completes cannot be kept
  bool recordsReceived(const QList<QByteArray>& texts) override {
    if (refusesRecords) {
      events << QStringLiteral("records refused");
      return false;
    }
    for (const QByteArray& text : texts) events << QStringLiteral("record: ") + LinkText::readable(text);
    return true;
  }
  void receptionEnded(ReceptionEnd end) override {
    events << (end == ReceptionEnd::Complete ? QStringLiteral("reception ended")
               : end == ReceptionEnd::Cut    ? QStringLiteral("reception cut")
                                             : QStringLiteral("reception refused for its size"));
  }
  void answerNotReceived() override { events << QStringLiteral("no answer"); }
};

class LinkTranscript : public ::testing::Test {
 protected:
  explicit LinkTranscript(LinkRole role = LinkRole::Instrument) : link(rec, role) {}

  static Millis ms(long long v) { return Millis(v); }
  void in(long long atMs, const QString& readable) { link.handleBytes(LinkText::bytes(readable), ms(atMs)); }
  void at(long long atMs) { link.handleExpiry(ms(atMs)); }
  QString out() {
    const QString text = LinkText::readable(rec.written);
    rec.written.clear();
    return text;
  }
  QStringList events() {
    QStringList e = rec.events;
    rec.events.clear();
    return e;
  }
  void establish(long long atMs = 0) {
    link.requestLine(ms(atMs));
    ASSERT_EQ(out(), QStringLiteral("<ENQ>"));
    in(atMs + 1, "<ACK>");
    ASSERT_EQ(events(), QStringList{"granted"});
  }

  Recorder rec;
  LinkProtocol link;
};

class ComputerTranscript : public LinkTranscript {
 protected:
  ComputerTranscript() : LinkTranscript(LinkRole::ComputerSystem) {}
};

TEST_F(LinkTranscript, EstablishesSendsATwoFrameMessageAndEndsTheSession) {
  link.requestLine(ms(0));
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
  in(5, "<ACK>");
  EXPECT_EQ(events(), QStringList{"granted"});
  ASSERT_TRUE(link.sendRecords({"H|\\^&", "L|1|N"}, ms(6)));
  EXPECT_EQ(out(), kHeaderFrame);
  in(10, "<ACK>");
  EXPECT_EQ(out(), kTerminatorFrame2);
  in(15, "<ACK>");
  EXPECT_EQ(events(), (QStringList{"record 0 acknowledged", "record 1 acknowledged", "sent"}));
  link.releaseLine(ms(16));
  EXPECT_EQ(out(), QStringLiteral("<EOT>"));
  EXPECT_EQ(link.state(), LinkState::Neutral);
}

TEST_F(LinkTranscript, ARecordOverTwoHundredFortyCharactersGoesInAnIntermediateAndAnEndFrame) {
  establish();
  const QByteArray record = "R|1|" + QByteArray(300, 'X');
  link.sendRecords({"P|1", record, "L|1|N"}, ms(2));
  EXPECT_EQ(out(), QStringLiteral("<STX>1P|1<CR><ETX>3E<CR><LF>"));
  in(3, "<ACK>");
  EXPECT_EQ(out(), "<STX>2R|1|" + QString(236, QLatin1Char('X')) + "<ETB>E4<CR><LF>");
  in(4, "<ACK>");
  EXPECT_EQ(events(), QStringList{"record 0 acknowledged"});  // not yet the split record
  EXPECT_EQ(out(), "<STX>3" + QString(64, QLatin1Char('X')) + "<CR><ETX>43<CR><LF>");
  in(5, "<ACK>");
  EXPECT_EQ(out(), QStringLiteral("<STX>4L|1|N<CR><ETX>07<CR><LF>"));
  in(6, "<ACK>");
  EXPECT_EQ(events(), (QStringList{"record 1 acknowledged", "record 2 acknowledged", "sent"}));
}

TEST_F(LinkTranscript, FrameNumbersRunOneToSevenThenZero) {
  establish();
  QList<QByteArray> records;
  for (int i = 0; i < 9; ++i) records << "C|1";
  link.sendRecords(records, ms(2));
  QString numbers;
  for (int i = 0; i < 9; ++i) {
    numbers += out().at(5);  // the character after "<STX>"
    in(3 + i, "<ACK>");
  }
  EXPECT_EQ(numbers, "123456701");
}

TEST_F(LinkTranscript, ANakedFrameGoesAgainWithTheSameNumber) {
  establish();
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(2));
  EXPECT_EQ(out(), kHeaderFrame);
  in(3, "<NAK>");
  EXPECT_EQ(out(), kHeaderFrame);
  in(4, "x");  // any other character in place of ACK is a refusal as well
  EXPECT_EQ(out(), kHeaderFrame);
  in(5, "<ACK>");
  EXPECT_EQ(out(), kTerminatorFrame2);
  in(6, "<ACK>");
  EXPECT_EQ(events().last(), "sent");
}

TEST_F(LinkTranscript, SixRefusalsOfOneFrameEndTheSession) {
  establish();
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(2));
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_EQ(out(), kHeaderFrame) << "attempt " << attempt;
    in(2 + attempt, "<NAK>");
  }
  EXPECT_EQ(out(), kHeaderFrame);
  in(10, "<NAK>");
  EXPECT_EQ(out(), QStringLiteral("<EOT>"));
  EXPECT_EQ(events(), QStringList{"failed: the LIS refused a frame six times"});
  EXPECT_EQ(link.state(), LinkState::Neutral);
}

// The listener is asked once per message, just before its last frame first goes out: not before the
// frames before it, nor when the last frame goes again after a refusal; a message of one frame is
// asked for that frame. Held, the last frame waits, with nothing written, until it is released.
TEST_F(LinkTranscript, TheLastFrameIsAskedForOnceBeforeItFirstGoesAndHeldItWaitsForItsRelease) {
  establish();
  EXPECT_FALSE(link.releaseLastFrame(true, ms(1)));  // nothing held
  rec.holdsLastFrames = true;
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(2));
  EXPECT_EQ(out(), kHeaderFrame);
  EXPECT_TRUE(rec.writtenWhenLastFrameAsked.isEmpty());
  in(3, "<ACK>");
  EXPECT_EQ(rec.writtenWhenLastFrameAsked, QStringList{QString()});  // the header's frame was taken already
  EXPECT_EQ(link.state(), LinkState::LastFrameHeld);
  EXPECT_EQ(events(), QStringList{"record 0 acknowledged"});
  in(4, "x");  // what the peer says meanwhile is no reply to a frame
  EXPECT_EQ(out(), QString());
  EXPECT_TRUE(events().isEmpty());
  ASSERT_TRUE(link.releaseLastFrame(true, ms(5)));
  EXPECT_EQ(out(), kTerminatorFrame2);
  in(6, "<NAK>");
  EXPECT_EQ(out(), kTerminatorFrame2);
  in(7, "<ACK>");
  EXPECT_EQ(events(), (QStringList{"record 1 acknowledged", "sent"}));
  EXPECT_EQ(rec.writtenWhenLastFrameAsked.size(), 1);

  rec.writtenWhenLastFrameAsked.clear();
  link.sendRecords({"H|\\^&"}, ms(8));
  EXPECT_EQ(rec.writtenWhenLastFrameAsked, QStringList{QString()});
  EXPECT_EQ(out(), QString());
  ASSERT_TRUE(link.releaseLastFrame(true, ms(9)));
  EXPECT_FALSE(out().isEmpty());
  in(10, "<ACK>");
  EXPECT_EQ(events(), (QStringList{"record 0 acknowledged", "sent"}));
}

// A last frame held back never goes: on the caller's word (its going could not be recorded), when held
// past the reply timer (the LIS gave up waiting for it: a host stalled meanwhile), or when the line is
// given up meanwhile. The session ends with EOT and the message fails, saying which.
TEST_F(LinkTranscript, ALastFrameHeldBackNeverGoesTheSessionEndsAndTheMessageFails) {
  const struct {
    const char* name;
    std::function<void(LinkProtocol&)> meanwhile;
    const char* failure;
  } cases[] = {
      {"not to go", [](LinkProtocol& l) { EXPECT_TRUE(l.releaseLastFrame(false, Millis(4))); },
       "failed: the message's going could not be recorded"},
      {"held too long", [](LinkProtocol& l) { l.handleExpiry(Millis(3 + 15000)); },
       "failed: the LIS gave up waiting for the message's last frame, held back too long"},
      {"line given back", [](LinkProtocol& l) { l.releaseLine(Millis(4)); }, "failed: the message was given up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    recorder.holdsLastFrames = true;
    LinkProtocol held(recorder);
    held.requestLine(Millis(0));
    held.handleBytes(LinkText::bytes("<ACK>"), Millis(1));
    held.sendRecords({"H|\\^&", "L|1|N"}, Millis(2));
    held.handleBytes(LinkText::bytes("<ACK>"), Millis(3));
    ASSERT_EQ(held.state(), LinkState::LastFrameHeld);
    recorder.written.clear();
    recorder.events.clear();
    c.meanwhile(held);
    EXPECT_EQ(LinkText::readable(recorder.written), QStringLiteral("<EOT>"));
    EXPECT_EQ(recorder.events, QStringList{QString::fromLatin1(c.failure)});
    EXPECT_EQ(held.state(), LinkState::Neutral);
    EXPECT_FALSE(held.releaseLastFrame(true, Millis(20000)));
    EXPECT_FALSE(held.nextDeadline().has_value());
  }
}

// After a message failed, the peer may hold it only when its last frame went out and was not refused:
// unanswered, or given up while its reply was awaited; not when the peer refused it six times, nor when
// the message ended before its last frame.
TEST_F(LinkTranscript, APeerMayHoldAFailedMessageOnlyOnceItsLastFrameWentOutUnrefused) {
  const struct {
    const char* name;
    int framesAcknowledged;  // of the two
    std::function<void(LinkProtocol&)> then;
    bool mayHold;
  } cases[] = {
      {"last frame unanswered", 1, [](LinkProtocol& l) { l.handleExpiry(Millis(10 + 15000)); }, true},
      {"given up awaiting the last frame's reply", 1, [](LinkProtocol& l) { l.releaseLine(Millis(10)); }, true},
      {"line lost awaiting the last frame's reply", 1, [](LinkProtocol& l) { l.lineLost(); }, true},
      {"last frame refused six times", 1,
       [](LinkProtocol& l) {
         for (int i = 0; i < 6; ++i) l.handleBytes(LinkText::bytes("<NAK>"), Millis(10 + i));
       },
       false},
      {"first frame unanswered", 0, [](LinkProtocol& l) { l.handleExpiry(Millis(10 + 15000)); }, false},
      {"acknowledged", 1, [](LinkProtocol& l) { l.handleBytes(LinkText::bytes("<ACK>"), Millis(10)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    LinkProtocol line(recorder);
    line.requestLine(Millis(0));
    line.handleBytes(LinkText::bytes("<ACK>"), Millis(1));
    line.sendRecords({"H|\\^&", "L|1|N"}, Millis(2));
    for (int i = 0; i < c.framesAcknowledged; ++i) line.handleBytes(LinkText::bytes("<ACK>"), Millis(3 + i));
    c.then(line);
    EXPECT_EQ(line.peerMayHoldMessage(), c.mayHold);
  }
}

TEST_F(LinkTranscript, NoReplyToEnqEndsWithEotAfterFifteenSeconds) {
  link.requestLine(ms(1000));
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
  EXPECT_EQ(link.nextDeadline(), ms(16000));
  at(15999);
  EXPECT_EQ(out(), QStringLiteral(""));
  at(16000);
  EXPECT_EQ(out(), QStringLiteral("<EOT>"));
  EXPECT_EQ(events(), QStringList{"refused: the LIS did not answer in time"});
}

TEST_F(LinkTranscript, NoReplyToAFrameEndsTheMessageAfterFifteenSeconds) {
  establish();
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(100));
  out();
  at(15099);
  EXPECT_EQ(out(), QStringLiteral(""));
  at(15100);
  EXPECT_EQ(out(), QStringLiteral("<EOT>"));
  EXPECT_EQ(events(), QStringList{"failed: the LIS did not answer in time"});
}

TEST_F(LinkTranscript, ATimeoutOfAStateAlreadyLeftDoesNothing) {
  establish();
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(100));
  out();
  in(14000, "<ACK>");  // the second frame starts its own 15 s
  EXPECT_EQ(out(), kTerminatorFrame2);
  EXPECT_EQ(events(), QStringList{"record 0 acknowledged"});
  at(15100);  // the first frame's deadline
  EXPECT_EQ(out(), QStringLiteral(""));
  EXPECT_TRUE(events().isEmpty());
  EXPECT_EQ(link.nextDeadline(), ms(29000));
}

TEST_F(LinkTranscript, ANakToEnqWaitsTenSecondsAndSixRefusalsGiveUp) {
  link.requestLine(ms(0));
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
  long long t = 0;
  for (int attempt = 1; attempt < 6; ++attempt) {
    in(t + 1, "<NAK>");
    EXPECT_EQ(link.nextDeadline(), ms(t + 1 + 10000));
    at(t + 10000);
    EXPECT_EQ(out(), QStringLiteral(""));
    t += 10001;
    at(t);
    EXPECT_EQ(out(), QStringLiteral("<ENQ>")) << "attempt " << attempt + 1;
  }
  in(t + 1, "<NAK>");
  EXPECT_EQ(out(), QStringLiteral(""));
  EXPECT_EQ(events(), QStringList{"refused: the LIS kept refusing the line"});
}

TEST_F(LinkTranscript, ContentionTheInstrumentGoesFirstAfterOneSecond) {
  link.requestLine(ms(0));
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
  in(2, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral(""));  // no ACK: the computer system must give way
  at(1001);
  EXPECT_EQ(out(), QStringLiteral(""));
  at(1002);
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
  in(1003, "<ACK>");
  EXPECT_EQ(events(), QStringList{"granted"});
}

TEST_F(ComputerTranscript, ContentionTheComputerSystemGivesWayForTwentySeconds) {
  link.requestLine(ms(0));
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
  in(2, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral(""));
  in(1002, "<ENQ>");  // the instrument asks again
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(1100, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(1200, "<EOT>");
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "reception ended"}));
  at(20001);
  EXPECT_EQ(out(), QStringLiteral(""));
  at(20002);
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
}

TEST_F(LinkTranscript, AReceiverInterruptCountsAsAckEndsTheSessionAndWaitsForThePeer) {
  establish();
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(2));
  EXPECT_EQ(out(), kHeaderFrame);
  in(3, "<EOT>");
  EXPECT_EQ(out(), QStringLiteral("<EOT>"));
  EXPECT_EQ(events(), (QStringList{"record 0 acknowledged", "failed: the LIS interrupted the message"}));
  link.requestLine(ms(4));
  EXPECT_EQ(out(), QStringLiteral(""));  // the LIS has 15 s to take its turn
  in(500, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(600, "<STX>1P|1<CR><ETX>3E<CR><LF>");
  in(700, "<EOT>");
  out();
  events();
  // Its turn is over: the instrument asks at once.
  EXPECT_EQ(link.state(), LinkState::AwaitingEnqReply);
}

TEST_F(LinkTranscript, AnInterruptThatTheLisDoesNotUseEndsAfterFifteenSeconds) {
  establish();
  link.sendRecords({"H|\\^&", "L|1|N"}, ms(2));
  out();
  in(3, "<EOT>");
  out();
  link.requestLine(ms(4));
  at(15002);
  EXPECT_EQ(out(), QStringLiteral(""));
  at(15003);
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
}

TEST_F(LinkTranscript, ReceivesAMessageAndAcknowledgesEachFrame) {
  in(0, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(1, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(2, kTerminatorFrame2);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(3, "<EOT>");
  EXPECT_EQ(out(), QStringLiteral(""));
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "record: L|1|N", "reception ended"}));
}

TEST_F(LinkTranscript, ReceiverRefusesBadFramesAndIgnoresARepeat) {
  struct Case {
    const char* name;
    const char* frame;
    const char* reply;
  };
  const Case cases[] = {
      {"checksum wrong", "<STX>1H|\\^&<CR><ETX>E6<CR><LF>", "<NAK>"},
      {"frame number not the next", "<STX>2L|1|N<CR><ETX>05<CR><LF>", "<NAK>"},
      {"no ETX or ETB", "<STX>1H|\\^&<CR>E5<CR><LF>", "<NAK>"},
      {"restricted character in the text", "<STX>1H|<DC1><CR><ETX>16<CR><LF>", "<NAK>"},
      {"not ended by CR LF", "<STX>1H|\\^&<CR><ETX>E5<LF>", "<NAK>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    LinkProtocol receiver(r);
    receiver.handleBytes(LinkText::bytes("<ENQ>"), ms(0));
    r.written.clear();
    receiver.handleBytes(LinkText::bytes(c.frame), ms(1));
    EXPECT_EQ(LinkText::readable(r.written), QString::fromLatin1(c.reply));
    EXPECT_EQ(r.events, QStringList{"reception began"});
  }
  // A frame sent again after our ACK was lost on the way is acknowledged and not taken twice.
  in(0, "<ENQ>");
  in(1, kHeaderFrame);
  in(2, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK><ACK><ACK>"));
  in(3, kTerminatorFrame2);
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "record: L|1|N"}));
}

// The records of a frame are handed on before its answer: when they cannot be kept the frame is refused
// as if it had not come, and the same frame sent again is taken once they can.
TEST_F(LinkTranscript, AFrameWhoseRecordsCannotBeKeptIsRefusedAndTakenWhenSentAgain) {
  in(0, "<ENQ>");
  in(1, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK><ACK>"));
  rec.refusesRecords = true;
  in(2, kTerminatorFrame2);
  EXPECT_EQ(out(), QStringLiteral("<NAK>"));
  rec.refusesRecords = false;
  in(3, kTerminatorFrame2);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(4, "<EOT>");
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "records refused", "record: L|1|N", "reception ended"}));
}

// A process that stops refuses the new frames of a reception (the peer gives its message up after its
// retries and sends it again later), still acknowledges a frame it took before, and can cut the reception.
TEST_F(LinkTranscript, FramesRefusedForAStopAndAReceptionCut) {
  in(0, "<ENQ>");
  in(1, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK><ACK>"));
  link.refuseFrames(true);
  in(2, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  for (int attempt = 0; attempt < 6; ++attempt) in(3 + attempt, kTerminatorFrame2);
  EXPECT_EQ(out(), QStringLiteral("<NAK><NAK><NAK><NAK><NAK><NAK>"));
  EXPECT_EQ(link.state(), LinkState::Receiving);
  link.cutReception(ms(20));
  EXPECT_EQ(link.state(), LinkState::Neutral);
  EXPECT_EQ(out(), QStringLiteral(""));
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "reception cut"}));
  // Nothing to cut outside a reception.
  link.cutReception(ms(21));
  EXPECT_EQ(events(), QStringList{});
}

QByteArray peerFrame(int number, const QByteArray& text, bool last) { return FrameCodec().frame(number, text, last); }

TEST_F(LinkTranscript, AFrameOverTwoHundredFortySevenBytesIsRefusedAndNotKept) {
  in(0, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  const QByteArray longest = peerFrame(1, "H|\\^&|" + QByteArray(233, 'x') + "\r", true);
  ASSERT_EQ(longest.size(), 247);
  link.handleBytes(peerFrame(1, "H|\\^&|" + QByteArray(234, 'x') + "\r", true), ms(1));
  EXPECT_EQ(out(), QStringLiteral("<NAK>"));
  // 60,000 characters, in the pieces a serial line hands over.
  const QByteArray huge = peerFrame(1, "H|\\^&|" + QByteArray(60000, 'x') + "\r", true);
  for (qsizetype at = 0; at < huge.size(); at += 1000) link.handleBytes(huge.mid(at, 1000), ms(2));
  EXPECT_EQ(out(), QStringLiteral("<NAK>"));
  EXPECT_LE(rec.longestTrace, FrameCodec::kMaxFrameBytes + 1);
  link.handleBytes(longest, ms(3));
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(4, "<EOT>");
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&|" + QString(233, QLatin1Char('x')), "reception ended"}));
}

TEST_F(LinkTranscript, AReceptionOverItsLimitIsRefusedUntilThePeerGivesUp) {
  in(0, "<ENQ>");
  link.handleBytes(peerFrame(1, "H|\\^&\r", true), ms(1));
  // Then one record that never ends: frames of 240 characters, each ended by ETB.
  const QByteArray text(FrameCodec::kMaxFrameText, 'x');
  qsizetype held = 6;
  int number = 2;
  int frames = 0;
  for (; held + text.size() <= LinkProtocol::kMaxReceptionBytes; held += text.size(), ++frames) {
    link.handleBytes(peerFrame(number, text, false), ms(2));
    number = (number + 1) % 8;
  }
  EXPECT_EQ(rec.written, QByteArray(frames + 2, '\x06'));
  rec.written.clear();
  for (int attempt = 1; attempt <= LinkProtocol::kMaxFrameAttempts; ++attempt) {
    SCOPED_TRACE(attempt);
    link.handleBytes(peerFrame(number, text, false), ms(3));
    EXPECT_EQ(out(), QStringLiteral("<NAK>"));
  }
  in(4, "<EOT>");
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "reception refused for its size"}));
  // The next reception starts afresh.
  in(5, "<ENQ>");
  in(6, kHeaderFrame);
  in(7, "<EOT>");
  EXPECT_EQ(out(), QStringLiteral("<ACK><ACK>"));
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "reception ended"}));
}

TEST_F(LinkTranscript, ReceiverJoinsARecordSplitOverFramesAndBytesSplitAnyhow) {
  in(0, "<ENQ>");
  out();
  const QByteArray frames = LinkText::bytes("<STX>1P|1|ab<ETB>") + FrameCodec::checksum("1P|1|ab\x17") +
                            LinkText::bytes("<CR><LF><STX>2cd<CR><ETX>") + FrameCodec::checksum("2cd\r\x03") +
                            LinkText::bytes("<CR><LF>");
  for (int i = 0; i < frames.size(); ++i) link.handleBytes(frames.mid(i, 1), ms(1 + i));
  EXPECT_EQ(out(), QStringLiteral("<ACK><ACK>"));
  EXPECT_EQ(events(), (QStringList{"reception began", "record: P|1|abcd"}));
}

TEST_F(LinkTranscript, NoiseOnTheIdleLineIsIgnored) {
  in(0, "xyz<ACK><NAK><STX>12");
  EXPECT_EQ(out(), QStringLiteral(""));
  in(1, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(2, "garbage");  // between frames
  in(3, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&"}));
}

// The LIS goes on with a message another process on the line accepted and left (a host that went away
// mid-message): its frames are refused, never ignored, so it gives the message up and knows to send it
// again; our own ENQ waits for the end of its message (its EOT, or its silence for the frame-wait
// timer), and an ENQ it answered with its frame goes unanswered without the EOT it would take for the
// answer to that frame.
TEST_F(LinkTranscript, FramesOfAMessageNeverAcceptedAreRefusedAndOurEnqWaitsForItsEnd) {
  const QString foreignFrame = QStringLiteral("<STX>4L|1|N<CR><ETX>07<CR><LF>");
  struct Case {
    const char* name;
    bool enqFirst;  // our ENQ was out before the frame came
    bool peerEnds;  // the LIS ends its message (EOT), else falls silent
  };
  const Case cases[] = {{"frame, then the LIS gives up", false, true},
                        {"frame, then silence", false, false},
                        {"our ENQ answered by its frame, then the LIS gives up", true, true},
                        {"our ENQ answered by its frame, then silence", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    LinkProtocol protocol(recorder);
    const auto output = [&] {
      const QString text = LinkText::readable(recorder.written);
      recorder.written.clear();
      return text;
    };
    if (c.enqFirst) {
      protocol.requestLine(ms(0));
      EXPECT_EQ(output(), QStringLiteral("<ENQ>"));
    }
    protocol.handleBytes(LinkText::bytes(foreignFrame), ms(10));
    EXPECT_EQ(output(), QStringLiteral("<NAK>"));
    EXPECT_TRUE(protocol.peerInForeignMessage());
    if (!c.enqFirst) protocol.requestLine(ms(20));
    EXPECT_EQ(output(), QString());  // no ENQ while the LIS is in its message
    protocol.handleBytes(LinkText::bytes(foreignFrame), ms(30));  // its next try
    EXPECT_EQ(output(), QStringLiteral("<NAK>"));
    // Past our ENQ's reply timer: nothing of ours goes, no EOT above all.
    protocol.handleExpiry(ms(16000));
    EXPECT_EQ(output(), QString());
    EXPECT_TRUE(recorder.events.isEmpty()) << recorder.events.join(QLatin1Char('\n')).toStdString();
    const long long ended = c.peerEnds ? 17000 : 30030;
    if (c.peerEnds) protocol.handleBytes(LinkText::bytes(QStringLiteral("<EOT>")), ms(ended));
    ASSERT_TRUE(protocol.nextDeadline());
    EXPECT_EQ(*protocol.nextDeadline(), ms(ended));
    protocol.handleExpiry(ms(ended));
    EXPECT_EQ(output(), QStringLiteral("<ENQ>"));
    EXPECT_FALSE(protocol.peerInForeignMessage());
    protocol.handleBytes(LinkText::bytes(QStringLiteral("<ACK>")), ms(ended + 1));
    EXPECT_EQ(recorder.events, QStringList{"granted"});
  }
}

// A process that stops takes no new message (NAK: not ready) but finishes the one it accepted.
TEST_F(LinkTranscript, WhileRefusingEnquiriesAnEnqIsAnsweredNakAndAReceptionUnderWayGoesOnToItsEnd) {
  in(0, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  link.refuseEnquiries(true);
  in(1, kHeaderFrame);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(2, kTerminatorFrame2);
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(3, "<EOT>");
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "record: L|1|N", "reception ended"}));
  in(4, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<NAK>"));
  EXPECT_EQ(link.state(), LinkState::Neutral);
  in(5, kHeaderFrame);  // the LIS's message without the line: refused too
  EXPECT_EQ(out(), QStringLiteral("<NAK>"));
  link.refuseEnquiries(false);
  in(6, "<EOT>");
  in(7, "<ENQ>");
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  EXPECT_EQ(events(), QStringList{"reception began"});
}

TEST_F(LinkTranscript, ReceiverGivesUpAfterThirtySecondsWithoutAFrame) {
  in(0, "<ENQ>");
  in(10, kHeaderFrame);
  EXPECT_EQ(link.nextDeadline(), ms(30010));
  at(30009);
  EXPECT_EQ(link.state(), LinkState::Receiving);
  at(30010);
  EXPECT_EQ(link.state(), LinkState::Neutral);
  EXPECT_EQ(events(), (QStringList{"reception began", "record: H|\\^&", "reception cut"}));
}

TEST_F(LinkTranscript, ALineWantedDuringAReceptionIsAskedForAfterIt) {
  in(0, "<ENQ>");
  link.requestLine(ms(1));
  EXPECT_EQ(out(), QStringLiteral("<ACK>"));
  in(2, "<EOT>");
  EXPECT_EQ(out(), QStringLiteral("<ENQ>"));
}

TEST_F(LinkTranscript, AQueryAnswerThatNeverBeginsIsReported) {
  link.awaitPeer(ms(0));
  at(59999);
  EXPECT_TRUE(events().isEmpty());
  at(60000);
  EXPECT_EQ(events(), QStringList{"no answer"});
  // An answer that begins in time stops the wait.
  link.awaitPeer(ms(70000));
  in(70001, "<ENQ>");
  at(99999);
  EXPECT_EQ(events(), QStringList{"reception began"});
}

}  // namespace
