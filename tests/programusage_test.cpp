// Each program given an option it does not know, an argument it does not take or a number it cannot use
// answers with the reason and its usage and exit code 2, and has made nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Case {
  const char* program;
  QStringList arguments;
  QString named;  // what the reason must name
};

TEST(ProgramUsage, WrongUseEndsWithTheUsageAndExitCodeTwoBeforeAnythingIsMade) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString data = scratch.filePath(QStringLiteral("data"));
  const Case cases[] = {
      {VL_HOST_PROGRAM, {"--data", data, "scratch"}, "'scratch'"},
      {VL_HOST_PROGRAM, {"--data", data, "--mode", "abc"}, "--mode"},
      {VL_HOST_PROGRAM, {"--data", data, "--mode", "7"}, "--mode"},
      {VL_HOST_PROGRAM, {"--data", data, "--cycles", "abc"}, "--cycles"},
      {VL_HOST_PROGRAM, {"--data", data, "--cycles", "-2"}, "--cycles"},
      {VL_HOST_PROGRAM, {"--data", data, "--demo-run", "x"}, "--demo-run"},
      {VL_HOST_PROGRAM, {"--data", data, "--lis-drain-seconds", "soon"}, "--lis-drain-seconds"},
      {VL_HOST_PROGRAM, {"--data", data, "--dveice", "/dev/null"}, "dveice"},
      {VL_HOST_PROGRAM, {"--data", data, "--download", scratch.filePath("missing.hex")},
       "the program file " + scratch.filePath("missing.hex") + " given with --download does not exist"},
      {VL_HOST_PROGRAM, {"--data", data, "--download", scratch.path()}, "given with --download cannot be read"},
      {VL_HOST_PROGRAM, {"--data", data, "--device", "/dev/null", "--diagnostics", "FOO"}, "--diagnostics takes one of"},
      {VL_HOST_PROGRAM, {"--data", data, "--diagnostics", "TEMPS"}, "name it with --device"},
      {VL_IPWATCH_PROGRAM, {"/dev/null", "--seconds", "abc"}, "--seconds"},
      {VL_IPWATCH_PROGRAM, {}, "missing"},
      {VL_IPWATCH_PROGRAM, {"/dev/null", "junk"}, "'junk'"},
      {VL_ANALYSER_SIM_PROGRAM, {"junk"}, "'junk'"},
      {VL_ANALYSER_SIM_PROGRAM, {"--cycle-ms", "fast"}, "--cycle-ms"},
      {VL_LIS_SIM_PROGRAM, {"--baud", "9k6"}, "--baud"},
      {VL_LIS_SIM_PROGRAM, {"--time-scale", "nan"}, "--time-scale"},
      {VL_LIS_SIM_PROGRAM, {"--bad"}, "bad"},
      {VL_BACKUP_PROGRAM, {"--rnu"}, "rnu"},
      {VL_BACKUP_PROGRAM, {"--run", "extra"}, "'extra'"},
      {VL_EXPORT_PROGRAM, {"--sever"}, "sever"},
      {VL_EXPORT_PROGRAM, {"--server", "now"}, "'now'"},
      {VL_LOGVIEW_PROGRAM, {"--set-pasword"}, "set-pasword"},
      {VL_BATCHPRINT_PROGRAM, {"today"}, "'today'"},
      {VL_CREATEDB_PROGRAM, {"--main", scratch.filePath("x.db"), "--errors", scratch.filePath("x.db")}, "two databases"},
  };
  for (const Case& c : cases) {
    const QString line = QStringLiteral("%1 %2").arg(QDir(c.program).dirName(), c.arguments.join(QLatin1Char(' ')));
    SCOPED_TRACE(line.toStdString());
    QProcess process;
    process.setWorkingDirectory(scratch.path());
    process.start(QString::fromLatin1(c.program), c.arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(errors.contains(c.named)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Usage:"))) << errors.toStdString();
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "left behind by " << line.toStdString();
  }
}

}  // namespace
