// A backup run that purges on a slow disk while a host starts on the same data folder. The disk of the
// backup run is made slow for the main database's log and the data folder (tests/slowflushes.c, which
// also notes when the run takes and lets go of the database's write lock): the purge's first
// transaction holds the lock for one flush at the most, and a host started while it holds it starts
// when that flush is shorter than the host's wait for the lock, or stops with a line that names the
// backup run and says what to do when it is longer.
#include "platform/db/connection.h"
#include "tests/prepareddatafolder.h"
#include "tests/scratchenvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Finished samples without a result: the rows a first run's purge takes.
constexpr int kOrphanSamples = 2000;
// The ceiling of a wait for one thing a program does, far beyond what it takes on a loaded machine.
constexpr int kCeilingMs = 600000;

struct SlowPurge {
  const char* name;
  const char* slowFiles;  // the files whose flushes are slow (their names' endings, ':' between them)
  int flushMs;            // how long each of those flushes takes
  bool hostStarts;        // the flush is shorter than the host's wait for the write lock
};

class SlowDiskPurgeRoad : public ::testing::TestWithParam<SlowPurge> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    environment = scratchEnvironment(scratch.path());
    folder = scratch.filePath(QStringLiteral("data"));
    ASSERT_NO_FATAL_FAILURE(prepareDataFolder(environment, folder, kCeilingMs));
    const auto main = platform::db::Connection::open(mainDatabase());
    main->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO Samples (Sam_Status, Sam_AccessionNum) SELECT 20, 'GONE' || i FROM n"),
                  {kOrphanSamples});
  }

  QString mainDatabase() const { return folder + QStringLiteral("/VARENLUX1000.db"); }
  QString notesPath() const { return scratch.filePath(QStringLiteral("backup-flushes")); }
  QStringList notes() const {
    QFile file(notesPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  int orphansLeft() {
    const auto main = platform::db::Connection::open(mainDatabase());
    return main->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum LIKE 'GONE%'")).toInt();
  }

  // The notes of the backup run's first hold of the main database's write lock that waited on a flush
  // (the purge's first transaction: the holds before it write nothing), from its taking to its letting
  // go (to the last note when it holds it still).
  QStringList firstHoldWithAFlush() const {
    const QString taken = QStringLiteral("write lock taken ") + mainDatabase() + QStringLiteral("-shm");
    const QString letGo = QStringLiteral("write lock let go ") + mainDatabase() + QStringLiteral("-shm");
    QStringList hold;
    for (const QString& note : notes()) {
      if (note == taken) hold = QStringList{note};
      else if (!hold.isEmpty()) hold << note;
      if (note == letGo && flushesIn(hold) > 0) return hold;
      if (note == letGo) hold.clear();
    }
    return hold;
  }
  QString said(const QString& name) const {
    QFile file(scratch.filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
  }
  static int flushesIn(const QStringList& hold) { return int(hold.filter(QRegularExpression(QStringLiteral("^begun "))).size()); }

  QTemporaryDir scratch;
  QProcessEnvironment environment;
  QString folder;
};

TEST_P(SlowDiskPurgeRoad, ThePurgesFirstTransactionHoldsTheLockForOneFlushAndAHostStartingThenStartsOrNamesTheRun) {
  const SlowPurge c = GetParam();
  const QString slow = scratch.filePath(QStringLiteral("slow-disk"));
  ASSERT_TRUE(QFile(slow).open(QIODevice::WriteOnly));
  QProcessEnvironment slowDisk = environment;
  slowDisk.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VL_SLOW_FLUSHES));
  // A sanitized program has its runtime first: the preloaded library is no instrumented code of its own.
  slowDisk.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_OF"), QString::fromLatin1(c.slowFiles));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_ANY_THREAD"), QStringLiteral("1"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_MS"), QString::number(c.flushMs));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSHES"), QStringLiteral("100000"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_WHILE"), slow);
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_NOTES"), notesPath());
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_NOTE_WRITE_LOCK"), QStringLiteral("1"));
  QProcess backup;
  backup.setProcessChannelMode(QProcess::MergedChannels);
  backup.setStandardOutputFile(scratch.filePath(QStringLiteral("backup-said")));
  backup.setProcessEnvironment(slowDisk);
  backup.start(QStringLiteral(VL_BACKUP_PROGRAM), {QStringLiteral("--run")});
  ASSERT_TRUE(backup.waitForStarted());
  const qint64 backupProcess = backup.processId();
  // Until the purge's first transaction holds the lock and waits on a flush.
  const QDeadlineTimer ceiling(kCeilingMs);
  while (flushesIn(firstHoldWithAFlush()) == 0 && backup.state() == QProcess::Running && !ceiling.hasExpired()) QThread::msleep(20);
  ASSERT_GE(flushesIn(firstHoldWithAFlush()), 1)
      << (notes().join(QLatin1Char('\n')) + said(QStringLiteral("backup-said"))).toStdString();

  // A host starts on the folder (its own disk quick): it puts a demonstration run's worklist in.
  QProcess host;
  host.setProcessChannelMode(QProcess::MergedChannels);
  host.setStandardOutputFile(scratch.filePath(QStringLiteral("host-said")));
  host.setProcessEnvironment(environment);
  host.start(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), folder, QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(host.waitForFinished(kCeilingMs));
  const QString hostSaid = said(QStringLiteral("host-said"));
  // The disk quick again for the rest of the run (the flush under way ends as it began).
  ASSERT_TRUE(QFile::remove(slow));
  ASSERT_TRUE(backup.waitForFinished(kCeilingMs));
  const QString backupSaid = said(QStringLiteral("backup-said"));
  SCOPED_TRACE((QStringLiteral("--- host ---\n") + hostSaid + QStringLiteral("\n--- backup run ---\n") + backupSaid +
                QStringLiteral("\n--- backup run's flushes and write lock ---\n") + notes().join(QLatin1Char('\n')))
                   .toStdString());

  // The purge's first transaction waited on one flush under the lock at the most: the log's new header.
  const QStringList hold = firstHoldWithAFlush();
  ASSERT_TRUE(hold.last().startsWith(QStringLiteral("write lock let go")));
  EXPECT_LE(flushesIn(hold), 1);
  if (c.hostStarts) {
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(hostSaid.contains(QStringLiteral("demo run 1 worklist")));
  } else {
    EXPECT_NE(host.exitCode(), 0);
    EXPECT_TRUE(hostSaid.contains(QStringLiteral("a backup run of this data folder held it (process %1 ").arg(backupProcess)));
    EXPECT_TRUE(hostSaid.contains(QStringLiteral("start the host again once the backup run has ended")));
  }
  // The run did all its work, the purge whole.
  EXPECT_EQ(backup.exitCode(), 0);
  EXPECT_TRUE(backupSaid.contains(QStringLiteral("Backup complete.")));
  EXPECT_EQ(orphansLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Disks, SlowDiskPurgeRoad,
                         // The log and the data folder slow: a first transaction that flushed the log's
                         // header, the folder and its commit would wait on three flushes. The log alone
                         // far slower than the host's wait, however long a loaded machine takes to start
                         // the host.
                         ::testing::Values(SlowPurge{"FlushShorterThanTheHostsWait", "VARENLUX1000.db-wal:/data", 2500, true},
                                           SlowPurge{"FlushLongerThanTheHostsWait", "VARENLUX1000.db-wal", 30000, false}),
                         [](const ::testing::TestParamInfo<SlowPurge>& info) { return std::string(info.param.name); });

}  // namespace
