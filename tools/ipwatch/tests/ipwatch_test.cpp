/*
 * Checks `RecordPrinter` field by field and error number by error number, then runs a
 * `WatchSession` against the analyser simulator. That run goes from the link test through a
 * download and the lot message into run mode, ending at two results. The last two tests check
 * refusals that come before the line is used: a malformed lot message, and a port that cannot be
 * opened.
 */
#include "tools/ipwatch/recordprinter.h"
#include "tools/ipwatch/watchsession.h"

#include "instrument/datatype.h"
#include "tools/simulator/analysersimulator.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <vector>

using namespace ipwatch;

TEST(RecordPrinter, PrintsEachRecordByItsFieldNames) {
  instrument::typeReagentVolume volume;
  volume.nReagentLevel = -1;
  volume.nReagentLoc = 4;
  volume.nReagentRemoval = 2;
  instrument::typeScreenData screen;
  // Only the first of the eight tubes is set, and the rest print as "0/0/0".
  screen.udtLoadChain[0] = {254, 1, 2};
  screen.nWhiteIndicator = 193;
  instrument::typeTestResults result;
  result.nSampleNumber = 700;
  for (int k = 0; k < 12; ++k) result.lPMTCount[k] = k + 1;

  // Fields that are not set print as 0, and every field appears in declaration order.
  const struct {
    int32_t id;
    QVariant data;
    QString line;
  } cases[] = {
      {instrument::ReagentVolume, QVariant::fromValue(volume),
       QStringLiteral("ReagentVolume nReagentLevel=-1 nReagentLoc=4 nReagentRemoval=2")},
      {instrument::ScreenInfo, QVariant::fromValue(screen),
       QStringLiteral("ScreenInfo nSampleSeqHi=0 nControl_Byte=0 nLum_Control=0 nWhiteIndicator=193 "
                      "udtLoadChain=254/1/2,0/0/0,0/0/0,0/0/0,0/0/0,0/0/0,0/0/0,0/0/0 nKilledSampleSeq=0 "
                      "nKilledAssayNumber=0")},
      {instrument::ResultInfo, QVariant::fromValue(result),
       QStringLiteral("ResultInfo seq=17 nSampleNumber=700 nSampleSequence=0 nControl=0 nAssayNumber=0 nReagentLot=0 "
                      "nAssayLot=0 lDarkCount=0 lPreCount=0 lPMTCount=1,2,3,4,5,6,7,8,9,10,11,12")},
      {instrument::DownloadFileProgress, QVariant::fromValue<int16_t>(50), QStringLiteral("DownloadFileProgress 50")},
      // Bytes from the line are shown, never sent to the terminal as they are.
      {instrument::RawMessage, QVariant(QStringLiteral("CD\x1b[2J\\")),
       QStringLiteral("RawMessage CD\\x1b[2J\\x5c")},
  };
  for (const auto& c : cases) {
    // Only the result record is given a sequence number, 17, to show "seq=17" right after the
    // event name.
    const auto sequence = c.id == instrument::ResultInfo ? std::optional<int>(17) : std::nullopt;
    EXPECT_EQ(RecordPrinter::recordLine(c.id, c.data, sequence), c.line);
  }
}

TEST(RecordPrinter, SaysWhatEachErrorNumberMeans) {
  const struct {
    uint32_t number;
    const char* source;
    const char* meaning;
  } cases[] = {
      {0x80047761u, "MessageHandler | Parse sMessage ", "message checksum failed; a status message is asked for again"},
      {0x80047768u, "MessageHandler | Parse sMessage ", "status messages missing; the first missing one is asked for"},
      {0x80047769u, "MessageHandler | Parse sMessage ", "status numbering jumped; the message is dropped and its number taken"},
      {0x80047773u, "MessageHandler | Parse sMessage ",
       "status messages asked for three times and never sent are given up; the message after them is taken"},
      {0x8004774Bu, "MessageHandler | GetError", "analyser status byte 3 bit 3 set"},
      {0x8004776Du, "MessageHandler | Parse sMessage ", "analyser status code 61"},
      {0x8004775Eu, "MessageHandler | Get TempError", "temperatures unchanged in seven status messages in a row; not published"},
      {0x80047601u, "Message Handler | ISubscriber | ZEP Common Wrapper Error",
       "reading the line failed: the line was hung up or the device went away"},
      {5u, "Devicegate|MessageHandler::ParseSMessage", "message without its end (cut off, or its terminator lost)"},
      {6u, "Devicegate|MessageHandler::ParseCMessage", "Overflow"},
      {53u, "Devicegate|DownloadManager::DownLoadFile", "file not found: the program file to download could not be opened"},
      {0x80041234u, "Elsewhere", "unknown error number"},
  };
  for (const auto& c : cases) {
    // The number is stored as int32, so values above 0x7FFFFFFF are negative here. The line must
    // still show them as eight hex digits.
    const platform::ErrorEventData error{static_cast<int32_t>(c.number), QString::fromLatin1(c.source),
                                         QStringLiteral(" Seq # = 5")};
    EXPECT_EQ(RecordPrinter::errorLine(error),
              QStringLiteral("Error 0x%1 (%2) source=\"%3\" additional=\" Seq # = 5\"")
                  .arg(c.number, 8, 16, QLatin1Char('0'))
                  .arg(QLatin1String(c.meaning), QLatin1String(c.source)));
  }
}

TEST(WatchSession, WatchesTheSimulatedAnalyserFromLinkTestToResults) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("program.hex"));
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A program file of two lines. The simulator is later expected to have received exactly two.
  f.write(":020000040000FA\r\n:00000001FF\r\n");
  f.close();

  analysersim::SimulatorOptions simOptions;
  simOptions.cycleMs = 20;
  analysersim::AnalyserSimulator sim(simOptions);
  // Two status messages with samples 1 and 2. They are expected back as results with seq=1 and
  // seq=2, in that order.
  for (int sample = 1; sample <= 2; ++sample) {
    analysersim::StatusContent content;
    content.sampleNumber = sample;
    sim.queueStatus(content);
  }

  WatchOptions options;
  options.devicePath = sim.devicePath();
  options.programFiles = {program};
  // "A0" repeated 24 times gives the 48 upper-case hex digits the session requires.
  options.lotMessage = QStringLiteral("A0").repeated(24);
  // Waits of ten seconds let a slow machine answer, and the run still stops as soon as both
  // results are printed.
  options.timings.linkAnswerWait = options.timings.downloadReadyWait = options.timings.downloadLineWait =
      std::chrono::milliseconds(10000);
  QStringList lines;
  WatchSession session(options, [&](const QString& line) { lines.append(line); });
  // For as long as the analyser writes or the watch prints a line.
  const auto progress = [&] { return std::vector<qint64>{sim.state().statusWrites, lines.size()}; };
  roadtest::StallWatch watch(progress());
  // The run ends at two results, or when the progress watch reports a stall, so a hang ends the
  // test.
  const int code = session.run(
      [&] { return lines.filter(QStringLiteral("ResultInfo")).size() == 2 || watch.stalled(progress()); });
  EXPECT_EQ(code, WatchSession::kStopped);
  ASSERT_GE(lines.size(), 7);
  // The first seven lines come in a fixed order: link test, download with its 50 and 100 percent
  // progress, then run mode.
  EXPECT_EQ(lines.mid(0, 7), (QStringList{QStringLiteral("Testing the link on %1").arg(sim.devicePath()),
                                          QStringLiteral("Link test passed"), QStringLiteral("Downloading %1").arg(program),
                                          QStringLiteral("DownloadFileProgress 50"), QStringLiteral("DownloadFileProgress 100"),
                                          QStringLiteral("Downloaded %1").arg(program),
                                          QStringLiteral("Run mode: watching the line")}));
  EXPECT_EQ(lines.back(), QStringLiteral("Stopped"));
  // Each status message's records carry its number, as its raw message does.
  const QStringList results = lines.filter(QStringLiteral("ResultInfo "));
  ASSERT_EQ(results.size(), 2);
  EXPECT_TRUE(results[0].startsWith(QStringLiteral("ResultInfo seq=1 nSampleNumber=1 "))) << results[0].toStdString();
  EXPECT_TRUE(results[1].startsWith(QStringLiteral("ResultInfo seq=2 nSampleNumber=2 "))) << results[1].toStdString();
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^RawMessage seq=2 CD02"))).size(), 1);
  EXPECT_TRUE(lines.filter(QStringLiteral("ReagentInfo ")).front().startsWith(QStringLiteral("ReagentInfo nReagentControl=")));
  EXPECT_EQ(lines.filter(QStringLiteral("Error 0x80047764")).size(), 2) << "lot message handed in and echoed";
  // The simulator got the lot message once and both lines of the program file.
  EXPECT_EQ(sim.state().lotMessages.size(), 1);
  EXPECT_EQ(sim.state().downloadedLines.size(), 2);
}

TEST(WatchSession, RefusesALotMessageThatIsNotFortyEightHexDigitsBeforeTouchingTheLine) {
  // Lengths 46 and 50, lower-case digits, and a non-hex letter are each refused.
  for (const QString& lot : {QStringLiteral("A0").repeated(23), QStringLiteral("A0").repeated(25),
                             QStringLiteral("a0").repeated(24), QStringLiteral("G0").repeated(24)}) {
    SCOPED_TRACE(lot.toStdString());
    QStringList lines;
    WatchOptions options;
    options.devicePath = QStringLiteral("/nonexistent/tty");
    options.lotMessage = lot;
    WatchSession session(options, [&](const QString& line) { lines.append(line); });
    // `kBadOption` with a single line shows the refusal came before the port, whose failure would
    // give `kPortFailed` and two lines.
    EXPECT_EQ(session.run([] { return true; }), WatchSession::kBadOption);
    ASSERT_EQ(lines.size(), 1);
    // The given length is reported, for example 46 for 23 repetitions.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The lot message must be 48 upper-case hex digits (%1 given)")
                                        .arg(lot.size())));
  }
}

TEST(WatchSession, SaysWhyThePortCouldNotBeUsed) {
  QStringList lines;
  WatchOptions options;
  options.devicePath = QStringLiteral("/nonexistent/tty");
  WatchSession session(options, [&](const QString& line) { lines.append(line); });
  EXPECT_EQ(session.run([] { return true; }), WatchSession::kPortFailed);
  // The error event is printed with its meaning, followed by the reason the session ended.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error 0x80047600 (the serial port could not be opened) "
                                                 "source=\"CommWrapper\" additional=\"Cannot open /nonexistent/tty: ")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Cannot open the port: Cannot open /nonexistent/tty: ")));
}
