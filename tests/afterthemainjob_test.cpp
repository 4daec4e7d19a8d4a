// The tools a person runs after the main job, started the way the README says: the host prepares the
// data folder as the main job has it do, and the backup program, told where the folder's settings are,
// makes its copies in the folder's backup folder without anything set by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Ran {
  int exitCode = -1;
  QString output;
};

Ran runProgram(const char* program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromLatin1(program), arguments);
  Ran ran;
  if (!process.waitForFinished(5 * 60 * 1000)) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    ran.exitCode = process.exitCode();
  }
  ran.output = QString::fromLocal8Bit(process.readAll());
  return ran;
}

TEST(AfterTheMainJob, TheBackupProgramFindsTheDataFoldersSettingsAndCopiesIntoItsBackupFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath(QStringLiteral("data"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
  environment.remove(QStringLiteral("VL_DATA_LOCK_FD"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The backup program's one-copy lock lives in the temporary folder: this test's own.
  environment.insert(QStringLiteral("TMPDIR"), dir.path());
  const Ran host = runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), data}, environment);
  ASSERT_EQ(host.exitCode, 0) << host.output.toStdString();
  EXPECT_TRUE(host.output.contains(QStringLiteral("backups go to %1/backups").arg(data))) << host.output.toStdString();

  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), QDir(data).filePath(QStringLiteral("VARENLUX1000.ini")));
  const Ran backup = runProgram(VL_BACKUP_PROGRAM, {QStringLiteral("--run")}, environment);
  EXPECT_EQ(backup.exitCode, 0) << backup.output.toStdString();
  EXPECT_TRUE(backup.output.contains(QStringLiteral("Backup complete."))) << backup.output.toStdString();
  const QStringList copies = QDir(QDir(data).filePath(QStringLiteral("backups"))).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(copies.size(), 3) << copies.join(QLatin1Char(' ')).toStdString();
  for (const char* database : {"VARENLUX1000", "VARENLUX1000Errors", "VARENLUX1000Languages"}) {
    SCOPED_TRACE(database);
    EXPECT_EQ(copies.filter(QRegularExpression(QStringLiteral("^%1[^A-Za-z]").arg(QLatin1String(database)))).size(), 1)
        << copies.join(QLatin1Char(' ')).toStdString();
  }
}

}  // namespace
