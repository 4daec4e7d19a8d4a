// The message handler in run mode, fed through a wrapper in test-file mode.
#include "instrument/messagehandler.h"
#include "instrument/singletons.h"

#include "proxyfixture.h"

#include <QScopeGuard>

#include <chrono>
#include <stdexcept>

using namespace instrument;
using namespace instrument::testing;

namespace {
constexpr char kAck = 26;
const QString kLot = QStringLiteral("0AA40BA2").repeated(6);

QByteArray retransmit(int sequence) { return QByteArray("R") + char(sequence); }

QByteArray carouselMessage(int lengthOfBody = 72) {
  QByteArray body;
  for (int i = 0; i < lengthOfBody; ++i) body += "0123456789ABCDEF"[i % 16];
  return QByteArray("r") + body + char(26);
}

QByteArray configMessage(int highByteOfStep5) {
  QByteArray body;
  for (int j = 0; j < 64; ++j) body += hex(j == 5 ? highByteOfStep5 : 1, 2);
  for (int j = 0; j < 64; ++j) body += hex(j, 2);
  for (int j = 0; j < 64; ++j) body += hex(2, 2);
  int sum = 0;
  for (int i = 0; i < body.size(); i += 2) sum += body.mid(i, 2).toInt(nullptr, 16);
  return QByteArray("c") + body + hex((256 - sum % 256) % 256, 2) + char(26);
}
}  // namespace

class MessageHandlerTest : public ProxyFixture {
 protected:
  void SetUp() override {
    ProxyFixture::SetUp();
    enterRun();
  }
  // Makes `sequence` the last accepted number, leaving the log and the line empty.
  void acceptFirst(int sequence) {
    feed(StatusBody(sequence).temperatures(sequence).message());
    ASSERT_EQ(sent(), QByteArray(1, kAck));
    take();
  }
  int temperatureVariant = 1000;
  // Each status message of a test gets temperatures of its own unless the test says otherwise.
  StatusBody status(int sequence) { return StatusBody(sequence).temperatures(++temperatureVariant); }
};

TEST_F(MessageHandlerTest, AnAcceptedStatusMessageIsPublishedInOrderThenAcknowledged) {
  const StatusBody body = status(7).statusByte(0, 0x01).byte(211, 61).count(117, 99);
  QByteArray sentBeforeResult = "none";
  records().hook = [&](int32_t id, QVariant&) {
    if (id == ResultInfo) sentBeforeResult = sent();
    return true;
  };
  feed(body.message());
  const auto entries = take();
  // The first message after the handler is created is published in full.
  EXPECT_EQ(names(entries), (QStringList{"N6", "E80047730", "E8004776d", "N0", "N1", "N2", "N3"}));
  EXPECT_EQ(entries.front().data.toString(), QString::fromLatin1(body.body()));
  EXPECT_EQ(entries[1].errorSource(), QStringLiteral("MessageHandler | GetError"));
  EXPECT_EQ(entries[2].errorSource(), QStringLiteral("MessageHandler | Parse sMessage "));
  EXPECT_EQ(entries.back().data.value<typeTestResults>().lPreCount, 99);
  EXPECT_EQ(sentBeforeResult, QByteArray()) << "acknowledged before it was handled";
  EXPECT_EQ(sent(), QByteArray(1, kAck));
}

TEST_F(MessageHandlerTest, SequenceNumbersDecideWhatIsAcceptedAndWhatIsAskedFor) {
  struct Case {
    int last;
    int next;
    QByteArray answer;
    QStringList published;
    QString reportText;
    int acceptedAfterwards;  // a number the handler then takes as the next one
  };
  const QList<Case> cases = {
      {10, 11, QByteArray(1, kAck), {"N6", "N0", "N1", "N2", "N3"}, {}, 12},
      {10, 10, QByteArray(1, kAck), {"N6", "N0", "N1", "N2", "N3"}, {}, 11},
      {10, 0, QByteArray(1, kAck), {"N6", "N0", "N1", "N2", "N3"}, {}, 1},
      {10, 13, retransmit(11), {"N6", "E80047768"}, QStringLiteral(" Seq# = 11"), 11},
      {10, 42, QByteArray(), {"N6", "E80047769"}, QStringLiteral(" Old Seq # = 10 Current Seq = 42"), 43},
      {11, 10, QByteArray(), {"N6", "E80047769"}, QStringLiteral(" Old Seq # = 11 Current Seq = 10"), 11},
      {255, 3, retransmit(0), {"N6", "E80047768"}, QStringLiteral(" Seq# = 0"), 0},
      {250, 5, retransmit(251), {"N6", "E80047768"}, QStringLiteral(" Seq# = 251"), 251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("last %1, next %2").arg(c.last).arg(c.next).toStdString());
    command->SetIPMode(Init);
    enterRun();
    acceptFirst(c.last);
    feed(status(c.next).message());
    EXPECT_EQ(sent(), c.answer);
    const auto entries = take();
    EXPECT_EQ(names(entries), c.published);
    if (!c.reportText.isNull()) {
      EXPECT_EQ(entries.back().errorText(), c.reportText);
    }
    feed(status(c.acceptedAfterwards).message());
    EXPECT_EQ(sent(), QByteArray(1, kAck));
    EXPECT_EQ(names(take()).size(), 5);
  }
}

TEST_F(MessageHandlerTest, AMessageSentAgainAfterALostAcknowledgementIsAnsweredButNotAppliedTwice) {
  acceptFirst(20);
  const QByteArray message = status(21).message();
  feed(message);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_EQ(names(take()).size(), 5);
  feed(message);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_TRUE(take().empty());
  feed(status(22).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_EQ(names(take()).size(), 5);
}

// A stop asked while a record of a status message is handled: the records after it are not published,
// the message is not answered (the analyser keeps it for the next start) and nothing calls it refused.
TEST_F(MessageHandlerTest, AStopAskedDuringARecordLeavesTheRestOfTheMessageUnansweredAndUnreported) {
  struct Case {
    int32_t stopDuring;
    QStringList published;
  };
  const QList<Case> cases = {
      {RawMessage, {"N6"}},
      {ReagentVolume, {"N6", "N0"}},
      {ScreenInfo, {"N6", "N0", "N1"}},
      {TempInfo, {"N6", "N0", "N1", "N2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopDuring);
    command->SetIPMode(Init);
    enterRun();
    acceptFirst(40);
    bool stop = false;
    Singletons::setStopAsked([&] { return stop; });
    const auto forget = qScopeGuard([] { Singletons::setStopAsked({}); });
    records().hook = [&](int32_t id, QVariant&) {
      if (id == c.stopDuring) stop = true;
      return true;
    };
    const QByteArray message = status(41).message();
    feed(message);
    records().hook = {};
    EXPECT_EQ(sent(), QByteArray());
    EXPECT_EQ(names(take()), c.published);
    EXPECT_TRUE(Singletons::messageLeftByStop());
    Singletons::setStopAsked({});
    EXPECT_FALSE(Singletons::messageLeftByStop());
    // Sent again with no stop asked, the message is taken whole and answered.
    feed(message);
    EXPECT_EQ(sent(), QByteArray(1, kAck));
    EXPECT_EQ(names(take()).size(), 5);
  }
  // A stop during the raw text of a message past a gap: neither the gap is asked for nor anything said of
  // it; the next start asks for what it lacks.
  command->SetIPMode(Init);
  enterRun();
  acceptFirst(50);
  Singletons::setStopAsked([] { return true; });
  const auto forget = qScopeGuard([] { Singletons::setStopAsked({}); });
  feed(status(53).message());
  EXPECT_EQ(sent(), QByteArray());
  EXPECT_EQ(names(take()), QStringList{"N6"});
}

TEST_F(MessageHandlerTest, AShortStatusBodyWhoseSumPassesIsAcceptedWithTheMissingFieldsAsZero) {
  acceptFirst(30);
  struct Case {
    const char* name;
    QByteArray message;
    int32_t pmtCount;
    int16_t sampleNumber;
  };
  // Every field set, the status bytes and temperatures too: what a short body does not reach reads 0.
  auto full = [&](int sequence) {
    return status(sequence).count(5, 0x123456).word(77, 0x0155).statusByte(0, 0x01).temperatures(0x300);
  };
  const Case cases[] = {
      {"120 digits", full(31).message(120), 0x123456, 0x155},
      // A field partly beyond the end reads the digits there: here the checksum byte E0.
      {"the sequence number and its sum", full(32).message(6), 0xE0, 0},
      {"CD alone", QByteArray("sCD") + char(26), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed(c.message);
    EXPECT_EQ(sent(), QByteArray(1, kAck));
    const auto entries = take();
    ASSERT_EQ(names(entries), (QStringList{"N6", "N0", "N1", "N2", "N3"}));
    EXPECT_EQ(entries[3].data.value<typeTempData>().nLumTemp, 0);
    const typeTestResults result = entries.back().data.value<typeTestResults>();
    EXPECT_EQ(result.lPMTCount[0], c.pmtCount);
    EXPECT_EQ(result.nSampleNumber, c.sampleNumber);
    EXPECT_EQ(result.lDarkCount, 0);
  }
  feed(status(1).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck)) << "message 0 is the last accepted one";
  EXPECT_EQ(names(take()).size(), 5);
}

TEST_F(MessageHandlerTest, MessagesSentAgainFromFurtherBackAreAnsweredButNotAppliedTwice) {
  acceptFirst(1);
  QList<QByteArray> messages;
  for (int sequence = 2; sequence <= 8; ++sequence) {
    messages.append(status(sequence).message());
    feed(messages.back());
    ASSERT_EQ(sent(), QByteArray(1, kAck));
  }
  take();
  // The analyser goes back to 5 and sends 5 to 8 again, then goes on with 9.
  for (int sequence = 5; sequence <= 8; ++sequence) {
    feed(messages[sequence - 2]);
    EXPECT_EQ(sent(), QByteArray(1, kAck)) << sequence;
    EXPECT_TRUE(take().empty()) << sequence;
  }
  feed(status(9).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_EQ(names(take()).size(), 5);
  // Another message under an old number is new: it is judged as a jump, and taken when it comes again.
  const QByteArray renumbered = status(5).message();
  feed(renumbered);
  EXPECT_EQ(sent(), QByteArray());
  EXPECT_EQ(names(take()), (QStringList{"N6", "E80047769"}));
  feed(renumbered);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_EQ(names(take()).size(), 5);
}

TEST_F(MessageHandlerTest, AMessageCutOffBeforeTheNextOneIsReportedAloneAndTheNextOneApplied) {
  acceptFirst(8);
  // A fragment that carries an old number does not make the handler ask for that number.
  feed(QByteArray("sCD05") + status(9).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  const auto entries = take();
  ASSERT_EQ(names(entries), (QStringList{"E5", "N6", "N0", "N1", "N2", "N3"}));
  EXPECT_EQ(entries[0].errorSource(), QStringLiteral("Devicegate|MessageHandler::ParseSMessage"));
}

TEST_F(MessageHandlerTest, ACorruptStatusMessageIsAskedForAgainAndNotApplied) {
  acceptFirst(30);
  QByteArray badChecksum = status(31).message();
  badChecksum[badChecksum.size() - 2] = badChecksum.at(badChecksum.size() - 2) == '0' ? '1' : '0';
  QByteArray lowerCase = status(31).message();
  lowerCase.replace(10, 1, "a");
  const QByteArray truncated = QByteArray("sCD1F") + char(26);
  const QByteArray oddLength = status(31).body().insert(40, 'F').prepend('s').append(char(26));
  for (const QByteArray& message : {badChecksum, lowerCase, truncated, oddLength}) {
    feed(message);
    const int sequence = message.mid(3, 2).toInt(nullptr, 16);
    EXPECT_EQ(sent(), retransmit(sequence));
    const auto entries = take();
    ASSERT_EQ(names(entries), (QStringList{"N6", "E80047761"}));
    EXPECT_EQ(entries[1].errorText(), QStringLiteral(" Seq # = %1").arg(sequence));
  }
  feed(status(31).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck)) << "the last accepted number is still 30";
}

TEST_F(MessageHandlerTest, TextWithoutTerminatorIsReportedAndNotAnswered) {
  wrapper->setMessageTerminator(std::nullopt);
  feed("sCD0102");
  EXPECT_EQ(sent(), QByteArray());
  const auto entries = take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].errorNumber(), platform::RuntimeError::InvalidProcedureCall);
  EXPECT_EQ(entries[0].errorSource(), QStringLiteral("Devicegate|MessageHandler::ParseSMessage"));
}

TEST_F(MessageHandlerTest, DispatchesByStartTextAndAcknowledgesAnythingElse) {
  // The whole text reaches the handler, as from a wrapper that frames on the terminator alone.
  wrapper->setMessageStarts({});
  const struct {
    QByteArray text;
    QByteArray answer;
  } cases[] = {
      {QByteArray("k") + char(26), QByteArray(1, kAck)},
      {QByteArray("Q") + char(26), QByteArray(1, kAck)},
      {QByteArray("0123") + char(26), QByteArray(1, kAck)},
      // Both "r" and "sCD": the status parser wins; a bare "sCD" is message 0 with every field 0.
      {QByteArray("rsCD") + char(26), QByteArray(1, kAck)},
      // Both "z" and "c": the lot echo parser, which answers nothing without a lot message.
      {QByteArray("zc") + char(26), QByteArray()},
  };
  for (const auto& c : cases) {
    feed(c.text);
    EXPECT_EQ(sent(), c.answer) << c.text.constData();
  }
}

TEST_F(MessageHandlerTest, AWrapperErrorIsReportedAndItsPendingTextDropped) {
  wrapper->setMessageTerminator(std::nullopt);
  wrapper->Activate(false);
  feed("stray");
  QVariant number(12345);
  wrapper->EventChannel()->Publish(platform::serial::CommWrapper::kWrapperErrorEvent, number);
  const auto entries = take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].errorNumber(), 12345);
  EXPECT_EQ(entries[0].errorSource(), QStringLiteral("Message Handler | ISubscriber | ZEP Common Wrapper Error"));
  EXPECT_EQ(sent(), QByteArray());
  EXPECT_EQ(wrapper->ReceivedCount(), 0);
}

TEST_F(MessageHandlerTest, InDiagnosticModeTheBodyIsLoggedAndGapsAreTaken) {
  acceptFirst(40);
  command->SetIPMode(DIAG);
  const StatusBody body = status(45);
  feed(body.message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  const auto entries = take();
  EXPECT_EQ(names(entries), (QStringList{"E80047762", "N0", "N1", "N2", "N3"}));
  EXPECT_EQ(entries[0].errorText(), QString::fromLatin1(body.body()).left(255));
}

TEST_F(MessageHandlerTest, StatusBitsAreReportedByTheirTable) {
  const struct {
    int index;
    int value;
    QList<uint32_t> numbers;
  } cases[] = {
      {0, 0xFF, {0x80047730, 0x80047731}},
      {1, 0x04, {}},
      {2, 0x06, {}},
      {3, 0xFF, {0x80047748, 0x80047749, 0x8004774A, 0x8004774C, 0x8004774D}},
      {4, 0xBF, {0x80047752, 0x80047753, 0x80047754, 0x80047755, 0x80047757}},
      {5, 0xFF, {0x80047758, 0x80047759, 0x8004775A, 0x8004775B, 0x8004775C}},
  };
  int sequence = 1;
  acceptFirst(sequence);
  for (const auto& c : cases) {
    feed(status(++sequence).statusByte(c.index, c.value).message());
    QList<uint32_t> reported;
    for (const Published& p : take()) {
      if (p.isError) reported.append(static_cast<uint32_t>(p.errorNumber()));
    }
    EXPECT_EQ(reported, c.numbers) << "byte " << c.index;
  }
  for (const int code : {62, 63, 61}) {
    feed(status(++sequence).byte(211, code).message());
    const auto entries = take();
    const bool reported = std::any_of(entries.begin(), entries.end(), [&](const Published& p) {
      return p.errorNumber() == IPError::kStatusBitBase + code;
    });
    EXPECT_EQ(reported, code == 61) << "status code " << code;
  }
}

TEST_F(MessageHandlerTest, BitSixOfByteFourIsReportedOnlyWhenSetTwiceInARow) {
  const struct {
    QList<int> bytes;
    QList<int> latchedReports;  // per message: how many 0x80047756 reports
  } cases[] = {
      {{0x40, 0x40, 0x40}, {0, 1, 1}},
      {{0x40, 0x00, 0x40}, {0, 0, 0}},
      {{0x40, 0x04, 0x40}, {0, 0, 0}},
      {{0xC0, 0xC0}, {0, 1}},
  };
  int sequence = 100;
  for (const auto& c : cases) {
    command->SetIPMode(Init);
    enterRun();
    acceptFirst(sequence);
    QList<int> latched;
    for (const int value : c.bytes) {
      feed(status(++sequence).statusByte(4, value).message());
      sent();
      const auto entries = take();
      latched.append(static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const Published& p) {
        return p.errorNumber() == IPError::StatusLatched;
      })));
    }
    EXPECT_EQ(latched, c.latchedReports);
  }
}

TEST_F(MessageHandlerTest, SevenIdenticalTemperatureBlocksInARowAreReportedAsFrozen) {
  QStringList outcome;
  auto send = [&](int sequence, int temperature) {
    feed(StatusBody(sequence).temperatures(temperature).message());
    const auto entries = take();
    const bool published = std::any_of(entries.begin(), entries.end(),
                                       [](const Published& p) { return !p.isError && p.id == TempInfo; });
    const bool frozen = std::any_of(entries.begin(), entries.end(),
                                    [](const Published& p) { return p.errorNumber() == IPError::TemperaturesFrozen; });
    outcome.append(published ? QStringLiteral("T") : frozen ? QStringLiteral("F") : QStringLiteral("?"));
  };
  for (int s = 1; s <= 8; ++s) send(s, 500);
  send(9, 600);
  send(10, 500);
  EXPECT_EQ(outcome.join(QString()), QStringLiteral("TTTTTTFFTT"));
}

TEST_F(MessageHandlerTest, TheLotMessageHandedInDuringTheCarouselGoesToTheAnalyser) {
  records().hook = [&](int32_t id, QVariant& data) {
    if (id == ReagentInfo) {
      EXPECT_EQ(data.value<typeReagentCarousel>().nReagentNumber[0], 0x89);
      command->LotMessage(kLot);
    }
    return true;
  };
  feed(carouselMessage());
  EXPECT_EQ(sent(), ("r" + kLot + "z").toLatin1());
  const auto entries = take();
  EXPECT_EQ(names(entries), (QStringList{"E80047763", "N4", "E80047764"}));
  EXPECT_EQ(entries[2].errorText(), "z" + kLot);

  // The echo: correct is confirmed; wrong ones are answered three times, then left.
  feed(("z" + kLot).toLatin1() + char(26));
  EXPECT_EQ(sent(), QByteArray("Z"));
  QString wrong = kLot;
  wrong[0] = QLatin1Char('1');
  for (int retry = 0; retry < 4; ++retry) {
    take();
    feed(("z" + wrong).toLatin1() + char(26));
    const auto reports = take();
    if (retry < 3) {
      EXPECT_EQ(sent(), ("Rr" + kLot + "z").toLatin1());
      ASSERT_EQ(reports.size(), 2u);
      EXPECT_EQ(reports[1].errorText(), QStringLiteral(" Retry %1").arg(retry));
    } else {
      EXPECT_EQ(sent(), QByteArray());
      EXPECT_EQ(reports.size(), 1u);
    }
  }
  QString otherCase = kLot.toLower();
  feed(("z" + otherCase).toLatin1() + char(26));
  EXPECT_EQ(sent(), QByteArray()) << "a wrong echo after three re-sends stays unanswered";
}

TEST_F(MessageHandlerTest, WithoutAUsableLotMessageTheFallbackIsSent) {
  const struct {
    const char* name;
    int falseAnswers;  // publications refused before the subscriber accepts
    QString handedIn;
    int publications;
  } cases[] = {
      {"refused three times", 3, kLot, 3},
      {"accepted without a lot message", 0, QString(), 1},
      {"47 characters", 0, kLot.left(47), 1},
      {"50 characters", 0, kLot + "A0", 1},
      {"lower case", 0, kLot.toLower(), 1},
      {"refused twice, then accepted without one", 2, QString(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    records().hook = [&](int32_t id, QVariant&) {
      if (id != ReagentInfo) return true;
      ++calls;
      if (calls <= c.falseAnswers) return false;
      if (!c.handedIn.isNull()) command->LotMessage(c.handedIn);
      return true;
    };
    feed(carouselMessage());
    EXPECT_EQ(calls, c.publications);
    EXPECT_EQ(sent(), ("r" + MessageHandler::kFallbackLotMessage + "z").toLatin1());
    const auto entries = take();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().errorNumber(), IPError::LotExchangeFailed);
    // The echo of the fallback is what is confirmed now.
    feed(("z" + MessageHandler::kFallbackLotMessage).toLatin1() + char(26));
    EXPECT_EQ(sent(), QByteArray("Z"));
    take();
  }
}

TEST_F(MessageHandlerTest, ACarouselDigitThatIsNotHexReadsItsByteAsZero) {
  QByteArray message = carouselMessage();
  message.replace(25, 2, "G1");  // reagent number of position 0
  QList<int16_t> numbers;
  records().hook = [&](int32_t id, QVariant& data) {
    if (id == ReagentInfo) {
      numbers = data.value<typeReagentCarousel>().nReagentNumber;
      command->LotMessage(kLot);
    }
    return true;
  };
  feed(message);
  ASSERT_EQ(numbers.size(), 12);
  EXPECT_EQ(numbers[0], 0);
  EXPECT_EQ(numbers[1], 0xAB);
  EXPECT_EQ(names(take()), (QStringList{"E80047763", "N4", "E80047764"}));
  EXPECT_EQ(sent(), ("r" + kLot + "z").toLatin1());
}

TEST_F(MessageHandlerTest, ACarouselOfAnotherLengthIsIgnored) {
  for (const int length : {71, 73}) {
    feed(carouselMessage(length));
    EXPECT_EQ(sent(), QByteArray()) << length;
    EXPECT_TRUE(take().empty()) << length;
  }
}

TEST_F(MessageHandlerTest, TheConfigurationTableIsLoggedPublishedAndNeverAnswered) {
  feed(configMessage(0x80));
  auto entries = take();
  ASSERT_EQ(names(entries), (QStringList{"E80047762", "N7"}));
  EXPECT_TRUE(entries[0].errorText().startsWith(QLatin1Char('c')));
  EXPECT_EQ(entries[0].errorText().size(), 255);
  const typeConfigData table = entries[1].data.value<typeConfigData>();
  EXPECT_EQ(table.nSteps[5], 0x8000 + 5);
  EXPECT_EQ(table.nSteps[6], 0x0100 + 6);
  EXPECT_EQ(table.nExtra[0], 2);

  QByteArray badChecksum = configMessage(1);
  badChecksum[5] = badChecksum.at(5) == '1' ? '2' : '1';
  QByteArray oddLength = configMessage(1);
  oddLength.insert(7, 'F');
  QByteArray lowerCase = configMessage(1);
  lowerCase[3] = 'a';
  for (const QByteArray& message : {badChecksum, oddLength, lowerCase}) {
    feed(message);
    entries = take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].errorNumber(), IPError::MessageCheckFailed);
    EXPECT_EQ(entries[0].errorText(), QStringLiteral("c Message check error"));
  }
  EXPECT_EQ(sent(), QByteArray());
}

TEST_F(MessageHandlerTest, AShortConfigurationTableIsPublishedWithTheMissingStepsAsZero) {
  // High bytes of all 64 steps, then the low bytes of the first two: 01 02 01 FC adds up to 256.
  QByteArray body = "0102" + QByteArray(124, '0') + "01FC";
  feed(QByteArray("c") + body + char(26));
  const auto entries = take();
  ASSERT_EQ(names(entries), (QStringList{"E80047762", "N7"}));
  const typeConfigData table = entries[1].data.value<typeConfigData>();
  EXPECT_EQ(table.nSteps[0], 0x0101);
  EXPECT_EQ(table.nSteps[1], 0x02FC);
  EXPECT_EQ(table.nSteps[2], 0);
  EXPECT_EQ(table.nExtra, QList<int16_t>(64, 0));
  EXPECT_EQ(sent(), QByteArray());
}

TEST_F(MessageHandlerTest, AFailingSubscriberEndsTheMessageButItIsStillAcknowledged) {
  acceptFirst(60);
  records().hook = [&](int32_t id, QVariant&) -> bool {
    if (id == ScreenInfo) throw platform::Error(77, QStringLiteral("HomeMain"), QStringLiteral("failed"));
    return true;
  };
  const QByteArray message = status(61).message();
  feed(message);
  const auto entries = take();
  EXPECT_EQ(names(entries), (QStringList{"N6", "N0", "N1", "E4d"}));
  EXPECT_EQ(entries.back().errorSource(), QStringLiteral("HomeMain|MessageHandler::ParseSMessage"));
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  records().hook = nullptr;
  feed(message);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_TRUE(take().empty()) << "the message was taken once";
}

TEST_F(MessageHandlerTest, AStatusMessageWhoseRecordsWereNotKeptIsNeitherAcknowledgedNorAppliedAgain) {
  // Each record a subscriber can refuse; a refused one leaves the message unanswered.
  acceptFirst(70);
  int sequence = 70;
  for (const int32_t refused : {RawMessage, ReagentVolume, ScreenInfo, TempInfo, ResultInfo}) {
    SCOPED_TRACE(refused);
    records().hook = [&](int32_t id, QVariant&) { return id != refused; };
    const QByteArray message = status(++sequence).message();
    feed(message);
    EXPECT_EQ(sent(), QByteArray());
    auto entries = take();
    ASSERT_EQ(names(entries), (QStringList{"N6", "N0", "N1", "N2", "N3", "E8004776a"}));
    EXPECT_EQ(entries.back().errorText(), QStringLiteral(" Seq # = %1").arg(sequence));
    // Sent again: not applied a second time, and still not answered.
    records().hook = nullptr;
    feed(message);
    EXPECT_EQ(sent(), QByteArray());
    EXPECT_EQ(names(take()), (QStringList{"E8004776a"}));
  }
}

TEST_F(MessageHandlerTest, AStrayRequestLetterBetweenTwoMessagesDrawsNoAnswerOfItsOwn) {
  acceptFirst(80);
  feed(status(81).message() + "k" + status(82).message());
  // One answer for each of the two messages, none for the "k" cut off by the second one.
  EXPECT_EQ(sent(), QByteArray(2, kAck));
  EXPECT_EQ(names(take()).size(), 10);
  feed(QByteArray("k") + char(26));
  EXPECT_EQ(sent(), QByteArray(1, kAck)) << "a whole request is answered";
}

TEST_F(MessageHandlerTest, AMissingNumberIsAskedForThreeTimesThenTheMessageInHandIsTakenAndSaidTaken) {
  acceptFirst(90);
  // The analyser no longer has 91 and sends 92 again at its own interval, each copy read after the
  // request the one before drew.
  const QByteArray message = status(92).message();
  for (int request = 1; request <= 3; ++request) {
    SCOPED_TRACE(request);
    feed(message);
    EXPECT_EQ(sent(), retransmit(91));
    EXPECT_EQ(names(take()), (QStringList{"N6", "E80047768"}));
  }
  feed(message);
  EXPECT_EQ(sent(), QByteArray(1, kAck)) << "not asked for a fourth time";
  // Said as what happened: 91 given up, 92 taken (not a jump that drops its message).
  const auto entries = take();
  ASSERT_EQ(names(entries), (QStringList{"N6", "E80047773", "N0", "N1", "N2", "N3"}));
  EXPECT_EQ(entries[1].errorText(), QStringLiteral(" Seq # = 91 given up, Seq # = 92 taken"));
  feed(message);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_EQ(names(take()), QStringList()) << "applied once";
  // A later gap is asked for afresh.
  feed(status(94).message());
  EXPECT_EQ(sent(), retransmit(93));
}


// A subscriber cut short by an exception that is not ours (a subscript out of range) may have kept only
// part of what its record carries: the failure is reported with what the exception says, the message is
// left unanswered and, sent again, is neither applied a second time nor answered.
TEST_F(MessageHandlerTest, AnExceptionThatIsNotOursInARecordsSubscriberLeavesTheMessageUnansweredAndNotAppliedAgain) {
  acceptFirst(110);
  int sequence = 110;
  const struct {
    int32_t failing;
    QStringList published;
  } cases[] = {
      {ReagentVolume, {"N6", "N0", "E9", "E8004776a"}},
      {ScreenInfo, {"N6", "N0", "N1", "E9", "E8004776a"}},
      {TempInfo, {"N6", "N0", "N1", "N2", "E9", "E8004776a"}},
      {ResultInfo, {"N6", "N0", "N1", "N2", "N3", "E9", "E8004776a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    records().hook = [&](int32_t id, QVariant&) -> bool {
      if (id == c.failing) throw std::out_of_range("vector::_M_range_check: __n (which is 8) >= this->size()");
      return true;
    };
    const QByteArray message = status(++sequence).message();
    feed(message);
    EXPECT_EQ(sent(), QByteArray());
    const auto entries = take();
    ASSERT_EQ(names(entries), c.published);
    const Published& failure = entries[entries.size() - 2];
    EXPECT_EQ(failure.errorSource(), QStringLiteral("|MessageHandler::ParseSMessage"));
    EXPECT_TRUE(failure.errorText().contains(QStringLiteral("vector::_M_range_check")))
        << failure.errorText().toStdString();
    EXPECT_EQ(entries.back().errorText(), QStringLiteral(" Seq # = %1").arg(sequence));
    records().hook = nullptr;
    feed(message);
    EXPECT_EQ(sent(), QByteArray());
    EXPECT_EQ(names(take()), (QStringList{"E8004776a"}));
  }
  feed(status(++sequence).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck)) << "the next message is taken";
  EXPECT_EQ(names(take()).size(), 5);
}

// An exception that is not ours where no parser catches it (the raw message log of a status message, the
// carousel's subscriber) ends that message's handling: it is reported with what it says, nothing is
// answered, and the same message sent again is handled in full.
TEST_F(MessageHandlerTest, AnExceptionThatIsNotOursOutsideTheRecordsIsReportedAndTheMessageHandledWhenSentAgain) {
  acceptFirst(120);
  const struct {
    const char* name;
    QByteArray message;
    int32_t failing;
    QStringList published;
    QByteArray answerWhenSentAgain;
    QStringList publishedWhenSentAgain;
  } cases[] = {
      {"status", status(121).message(), RawMessage, {"N6", "E5"}, QByteArray(1, kAck), {"N6", "N0", "N1", "N2", "N3"}},
      {"carousel", carouselMessage(), ReagentInfo, {"E80047763", "N4", "E5"},
       ("r" + MessageHandler::kFallbackLotMessage + "z").toLatin1(), {"E80047763", "N4", "E8004775d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    records().hook = [&](int32_t id, QVariant&) -> bool {
      if (id == c.failing) throw std::runtime_error("the subscriber's log is closed");
      return true;
    };
    feed(c.message);
    EXPECT_EQ(sent(), QByteArray());
    const auto entries = take();
    ASSERT_EQ(names(entries), c.published);
    EXPECT_EQ(entries.back().errorSource(), QStringLiteral("|MessageHandler::DataReady"));
    EXPECT_TRUE(entries.back().errorText().contains(QStringLiteral("the subscriber's log is closed")))
        << entries.back().errorText().toStdString();
    records().hook = nullptr;
    feed(c.message);
    EXPECT_EQ(sent(), c.answerWhenSentAgain);
    EXPECT_EQ(names(take()), c.publishedWhenSentAgain);
  }
}

// A host started anew in recovery mode: its handler starts from the number of the last message a
// stopped host kept, so the messages the analyser sent while no host answered are asked for.
// The numbers from `first` to `last` in order, modulo 256.
static QList<int> numbers(int first, int last) {
  QList<int> out;
  for (int n = first; n <= last; ++n) out << n % 256;
  return out;
}

class ResumedHandlerTest : public ProxyFixture {
 protected:
  void resumeAfter(int number) {
    ASSERT_TRUE(command->SetIPMode(Init));
    command->ResumeStatusNumbering(number);
    enterRun();
  }
};

TEST_F(ResumedHandlerTest, TheMessageAfterTheStoredNumberIsAskedForAndAnAnalyserThatNoLongerHasItIsNotAskedWithoutEnd) {
  resumeAfter(40);
  // The analyser gave message 41 up while no host answered and now sends 42.
  const QByteArray later = StatusBody(42).temperatures(1001).message();
  feed(later);
  EXPECT_EQ(sent(), retransmit(41));
  EXPECT_EQ(names(take()), (QStringList{"N6", "E80047768"}));
  // It still has 41: both are taken, in order.
  feed(StatusBody(41).temperatures(1002).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  EXPECT_EQ(names(take()).size(), 5);
  feed(later);
  EXPECT_EQ(sent(), QByteArray(1, kAck));

  // Another start: the analyser no longer has 91. Asked for three times, then the handler goes on.
  resumeAfter(90);
  const QByteArray message = StatusBody(92).temperatures(1003).message();
  for (int request = 1; request <= 3; ++request) {
    feed(message);
    EXPECT_EQ(sent(), retransmit(91)) << request;
  }
  feed(message);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  take();

  // Another start across the wrap: the stopped host kept 254, the analyser gave 255 up and sends 0.
  resumeAfter(254);
  const QByteArray afterTheWrap = StatusBody(0).temperatures(1005).message();
  feed(afterTheWrap);
  EXPECT_EQ(sent(), retransmit(255));
  EXPECT_EQ(names(take()), (QStringList{"N6", "E80047768"}));
  feed(StatusBody(255).temperatures(1006).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  take();
  feed(afterTheWrap);
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  take();

  // The number is used once: a handler made afterwards starts from the first message it accepts.
  ASSERT_TRUE(command->SetIPMode(Init));
  enterRun();
  feed(StatusBody(120).temperatures(1004).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
}

// A quiet line: the analyser may hold messages it gave up while no host answered with none after them
// that would show them missing (the end of its run). The message after the stored number, then after
// each one taken, is asked for; one number a few times at most; nothing before any number is known.
TEST_F(ResumedHandlerTest, OnAQuietLineTheMessageAfterTheLastOneTakenIsAskedForAFewTimesAtMost) {
  ASSERT_TRUE(command->SetIPMode(Init));
  enterRun();
  EXPECT_FALSE(command->AskForNextStatus());
  EXPECT_EQ(sent(), QByteArray());

  resumeAfter(76);
  EXPECT_TRUE(command->AskForNextStatus());
  EXPECT_EQ(sent(), retransmit(77));
  feed(StatusBody(77).temperatures(1011).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  take();
  for (int request = 1; request <= 3; ++request) {
    EXPECT_TRUE(command->AskForNextStatus()) << request;
    EXPECT_EQ(sent(), retransmit(78)) << request;
  }
  EXPECT_FALSE(command->AskForNextStatus());
  EXPECT_EQ(sent(), QByteArray());
  // A later message taken: the one after it may be asked for again.
  feed(StatusBody(78).temperatures(1012).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  take();
  EXPECT_TRUE(command->AskForNextStatus());
  EXPECT_EQ(sent(), retransmit(79));
  // Across the wrap.
  resumeAfter(255);
  EXPECT_TRUE(command->AskForNextStatus());
  EXPECT_EQ(sent(), retransmit(0));
}

// The number asked for on a quiet line goes out as the byte after "R": where that byte is one of the
// commands an analyser in its start-up monitor reads ("Y" 89, "L" 76, "G" 71), the host is told so
// before it asks (it asks only an analyser that does not answer the link test). Nothing is known before
// a number is.
TEST_F(ResumedHandlerTest, TheNumbersWhoseByteAnAnalyserInItsStartUpMonitorReadsAsACommandAreTold) {
  ASSERT_TRUE(command->SetIPMode(Init));
  enterRun();
  EXPECT_FALSE(command->NextAskReadsAsMonitorCommand());
  const struct {
    int last;
    bool command;
  } cases[] = {{70, true}, {75, true}, {88, true}, {69, false}, {71, false}, {76, false}, {255, false}, {77, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    resumeAfter(c.last);
    EXPECT_EQ(command->NextAskReadsAsMonitorCommand(), c.command);
  }
  ASSERT_TRUE(command->SetIPMode(Init));
  EXPECT_FALSE(command->NextAskReadsAsMonitorCommand());
}

// A host started after the analyser sent its message again and again reads the copies at once, before
// the analyser could answer the request the first one drew: they are one sighting of the gap, however
// many. An analyser that went on to later messages without sending the missing one is still left after
// three requests.
TEST_F(ResumedHandlerTest, CopiesReadBeforeTheAnalyserCouldAnswerDoNotUseUpTheRequestsForTheMissingNumber) {
  const QStringList taken = {"N6", "N0", "N1", "N2", "N3"};
  // What `copies` copies that each drew a request published.
  const auto asked = [](int copies) {
    QStringList out;
    for (int copy = 0; copy < copies; ++copy) out << QStringLiteral("N6") << QStringLiteral("E80047768");
    return out;
  };
  resumeAfter(64);
  const QByteArray later = StatusBody(67).temperatures(1001).message();
  feed(later.repeated(5));
  EXPECT_EQ(sent(), retransmit(65).repeated(5));
  EXPECT_EQ(names(take()), asked(5));
  // The analyser's answer: the missing messages, then the later one again. Each is taken, in order.
  for (const QByteArray& message :
       {StatusBody(65).temperatures(1002).message(), StatusBody(66).temperatures(1003).message(), later}) {
    feed(message);
    EXPECT_EQ(sent(), QByteArray(1, kAck));
    EXPECT_EQ(names(take()), taken);
  }

  // Another start: copies read at once and copies the analyser sent after a request, in turn. Only a
  // copy read after a request went out counts as another request.
  resumeAfter(80);
  const QByteArray gap = StatusBody(82).temperatures(1082).message();
  for (const int copies : {3, 1, 2}) {
    SCOPED_TRACE(copies);
    feed(gap.repeated(copies));
    EXPECT_EQ(sent(), retransmit(81).repeated(copies));
    EXPECT_EQ(names(take()), asked(copies));
  }
  feed(gap.repeated(2));
  EXPECT_EQ(sent(), QByteArray(2, kAck)) << "taken at the fourth sighting, its copy known as applied";
  EXPECT_EQ(names(take()), (QStringList{"N6", "E80047773", "N0", "N1", "N2", "N3"}));

  // Another start: the analyser no longer has 91 and went on past 92, each message given up in turn.
  // 91 is asked for three times; then 92, which the analyser still holds.
  resumeAfter(90);
  for (int sequence = 92; sequence <= 94; ++sequence) {
    SCOPED_TRACE(sequence);
    feed(StatusBody(sequence).temperatures(1000 + sequence).message());
    EXPECT_EQ(sent(), retransmit(91));
    EXPECT_EQ(names(take()), (QStringList{"N6", "E80047768"}));
  }
  const QByteArray last = StatusBody(95).temperatures(1095).message();
  feed(last);
  EXPECT_EQ(sent(), retransmit(92)) << "91 not asked for a fourth time";
  EXPECT_EQ(names(take()), (QStringList{"N6", "E80047768"}));
  feed(StatusBody(92).temperatures(1092).message());
  EXPECT_EQ(sent(), QByteArray(1, kAck));
  const auto entries = take();
  ASSERT_EQ(names(entries), (QStringList{"N6", "E80047773", "N0", "N1", "N2", "N3"}));
  EXPECT_EQ(entries[1].errorText(), QStringLiteral(" Seq # = 91 given up, Seq # = 92 taken"));
}

// What the analyser no longer holds is given up, each number after three requests; what it still holds
// between is asked for before the message in hand is taken. Switched off and on, it numbers from 1 again:
// a number given up before the wrap gives up the numbers up to the wrap with it. The analyser is played
// here as it answers: a number asked for that it holds comes next, else the message in hand again.
TEST_F(ResumedHandlerTest, TheNumbersBetweenAreAskedForInOrderAndThoseTheAnalyserNoLongerHoldsAreGivenUp) {
  const struct {
    const char* name;
    int resumed;          // the stopped host's number; none (-1): a first message accepted instead
    int inHand;           // the message the analyser sends until it is answered
    QList<int> held;      // what it holds besides
    QList<int> requests;  // what the host asks for, in order
    QList<int> taken;     // what it takes, in order
    const char* givenUp;  // the event of what was given up and taken (empty: none)
    bool lost;            // a number after the stopped host's was given up
  } cases[] = {
      {"switched off and on after 254: the new run's 1 and 2 asked for", 254, 3, {1, 2},
       {255, 255, 255, 1, 2}, {1, 2, 3}, " Seq # = 255 to 0 given up, Seq # = 1 taken", true},
      {"switched off and on after 255: 0 given up, 1 and 2 asked for", 255, 3, {1, 2},
       {0, 0, 0, 1, 2}, {1, 2, 3}, " Seq # = 0 given up, Seq # = 1 taken", true},
      {"switched off and on after 254, the new run's first message in hand", 254, 1, {},
       {255, 255, 255}, {1}, " Seq # = 255 to 0 given up, Seq # = 1 taken", true},
      {"two numbers no longer held, the third still", 90, 94, {93},
       {91, 91, 91, 92, 92, 92, 93}, {93, 94}, " Seq # = 91 to 92 given up, Seq # = 93 taken", true},
      {"every number held across the wrap", 254, 2, {255, 0, 1}, {255, 0, 1}, {255, 0, 1, 2}, "", false},
      {"within a run this host followed", -1, 92, {}, {91, 91, 91}, {92}, " Seq # = 91 given up, Seq # = 92 taken",
       false},
      // Far from the stopped host's number, the analyser's answer alone tells the same run from a new one.
      {"the same run gone far on: every number after the stored one", 1, 150, numbers(2, 149), numbers(2, 149),
       numbers(2, 150), "", false},
      {"the same run gone far on across the wrap", 200, 100, numbers(201, 355), numbers(201, 355), numbers(201, 356),
       "", false},
      {"switched off and on, numbered from 1 again far below", 79, 1, {}, {80, 80, 80}, {1},
       " Seq # = 80 to 0 given up, Seq # = 1 taken", true},
      {"switched off and on, numbered on far ahead", 79, 150, {}, {80, 80, 80}, {150},
       " Seq # = 80 to 149 given up, Seq # = 150 taken", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.resumed >= 0) {
      resumeAfter(c.resumed);
    } else {
      ASSERT_TRUE(command->SetIPMode(Init));
      enterRun();
      feed(StatusBody(90).temperatures(900).message());
      ASSERT_EQ(sent(), QByteArray(1, kAck));
      take();
    }
    QList<int> requests, taken;
    std::vector<Published> said;
    int sending = c.inHand;
    for (int step = 0; step < 400 && !taken.contains(c.inHand); ++step) {
      feed(StatusBody(sending).temperatures(2000 + sending).message());
      const QByteArray answer = sent();
      const std::vector<Published> entries = take();
      said.insert(said.end(), entries.begin(), entries.end());
      if (answer == QByteArray(1, kAck)) {
        taken << sending;
        sending = c.inHand;
      } else {
        ASSERT_EQ(answer.size(), 2) << answer.toHex().toStdString();
        const int asked = static_cast<unsigned char>(answer.at(1));
        requests << asked;
        sending = c.held.contains(asked) ? asked : c.inHand;
      }
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(taken, c.taken);
    const QStringList saidNames = names(said);
    EXPECT_FALSE(saidNames.contains(QStringLiteral("E80047769"))) << "no message is dropped";
    QStringList givenUp;
    for (qsizetype i = 0; i < saidNames.size(); ++i)
      if (saidNames[i] == QStringLiteral("E80047773")) givenUp << said[static_cast<size_t>(i)].errorText();
    const QString expected = QString::fromLatin1(c.givenUp);
    EXPECT_EQ(givenUp, expected.isEmpty() ? QStringList() : QStringList{expected});
    EXPECT_EQ(command->ResumedMessagesLost(), c.lost);
  }
}

// The analyser reads an "R" between its lot echo and the host's confirmation as "send the lot message
// again", and the number's byte after it as a command of its own: an ask that falls inside a lot
// exchange (a gap shown by a message sent before the lot message arrived, or a quiet line's ask) waits
// until the echo is confirmed or given up, and goes out right after; outside an exchange it goes out at
// once.
TEST_F(ResumedHandlerTest, AnAskInsideALotExchangeWaitsForItsEndAndGoesOutRightAfter) {
  const struct {
    const char* name;
    bool quietLine;      // asked on a quiet line, else shown by a gap
    int wrongEchoes;     // echoes that do not match before the last one
    bool lastEchoRight;  // the last echo matches (else the exchange is given up after three re-sends)
  } cases[] = {
      {"a gap, the echo right at once", false, 0, true},
      {"a gap, the echo right after a re-send", false, 1, true},
      {"a gap, the echo never right", false, 3, false},
      {"a quiet line, the echo right at once", true, 0, true},
  };
  QString wrong = kLot;
  wrong[0] = QLatin1Char('1');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resumeAfter(40);
    records().hook = [&](int32_t id, QVariant&) {
      if (id == ReagentInfo) command->LotMessage(kLot);
      return true;
    };
    feed(carouselMessage());
    EXPECT_EQ(sent(), ("r" + kLot + "z").toLatin1());
    if (c.quietLine) {
      EXPECT_TRUE(command->AskForNextStatus());
    } else {
      feed(StatusBody(43).temperatures(1100).message());
    }
    EXPECT_EQ(sent(), QByteArray()) << "no ask while the echo is due";
    for (int w = 0; w < c.wrongEchoes; ++w) {
      feed(("z" + wrong).toLatin1() + char(26));
      EXPECT_EQ(sent(), ("Rr" + kLot + "z").toLatin1()) << "the lot message again, still no ask";
    }
    feed(("z" + (c.lastEchoRight ? kLot : wrong)).toLatin1() + char(26));
    EXPECT_EQ(sent(), (c.lastEchoRight ? QByteArray("Z") : QByteArray()) + retransmit(41));
    // Outside the exchange an ask goes out at once.
    feed(StatusBody(43).temperatures(1101).message());
    EXPECT_EQ(sent(), retransmit(41));
    take();
    records().hook = nullptr;
  }
}

// Number 1 far past the last number accepted: the analyser was switched off and on and began a new run.
// It is no jump of the same run: nothing of it is taken or answered, and the host is told the number
// accepted last, to take the analyser up as at a start. Another number that far on is a jump as before.
TEST_F(MessageHandlerTest, NumberOneFarPastTheLastNumberIsANewRunLeftForTheTakeUpAndAnyOtherFarNumberAJump) {
  acceptFirst(70);
  EXPECT_EQ(command->NumberedAfreshAfter(), std::nullopt);
  const QByteArray first = status(1).message();
  feed(first);
  EXPECT_EQ(sent(), QByteArray()) << "left unanswered";
  EXPECT_EQ(command->NumberedAfreshAfter(), std::optional<int>(70));
  take();
  for (const QByteArray& later : {first, status(2).message(), status(71).message()}) {
    feed(later);
    EXPECT_EQ(sent(), QByteArray());
    EXPECT_TRUE(take().empty()) << "nothing of the new run is published";
  }
  // A handler made for the take-up starts afresh.
  ASSERT_TRUE(command->SetIPMode(Init));
  enterRun();
  EXPECT_EQ(command->NumberedAfreshAfter(), std::nullopt);
  acceptFirst(70);
  feed(status(120).message());
  EXPECT_EQ(sent(), QByteArray()) << "a jump drops the message";
  EXPECT_EQ(command->NumberedAfreshAfter(), std::nullopt);
  EXPECT_TRUE(names(take()).contains(QStringLiteral("E80047769")));
}
