// The vl-lis-sim program as a person uses it: it names its device, says what it does with time
// stamps, refuses a command it does not know and ends cleanly on "quit" or a termination signal.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace {

TEST(LisSimTool, NamesItsDeviceAnswersCommandsAndEndsCleanly) {
  QProcess tool;
  tool.start(QStringLiteral(VL_LIS_SIM_PATH), {QStringLiteral("--time-scale"), QStringLiteral("0.1")});
  ASSERT_TRUE(tool.waitForStarted(10000));
  QString out;
  while (!out.contains(QLatin1Char('\n')) && tool.waitForReadyRead(10000)) out += QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(out.section(QLatin1Char('\n'), 0, 0).startsWith(QLatin1String("/dev/pts/"))) << out.toStdString();
  QTemporaryDir dir;
  const QString records = dir.filePath(QStringLiteral("orders.txt"));
  QFile file(records);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# one patient, one order\nP|1|PAT1||||~CQC1   A12xxxxxx1\n\nO|1|S9||TSH\n");
  file.close();
  tool.write(QStringLiteral("nak 2\nfrobnicate\norders S1 TSH FT4\ndownload-file %1\ndownload-file %1.missing\nstate\nquit\n")
                 .arg(records)
                 .toUtf8());
  ASSERT_TRUE(tool.waitForFinished(10000));
  out += QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_TRUE(out.contains(QLatin1String("fault 'nak' armed (2)"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("unknown command: frobnicate")));
  EXPECT_TRUE(out.contains(QLatin1String("order book: S1 -> TSH FT4")));
  EXPECT_TRUE(out.contains(QStringLiteral("queued 2 records from %1").arg(records))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("cannot read %1.missing").arg(records)));
  EXPECT_TRUE(out.contains(QLatin1String("state: 0 messages taken")));
  EXPECT_TRUE(out.trimmed().endsWith(QLatin1String("LIS stopped: told to quit"))) << out.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3} LIS ready on /dev/pts/")).match(out).hasMatch())
      << out.toStdString();
}

TEST(LisSimTool, ATerminationSignalEndsItWhileItWaitsForACommand) {
  QProcess tool;
  tool.start(QStringLiteral(VL_LIS_SIM_PATH), {});
  ASSERT_TRUE(tool.waitForStarted(10000));
  QString out;
  while (!out.contains(QLatin1String("LIS ready")) && tool.waitForReadyRead(10000))
    out += QString::fromUtf8(tool.readAllStandardOutput());
  tool.terminate();  // standard input stays open: the signal alone must end it
  ASSERT_TRUE(tool.waitForFinished(10000));
  out += QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_TRUE(out.trimmed().endsWith(QLatin1String("LIS stopped by a signal"))) << out.toStdString();
}

}  // namespace
