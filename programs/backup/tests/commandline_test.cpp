// `vl-backup --run`: the lines a person or a timer unit reads, the exit codes, and one copy at a time.
#include "programs/backup/backup.h"
#include "programs/backup/backupcommandline.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/core/testing/defaultsignals.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>
#include <utility>

using namespace safekeep;
using safekeep::testing::BackupFixture;

namespace {

class CommandLine : public ::testing::Test, public BackupFixture {
 protected:
  void SetUp() override { platform::Clock::setFixed(platform::OleDate::fromParts(2025, 10, 20, 14, 5, 9)); }

  // The program keeps its one-copy lock in the temporary folder: pointed at the fixture's own folder,
  // it meets neither a real copy nor a run of this test at the same time.
  void prepare(QProcess& process) const {
    process.setProgram(QStringLiteral(VL_BACKUP_PROGRAM));
    process.setArguments({QStringLiteral("--run")});
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The signals a test sends reach it however this test program was started (nohup, a background job).
    platform::testing::startsWithDefaultSignals(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    process.setProcessEnvironment(environment);
  }
  // Runs `vl-backup --run` to its end; answers its exit code (-1 when it did not end) and its output.
  std::pair<int, QString> runProgram() const {
    QProcess process;
    prepare(process);
    process.start();
    if (!process.waitForFinished(120000)) return {-1, process.errorString()};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
  }
  QString lockPath() const { return folder.filePath(QStringLiteral("vl-backup-%1.lock").arg(::getuid())); }
};

}  // namespace

TEST_F(CommandLine, ARunPrintsEachStageAndFileWithTimeStampsAndEndsWithZero) {
  QString text;
  QTextStream out(&text);
  Backup backup;
  EXPECT_EQ(BackupCommandLine(out).run(backup), 0);
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QRegularExpression stamped(QStringLiteral("^2025-10-20 14:05:09  .+"));
  for (const QString& line : lines) EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral("Backup started.")));
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Backup complete.")));
  for (const char* expected : {"copying " , "main20251020140509.bak", "100% of ", "Database files copied.",
                               "Database clean-up complete.", "compacting ", "Database compacting complete."})
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected;
}

TEST_F(CommandLine, AFailedRunPrintsTheErrorAndEndsWithOne) {
  setSetting("MAX_DAYS_RAWDATA", QStringLiteral("-1"));
  QString text;
  QTextStream out(&text);
  Backup backup;
  EXPECT_EQ(BackupCommandLine(out).run(backup), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("error -2147189418: A retention setting is out of range (days 1 to 999): "
                                           "MAX_DAYS_RAWDATA = -1 [")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Backup started.")));
}

TEST_F(CommandLine, TheProgramRunsABackupAndRefusesASecondCopyWhileOneRuns) {
  const auto [code, output] = runProgram();
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("Backup complete."))) << output.toStdString();
  EXPECT_EQ(backupCopies().size(), 3);  // the three databases: this fixture has no LIS log

  // The lock a running copy holds; the finished run left it free.
  QLockFile running(lockPath());
  ASSERT_TRUE(running.tryLock(0));
  QProcess second;
  prepare(second);
  second.start();
  ASSERT_TRUE(second.waitForFinished(120000));
  EXPECT_EQ(second.exitCode(), 3);
  EXPECT_TRUE(QString::fromUtf8(second.readAll()).contains(QStringLiteral("another copy")));
}

// A run without a backup folder setting does not start: it names the key and ends with exit code 4
// (the window opens without it).
TEST_F(CommandLine, TheProgramWithoutABackupFolderNamesTheKeyAndEndsWithFour) {
  platform::SettingsStore::remove(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"));
  const auto [code, output] = runProgram();
  EXPECT_EQ(code, 4) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("PATH_TO_BACKUPS"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("Backup started."))) << output.toStdString();
}

// Two runs on one settings file, each with a temporary folder of its own (two accounts, or a timed
// job): the one-copy lock does not meet, but the backup folder lets one run work in it at a time, so
// the second never takes the first's partial copy for a leftover.
TEST_F(CommandLine, ASecondRunWithAnotherTemporaryFolderLeavesTheFolderOfARunningOneAlone) {
  QProcess first;
  prepare(first);
  first.start();
  ASSERT_TRUE(first.waitForStarted(120000)) << first.errorString().toStdString();
  // Held once it has said how much it copies: from before that line on, it works in the backup folder.
  QString said;
  QElapsedTimer waited;
  waited.start();
  while (!said.contains(QStringLiteral(" free in ")) && first.state() == QProcess::Running && waited.elapsed() < 120000)
    if (first.waitForReadyRead(1000)) said += QString::fromUtf8(first.readAll());
  ASSERT_TRUE(said.contains(QStringLiteral(" free in "))) << said.toStdString();
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
  // A partial copy as a run writes it while it holds the folder.
  const QString part = QDir(backupFolder()).filePath(QStringLiteral("main20000101000000.bak.part"));
  {
    QFile partial(part);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    ASSERT_EQ(partial.write("half a copy"), 11);
  }
  QTemporaryDir otherTemporary;
  QProcess second;
  prepare(second);
  QProcessEnvironment environment = second.processEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), otherTemporary.path());
  second.setProcessEnvironment(environment);
  second.start();
  const bool secondEnded = second.waitForFinished(120000);
  const QString secondSaid = QString::fromUtf8(second.readAll());
  // Looked at while the first is still held: once it goes on, it clears the folder's leftovers itself.
  const bool partKept = QFileInfo::exists(part);
  ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
  ASSERT_TRUE(secondEnded) << secondSaid.toStdString();
  EXPECT_EQ(second.exitCode(), 1) << secondSaid.toStdString();
  // The holder named as the system tells it: the first run's process and command.
  EXPECT_TRUE(secondSaid.contains(QStringLiteral("The backup folder %1 is held by process %2 of the account ")
                                      .arg(backupFolder())
                                      .arg(first.processId())))
      << secondSaid.toStdString();
  EXPECT_TRUE(secondSaid.contains(QStringLiteral("vl-backup --run)"))) << secondSaid.toStdString();
  EXPECT_TRUE(partKept) << "the second run removed a partial copy of the first";

  ASSERT_TRUE(first.waitForFinished(120000));
  said += QString::fromUtf8(first.readAll());
  EXPECT_EQ(first.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Backup complete."))) << said.toStdString();
  // The first run has let the folder go: the next run takes it, and a partial copy a run that did not
  // end left there is a leftover, which it removes.
  {
    QFile partial(part);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    ASSERT_EQ(partial.write("half a copy"), 11);
  }
  second.start();
  ASSERT_TRUE(second.waitForFinished(120000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  EXPECT_FALSE(QFileInfo::exists(part));
}

// --run and --server are two ways of running the program: given together they are wrong use, and
// nothing is run or served.
TEST_F(CommandLine, RunAndServerTogetherAreRefusedWithTheUsage) {
  QProcess process;
  prepare(process);
  process.setArguments({QStringLiteral("--run"), QStringLiteral("--server")});
  process.start();
  ASSERT_TRUE(process.waitForFinished(120000));
  const QString said = QString::fromUtf8(process.readAll());
  EXPECT_EQ(process.exitCode(), 2) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("give one of them"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("--server"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("Backup started."))) << said.toStdString();
  EXPECT_TRUE(backupFiles().isEmpty()) << backupFiles().join(' ').toStdString();
}

// A signal while the run compacts the main database. SIGTERM: the run ends as the signal ends it, and the
// compacted image it was writing beside the database (under a name that says it is unfinished) goes with
// it, its journal too. A hang-up of a run started with SIGHUP ignored (`nohup vl-backup --run`): it stays
// ignored, and the run goes on to its end. Either way the database stays whole and nothing unfinished is
// left beside it.
TEST_F(CommandLine, ASignalDuringCompactionEndsTheRunCleanlyOrIsIgnoredAsAtItsStart) {
  {
    const auto connection = platform::db::Connection::open(mainPath());
    // Enough kept to make the compaction take a while, and one page in ten freed, so that it is made.
    connection->executeScript(QStringLiteral(
        "CREATE TABLE Filler (Id INTEGER PRIMARY KEY, Data BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15000) "
        "INSERT INTO Filler (Data) SELECT randomblob(4000) FROM n;"
        "PRAGMA wal_checkpoint(TRUNCATE);"));
  }
  const struct {
    const char* name;
    int signal;
    bool ignoredAtStart;
    bool runsToItsEnd;
  } cases[] = {
      {"SIGTERM", SIGTERM, false, false},
      {"a hang-up under nohup", SIGHUP, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One page in ten freed (a run the signal ended left them so), so that the run compacts.
    platform::db::Connection::open(mainPath())->executeScript(QStringLiteral(
        "DELETE FROM Filler WHERE Id % 10 = 0; PRAGMA wal_checkpoint(TRUNCATE);"));
    const QString image = mainPath() + QStringLiteral(".compacting.part");
    QProcess process;
    prepare(process);
    if (c.ignoredAtStart)
      process.setChildProcessModifier([signal = c.signal] {
        platform::testing::defaultSignalDispositions();
        ::signal(signal, SIG_IGN);
      });
    process.start();
    ASSERT_TRUE(process.waitForStarted(60000));
    QString output;
    const QDeadlineTimer ceiling(240000);
    while (!QFileInfo::exists(image) && process.state() != QProcess::NotRunning && !ceiling.hasExpired()) {
      process.waitForReadyRead(1);
      output += QString::fromUtf8(process.readAll());
    }
    const bool seen = QFileInfo::exists(image);
    if (seen) {
      ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
    }
    const bool ended = process.waitForFinished(240000);
    output += QString::fromUtf8(process.readAll());
    if (!ended) process.kill();
    ASSERT_TRUE(seen) << "the compaction's image was never seen\n" << output.toStdString();
    ASSERT_TRUE(ended) << output.toStdString();
    if (c.runsToItsEnd) {
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
      EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
      EXPECT_TRUE(output.contains(QStringLiteral("Backup complete."))) << output.toStdString();
    } else {
      EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "the run went on to its end\n" << output.toStdString();
    }
    const QStringList beside = QDir(QFileInfo(mainPath()).path()).entryList({QFileInfo(mainPath()).fileName() + QStringLiteral(".*")});
    EXPECT_EQ(beside, QStringList()) << output.toStdString();
    EXPECT_EQ(platform::db::Connection::open(mainPath())->scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    const QStringList parts = QDir(backupFolder()).entryList({QStringLiteral("*.part")}, QDir::Files);
    EXPECT_TRUE(parts.isEmpty()) << parts.join(' ').toStdString();
  }
}

namespace {

// Raw data rows a month old, made before a backup run recorded a moment ago (at the real clock, as the
// program reads it): the next run purges them.
void oldRowsBeforeARun(BackupFixture& fixture, int rows) {
  const QDateTime local = QDateTime::currentDateTime();
  const double now = platform::OleDate::fromDateTime(QDateTime(local.date(), local.time(), Qt::UTC));
  platform::Clock::setFixed(now);
  fixture.db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "INSERT INTO RawData (Data, TimeCreated) SELECT 'old', ? FROM n"),
                     {rows, now - 30});
  fixture.previousCleanUp();
}

int rawRows(const BackupFixture& fixture) {
  return platform::db::Connection::open(fixture.mainPath())->scalar(QStringLiteral("SELECT COUNT(*) FROM RawData")).toInt();
}

}  // namespace

// A long purge says how far it is; SIGTERM, SIGINT or SIGHUP then stops it before its next batch: the run
// says how many rows it purged and that the rest goes at the next run, and ends with 0 as a finished run
// does; the next run purges the rest.
TEST_F(CommandLine, ASignalDuringThePurgeStopsItSaysHowFarAndEndsWithZero) {
  constexpr int kRows = 400000;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    platform::db::Connection::open(mainPath())->Execute(QStringLiteral("DELETE FROM RawData"));
    oldRowsBeforeARun(*this, kRows);
    QProcess process;
    prepare(process);
    process.start();
    ASSERT_TRUE(process.waitForStarted(60000));
    QString output;
    const QRegularExpression progress(QStringLiteral("purging RawData: [0-9]+ of %1 rows purged").arg(kRows));
    const QDeadlineTimer ceiling(240000);
    while (!progress.match(output).hasMatch() && process.state() != QProcess::NotRunning && !ceiling.hasExpired()) {
      process.waitForReadyRead(1);
      output += QString::fromUtf8(process.readAll());
    }
    const bool seen = progress.match(output).hasMatch();
    if (seen) {
      ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    }
    const bool ended = process.waitForFinished(240000);
    output += QString::fromUtf8(process.readAll());
    if (!ended) process.kill();
    ASSERT_TRUE(seen) << "no progress line of the purge\n" << output.toStdString();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    const int left = rawRows(*this);
    const QRegularExpression said(QStringLiteral("ended by SIG[A-Z]+ during the purge after ([0-9]+) rows purged: the rest goes at the next run"));
    const QRegularExpressionMatch saying = said.match(output);
    ASSERT_TRUE(saying.hasMatch()) << output.toStdString();
    EXPECT_EQ(saying.captured(1).toInt(), kRows - left) << output.toStdString();
    EXPECT_GT(left, 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Backup complete."))) << output.toStdString();
    // The next run goes on from there.
    const auto [code, next] = runProgram();
    EXPECT_EQ(code, 0) << next.toStdString();
    EXPECT_EQ(rawRows(*this), 0) << next.toStdString();
  }
}

// A purge of old rows and of the rows they leave without their parent says each table's count as that
// table's purge ends: before the next table's lines and before the run's counts of the purge, not all
// at the end.
TEST_F(CommandLine, EachTablePurgedSaysItsCountAsItsPurgeEnds) {
  constexpr int kRaw = 3000;
  constexpr int kOrphans = 2000;
  oldRowsBeforeARun(*this, kRaw);
  // Finished samples whose results went, each with its patient's link row.
  db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO Samples (Sam_Status, Sam_AccessionNum) SELECT 20, 'GONE' || i FROM n"),
             {kOrphans});
  db.execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID) SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum LIKE 'GONE%'"));
  const int samples = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status >= 20 AND Sam_ID NOT IN "
                                               "(SELECT Res_SamplesID FROM Results)")).toInt();
  const int links = db.scalar(QStringLiteral("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID NOT IN "
                                             "(SELECT Sam_ID FROM Samples WHERE Sam_Status < 20 OR Sam_ID IN (SELECT Res_SamplesID FROM Results))")).toInt();
  ASSERT_GE(samples, kOrphans);
  ASSERT_GE(links, kOrphans);
  const auto [code, output] = runProgram();
  ASSERT_EQ(code, 0) << output.toStdString();
  const QStringList lines = output.split(QLatin1Char('\n'));
  const auto lineOf = [&](const QString& text) {
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].contains(text)) return i;
    return qsizetype(-1);
  };
  const qsizetype counts = lineOf(QStringLiteral("rows left without their parent"));
  ASSERT_GE(counts, 0) << output.toStdString();
  qsizetype before = -1;
  for (const auto& [table, rows] : {std::pair{"RawData", kRaw}, std::pair{"Samples", samples}, std::pair{"PatientSamples", links}}) {
    SCOPED_TRACE(table);
    const qsizetype done = lineOf(QStringLiteral("purged %1: %2 rows").arg(QLatin1String(table)).arg(rows));
    ASSERT_GE(done, 0) << output.toStdString();
    // In the order the tables go, each after its own progress and before the run's counts.
    EXPECT_GT(done, before) << output.toStdString();
    EXPECT_LT(done, counts) << output.toStdString();
    for (qsizetype i = done + 1; i < lines.size(); ++i)
      EXPECT_FALSE(lines[i].contains(QStringLiteral("purging %1:").arg(QLatin1String(table)))) << output.toStdString();
    before = done;
  }
}

// A host holding the main database's write lock past the run's wait (its commits slow on a slow disk):
// the purge stops, the run says the host held it and that the rest goes at the next run, makes its
// copies and ends with 0; the next run purges what was left.
TEST_F(CommandLine, AHostHoldingTheWriteLockStopsThePurgeAndTheRunEndsWithZero) {
  oldRowsBeforeARun(*this, 1000);
  {
    const auto host = platform::db::Connection::open(mainPath());
    ASSERT_EQ(sqlite3_exec(host->handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto [code, output] = runProgram();
    EXPECT_EQ(code, 0) << output.toStdString();
    // Who held the lock and for how long, said once; the program that held it is not named for it.
    EXPECT_TRUE(output.contains(QStringLiteral("the purge stopped after 0 rows at %1: another program held its write lock for "
                                               "more than the ")
                                    .arg(mainPath())))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("a running host"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("the rest goes at the next run"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Backup complete."))) << output.toStdString();
    EXPECT_EQ(backupCopies().size(), 3);
    sqlite3_exec(host->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(rawRows(*this), 1000);
  const auto [code, output] = runProgram();
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_EQ(rawRows(*this), 0) << output.toStdString();
}
