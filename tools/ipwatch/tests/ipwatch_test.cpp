#include "tools/ipwatch/recordprinter.h"
#include "tools/ipwatch/watchsession.h"

#include "instrument/datatype.h"
#include "tools/simulator/analysersimulator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace ipwatch;

TEST(RecordPrinter, PrintsEachRecordByItsFieldNames) {
  instrument::typeReagentVolume volume;
  volume.nReagentLevel = -1;
  volume.nReagentLoc = 4;
  volume.nReagentRemoval = 2;
  instrument::typeScreenData screen;
  screen.udtLoadChain[0] = {254, 1, 2};
  screen.nWhiteIndicator = 193;
  instrument::typeTestResults result;
  result.nSampleNumber = 700;
  for (int k = 0; k < 12; ++k) result.lPMTCount[k] = k + 1;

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
       QStringLiteral("ResultInfo nSampleNumber=700 nSampleSequence=0 nControl=0 nAssayNumber=0 nReagentLot=0 "
                      "nAssayLot=0 lDarkCount=0 lPreCount=0 lPMTCount=1,2,3,4,5,6,7,8,9,10,11,12")},
      {instrument::DownloadFileProgress, QVariant::fromValue<int16_t>(50), QStringLiteral("DownloadFileProgress 50")},
      // Bytes from the line are shown, never sent to the terminal as they are.
      {instrument::RawMessage, QVariant(QStringLiteral("CD\x1b[2J\\")),
       QStringLiteral("RawMessage CD\\x1b[2J\\x5c")},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordPrinter::recordLine(c.id, c.data), c.line);

  EXPECT_EQ(RecordPrinter::errorLine({static_cast<int32_t>(0x80047761u), QStringLiteral("MessageHandler | Parse sMessage "),
                                      QStringLiteral(" Seq # = 5")}),
            QStringLiteral("Error 0x80047761 source=\"MessageHandler | Parse sMessage \" additional=\" Seq # = 5\""));
}

TEST(WatchSession, WatchesTheSimulatedAnalyserFromLinkTestToResults) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("program.hex"));
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(":020000040000FA\r\n:00000001FF\r\n");
  f.close();

  analysersim::SimulatorOptions simOptions;
  simOptions.cycleMs = 20;
  analysersim::AnalyserSimulator sim(simOptions);
  for (int sample = 1; sample <= 2; ++sample) {
    analysersim::StatusContent content;
    content.sampleNumber = sample;
    sim.queueStatus(content);
  }

  WatchOptions options;
  options.devicePath = sim.devicePath();
  options.programFiles = {program};
  options.lotMessage = QStringLiteral("A0").repeated(24);
  options.timings.linkAnswerWait = options.timings.downloadReadyWait = options.timings.downloadLineWait =
      std::chrono::milliseconds(10000);
  QStringList lines;
  WatchSession session(options, [&](const QString& line) { lines.append(line); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const int code = session.run([&] {
    return lines.filter(QStringLiteral("ResultInfo")).size() == 2 || std::chrono::steady_clock::now() > deadline;
  });
  EXPECT_EQ(code, WatchSession::kStopped);
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("Link test passed"));
  EXPECT_EQ(lines[1], QStringLiteral("DownloadFileProgress 50"));
  EXPECT_EQ(lines[2], QStringLiteral("DownloadFileProgress 100"));
  EXPECT_EQ(lines[3], QStringLiteral("Downloaded %1").arg(program));
  EXPECT_EQ(lines.filter(QStringLiteral("ResultInfo nSampleNumber=")).size(), 2);
  EXPECT_TRUE(lines.filter(QStringLiteral("ResultInfo nSampleNumber=")).front().startsWith(
      QStringLiteral("ResultInfo nSampleNumber=1 ")));
  EXPECT_EQ(lines.filter(QStringLiteral("Error 0x80047764")).size(), 2) << "lot message handed in and echoed";
  EXPECT_EQ(sim.state().lotMessages.size(), 1);
  EXPECT_EQ(sim.state().downloadedLines.size(), 2);
}

TEST(WatchSession, SaysWhyThePortCouldNotBeUsed) {
  QStringList lines;
  WatchOptions options;
  options.devicePath = QStringLiteral("/nonexistent/tty");
  WatchSession session(options, [&](const QString& line) { lines.append(line); });
  EXPECT_EQ(session.run([] { return true; }), WatchSession::kPortFailed);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Cannot open the port:")));
}
