// Each program given an option it does not know, an argument it does not take or a number it cannot use
// answers with the reason and its usage and exit code 2, and has made nothing.
#include "tests/documentation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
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
      {VL_BACKUP_PROGRAM, {"--run", "--server"}, "give one of them"},
      {VL_BACKUP_PROGRAM, {"--purge-held"}, "give it with --run"},
      {VL_EXPORT_PROGRAM, {"--sever"}, "sever"},
      {VL_EXPORT_PROGRAM, {"--server", "now"}, "'now'"},
      {VL_LOGVIEW_PROGRAM, {"--set-pasword"}, "set-pasword"},
      {VL_BATCHPRINT_PROGRAM, {"today"}, "'today'"},
      {VL_CREATEDB_PROGRAM, {"--main", scratch.filePath("x.db"), "--errors", scratch.filePath("x.db")}, "two databases"},
      {VL_MAINDB_PROGRAM, {}, "give one of --lis, --summary and --check-doses"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--summary"}, "give one of --lis, --summary and --check-doses"},
      {VL_MAINDB_PROGRAM, {"--summary", "--check-doses"}, "give one of --lis, --summary and --check-doses"},
      {VL_MAINDB_PROGRAM, {"--check-doses", "--check-doses"}, "--check-doses is given more than once"},
      {VL_MAINDB_PROGRAM, {"--lis", "maybe"}, "--lis takes on or off, not 'maybe'"},
      {VL_MAINDB_PROGRAM, {"--lis", "on"}, "--lis on needs --port N"},
      {VL_MAINDB_PROGRAM, {"--lis", "off", "--port", "1"}, "--port belongs to --lis on"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--port", "100"}, "--port"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--port", "1", "--baud", "9601"}, "--baud takes"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--port", "1", "--line", "N91"}, "--line takes"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--port", "1", "--send", "patients,"}, "--send takes"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--port", "2", "--port", "3"}, "--port is given more than once"},
      {VL_MAINDB_PROGRAM, {"--summary", "--summary"}, "--summary is given more than once"},
      {VL_MAINDB_PROGRAM, {"--summary", "--after-result", "-1"}, "--after-result"},
      {VL_MAINDB_PROGRAM, {"--lis", "off", "--after-result", "1"}, "--after-result belongs to --summary and --check-doses"},
      {VL_MAINDB_PROGRAM, {"--check-doses", "--port", "1"}, "--port belongs to --lis on"},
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
    // The usage names the program.
    EXPECT_FALSE(errors.contains(QStringLiteral("<executable_name>"))) << errors.toStdString();
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "left behind by " << line.toStdString();
  }
}

// Every program and script given one of its options twice, with two values or with the same one again:
// refused, naming the option, with the usage and exit code 2, before anything is made. Only an option
// that is there to be repeated (the host's --download, a program file each) is taken more than once.
TEST(ProgramUsage, AnOptionGivenTwiceIsRefusedNamingItBeforeAnythingIsMade) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString data = scratch.filePath(QStringLiteral("data"));
  const QString scripts = QStringLiteral(VL_SCRIPTS_FOLDER);
  const struct {
    QString program;  // a script is run with bash
    QStringList arguments;
    QString named;
  } cases[] = {
      {VL_HOST_PROGRAM, {"--data", data, "--cycles", "5", "--cycles", "7"}, "--cycles is given more than once"},
      {VL_HOST_PROGRAM, {"--data", data, "--data", data}, "--data is given more than once"},
      {VL_HOST_PROGRAM, {"--data", data, "--check-only", "--check-only"}, "--check-only is given more than once"},
      {VL_IPWATCH_PROGRAM, {"/dev/null", "--seconds", "1", "--seconds=2"}, "--seconds is given more than once"},
      {VL_ANALYSER_SIM_PROGRAM, {"--cycle-ms", "5", "--cycle-ms", "7"}, "--cycle-ms is given more than once"},
      {VL_LIS_SIM_PROGRAM, {"--baud", "9600", "--baud", "9600"}, "--baud is given more than once"},
      {VL_BACKUP_PROGRAM, {"--run", "--run"}, "--run is given more than once"},
      {VL_EXPORT_PROGRAM, {"--server", "--server"}, "--server is given more than once"},
      {VL_LOGVIEW_PROGRAM, {"--set-password", "--set-password"}, "--set-password is given more than once"},
      {VL_LAYOUTEDITOR_PROGRAM, {"--server", "--server"}, "--server is given more than once"},
      {VL_CREATEDB_PROGRAM, {"--main", scratch.filePath("a.db"), "--main", scratch.filePath("b.db")},
       "--main is given more than once"},
      {VL_MAINDB_PROGRAM, {"--lis", "on", "--port", "2", "--port", "3"}, "--port is given more than once"},
      {VL_MAINDB_PROGRAM, {"--summary", "--summary"}, "--summary is given more than once"},
      {scripts + "/switch-lis.sh", {"on", "--port", "2", "--port", "3"}, "--port is given more than once"},
      {scripts + "/restore-backup.sh", {"--from", "2024", "--from", "2025"}, "--from is given more than once"},
      {scripts + "/restore-backup.sh", {"--from=2024", "--list", "--from", "2025"}, "--from is given more than once"},
      {scripts + "/restore-backup.sh", {"--finish", "--finish"}, "--finish is given more than once"},
      {scripts + "/run-main.sh", {"--cycles", "5", "--cycles=7"}, "--cycles is given more than once"},
      {scripts + "/install-deps.sh", {"--help", "--help"}, "--help is given more than once"},
      {scripts + "/install-deps.sh", {"--bogus", "--bogus"}, "unknown argument '--bogus'"},
      {scripts + "/run-main.sh", {"--download", "a.hex", "--user", "x", "--download", "b.hex", "--user", "y"},
       "--user is given more than once"},
  };
  for (const auto& c : cases) {
    const QString line = QStringLiteral("%1 %2").arg(QDir(c.program).dirName(), c.arguments.join(QLatin1Char(' ')));
    SCOPED_TRACE(line.toStdString());
    const bool script = c.program.endsWith(QLatin1String(".sh"));
    QProcess process;
    process.setWorkingDirectory(scratch.path());
    // The main job's data folder, were it to make one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VL_DATA_DIR"), data);
    process.setProcessEnvironment(environment);
    if (script)
      process.start(QStringLiteral("bash"), QStringList{c.program} + c.arguments);
    else
      process.start(c.program, c.arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2) << errors.toStdString();
    EXPECT_TRUE(errors.contains(c.named)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(script ? QStringLiteral("usage:") : QStringLiteral("Usage:"))) << errors.toStdString();
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "left behind by " << line.toStdString();
  }
}

// The command line is read before the settings store: with a store that is not there, is a folder, or
// cannot be read, a wrong or repeated option still ends with the usage and exit code 2, and --help with the
// usage and 0, before anything is touched. The installation script takes no options the same way.
TEST(ProgramUsage, TheCommandLineIsReadBeforeTheSettingsStore) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString work = scratch.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(work));
  const QString folderStore = scratch.filePath(QStringLiteral("a folder.ini"));
  ASSERT_TRUE(QDir().mkpath(folderStore));
  const QString garbledStore = scratch.filePath(QStringLiteral("garbled.ini"));
  {
    QFile garbled(garbledStore);
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    garbled.write("[PATHS\n\xff\xfe=\n");
  }
  const struct {
    const char* what;
    QString store;
  } stores[] = {{"a store that is not there", scratch.filePath(QStringLiteral("missing.ini"))},
                {"a store that is a folder", folderStore},
                {"a store that cannot be read", garbledStore}};
  const QString db = scratch.filePath(QStringLiteral("work/x.db"));
  const struct {
    const char* program;
    QStringList arguments;
    int exitCode;
    QString said;  // on standard error for 2, on standard output for 0
  } cases[] = {
      {VL_CREATEDB_PROGRAM, {"--main", db, "--bogus"}, 2, "bogus"},
      {VL_CREATEDB_PROGRAM, {"--main", db, "--main", db}, 2, "--main is given more than once"},
      {VL_CREATEDB_PROGRAM, {"--help"}, 0, "Usage:"},
      {VL_IPWATCH_PROGRAM, {"/dev/null", "--bogus"}, 2, "bogus"},
      {VL_IPWATCH_PROGRAM, {"/dev/null", "--seconds", "1", "--seconds", "2"}, 2, "--seconds is given more than once"},
      {VL_IPWATCH_PROGRAM, {"--help"}, 0, "Usage:"},
  };
  for (const auto& store : stores) {
    // Unreadable for this account, where it can be made so (root reads it all the same).
    if (store.store == garbledStore) QFile::setPermissions(garbledStore, QFileDevice::Permissions());
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1 %2, %3")
                       .arg(QDir(c.program).dirName(), c.arguments.join(QLatin1Char(' ')), QLatin1String(store.what))
                       .toStdString());
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), store.store);
      QProcess process;
      process.setProcessEnvironment(environment);
      process.setWorkingDirectory(work);
      process.start(QString::fromLatin1(c.program), c.arguments);
      ASSERT_TRUE(process.waitForFinished(30000));
      const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
      const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), c.exitCode) << errors.toStdString();
      EXPECT_TRUE((c.exitCode == 0 ? output : errors).contains(c.said)) << (output + errors).toStdString();
      EXPECT_TRUE((c.exitCode == 0 ? output : errors).contains(QStringLiteral("Usage:"))) << (output + errors).toStdString();
      EXPECT_EQ(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
  }
  QProcess script;
  script.start(QStringLiteral("bash"), {QStringLiteral(VL_SCRIPTS_FOLDER) + QStringLiteral("/install-deps.sh"), QStringLiteral("--help")});
  ASSERT_TRUE(script.waitForFinished(30000));
  EXPECT_EQ(script.exitCode(), 0);
  EXPECT_TRUE(QString::fromLocal8Bit(script.readAllStandardOutput()).startsWith(QStringLiteral("usage: scripts/install-deps.sh")));
}

}  // namespace

// A device that cannot be opened: vl-ipwatch ends with the exit code the documentation gives for it, its reason on
// standard error (the error events the line published stay on standard output with the rest).
TEST(ProgramUsage, TheLineWatcherSaysWhyAPortCannotBeOpenedOnStandardErrorWithTheReadmesExitCode) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString device = scratch.filePath(QStringLiteral("no such device"));
  QProcess process;
  process.start(QStringLiteral(VL_IPWATCH_PROGRAM), {device, QStringLiteral("--seconds"), QStringLiteral("1")});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 2);
  const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
  EXPECT_TRUE(errors.contains(QStringLiteral("vl-ipwatch: Cannot open the port")) && errors.contains(device))
      << errors.toStdString();
  EXPECT_TRUE(roadtest::documentationText(QStringLiteral(VL_README)).contains(QStringLiteral("2 when the port cannot be opened or used")));
}

namespace {

// Each program's usage names the settings file it reads: the default under XDG_CONFIG_HOME when that is
// set, and the file VARENLUX1000_SETTINGS names when that is.
TEST(ProgramUsage, TheUsageNamesTheSettingsFileTheProgramReallyReads) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString configHome = scratch.filePath(QStringLiteral("config"));
  const QString defaultFile = configHome + QStringLiteral("/VARENLUX1000/VARENLUX1000.ini");
  const QString named = scratch.filePath(QStringLiteral("data/VARENLUX1000.ini"));
  const struct {
    const char* name;
    QString settingsVariable;  // empty: not set
    QString inUse;
  } cases[] = {{"the default under XDG_CONFIG_HOME", QString(), defaultFile}, {"a file named", named, named}};
  for (const char* program : {VL_BACKUP_PROGRAM, VL_EXPORT_PROGRAM, VL_LOGVIEW_PROGRAM, VL_BATCHPRINT_PROGRAM,
                              VL_LAYOUTEDITOR_PROGRAM, VL_QCGRAPH_PROGRAM}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1, %2").arg(QDir(program).dirName(), QLatin1String(c.name)).toStdString());
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
      environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
      if (!c.settingsVariable.isEmpty()) environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), c.settingsVariable);
      QProcess process;
      process.setProcessEnvironment(environment);
      process.setWorkingDirectory(scratch.path());
      process.start(QString::fromLatin1(program), {QStringLiteral("--help")});
      ASSERT_TRUE(process.waitForFinished(30000));
      EXPECT_EQ(process.exitCode(), 0);
      const QString usage = QString::fromLocal8Bit(process.readAllStandardOutput());
      EXPECT_TRUE(usage.contains(QStringLiteral("else %1 ").arg(defaultFile))) << usage.toStdString();
      EXPECT_TRUE(usage.contains(QStringLiteral("now %1.").arg(c.inUse))) << usage.toStdString();
      EXPECT_FALSE(usage.contains(QStringLiteral("~/.config/VARENLUX1000"))) << usage.toStdString();
    }
  }
}

}  // namespace
