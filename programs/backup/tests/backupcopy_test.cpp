// Backup runs: the copies of each file under its stamped name, consistent while another connection
// writes, the rotation of each file's own copies, the free-space test on the backup folder's file
// system with 64-bit sizes, test mode, and the events of a run.
#include "programs/backup/backup.h"
#include "programs/backup/backupcopies.h"
#include "programs/backup/backuperrors.h"
#include "programs/backup/backuprunrecords.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/clock.h"
#include "platform/core/datafolderidentity.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/core/testing/smalltmpfs.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <utility>

using namespace safekeep;
using platform::testing::expectedError;
using safekeep::testing::BackupFixture;
using safekeep::testing::RecordedEvents;

namespace {

const double kRunDay = platform::OleDate::fromParts(2025, 10, 20, 14, 5, 9);
const double kOneSecond = 1.0 / 86400.0;

// What a run that ends part-way says of its own copies, by the number it had made.
const QStringList kOwnCopiesAfter = {
    QStringLiteral("No copy had been made in this run yet: the earlier backup copies are all kept."),
    QStringLiteral("The copy this run had made was removed: the earlier backup copies are all kept."),
    QStringLiteral("The 2 copies this run had made were removed: the earlier backup copies are all kept."),
    QStringLiteral("The 3 copies this run had made were removed: the earlier backup copies are all kept."),
};

class BackupRuns : public ::testing::Test, public BackupFixture {
 protected:
  void SetUp() override {
    platform::Clock::setFixed(kRunDay);
    QFile log(lisLogPath());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("H|\\^&|||LIS\nL|1|N\n");
  }
  QStringList copiesOf(const char* baseName) { return BackupCopies(backupFolder()).copiesOf(QString::fromLatin1(baseName)); }
};

}  // namespace

TEST_F(BackupRuns, ARunCopiesEachFileUnderItsStampedNameAndRaisesEveryStage) {
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  backup.BackupAndArchive();
  EXPECT_EQ(events.events, QStringList({"BackupStarted", "BackupFilesCompleted", "DatabaseCleanupCompleted",
                                        "DatabaseCompactingCompleted", "BackupCompleted"}));
  EXPECT_EQ(backupFiles(), QStringList({"languages20251020140509.bak", "lis20251020140509.bak",
                                        "main20251020140509.bak", "main20251020140509.run", "mainErrors20251020140509.bak"}));
  EXPECT_TRUE(events.steps.contains(QStringLiteral("copied %1 whole: the write-ahead log held nothing of the copied moment")
                                        .arg(mainPath())))
      << events.steps.join(QLatin1Char('\n')).toStdString();
  // Each database copy opens as the database it copies.
  const auto copy = platform::db::Connection::open(QDir(backupFolder()).filePath("main20251020140509.bak"));
  EXPECT_EQ(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(copy->scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration")).toString(),
            QStringLiteral("Demo Laboratory"));
  QFile log(QDir(backupFolder()).filePath("lis20251020140509.bak"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), QByteArray("H|\\^&|||LIS\nL|1|N\n"));
}

TEST_F(BackupRuns, TheBackupFolderAndTheCopiesAreClosedToOthersAndKeepTheirSourcesAccess) {
  const platform::testing::AccessRuleScope umask022;
  // The LIS log as another program left it: the owner's and its group's.
  ASSERT_TRUE(QFile::setPermissions(lisLogPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  Backup backup;
  backup.BackupAndArchive();
  EXPECT_EQ(platform::testing::accessOf(backupFolder()).mode, 0700u);
  const std::pair<const char*, QString> copies[] = {{"main", mainPath()},
                                                    {"mainErrors", errorsPath()},
                                                    {"languages", languagesPath()},
                                                    {"lis", lisLogPath()}};
  for (const auto& [baseName, source] : copies) {
    SCOPED_TRACE(baseName);
    ASSERT_EQ(copiesOf(baseName).size(), 1);
    const platform::testing::Access copy = platform::testing::accessOf(QDir(backupFolder()).filePath(copiesOf(baseName)[0]));
    const platform::testing::Access original = platform::testing::accessOf(source);
    EXPECT_EQ(copy.mode & 0007, 0u);
    EXPECT_EQ(copy.mode, (original.mode & 0770) | 0600);
    EXPECT_EQ(copy.gid, original.gid);
  }
  EXPECT_EQ(platform::testing::accessOf(QDir(backupFolder()).filePath(copiesOf("lis")[0])).mode, 0640u);
}

TEST_F(BackupRuns, WithoutALisLogThreeCopiesAreMade) {
  QFile::remove(lisLogPath());
  Backup backup;
  backup.BackupAndArchive();
  EXPECT_EQ(backupFiles().size(), 4);  // and the run's record
  EXPECT_TRUE(copiesOf("lis").isEmpty());
}

TEST_F(BackupRuns, ACopyTakenWhileAnotherConnectionWritesHoldsTheRowsOfOneMoment) {
  // A writer adds rows in pairs, each pair in one transaction, all through the copy.
  db.execute(QStringLiteral("CREATE TABLE Pairs (Id INTEGER PRIMARY KEY, Half INTEGER)"));
  const QString path = mainPath();
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    const auto connection = platform::db::Connection::open(path);
    for (int pair = 0; !stop; ++pair) {
      connection->runAtomically([&] {
        connection->Execute(QStringLiteral("INSERT INTO Pairs (Half) VALUES (1)"));
        connection->Execute(QStringLiteral("INSERT INTO Pairs (Half) VALUES (2)"));
        // Some weight per transaction, so that the log holds many pages during the copy.
        connection->Execute(QStringLiteral("INSERT INTO RawData (Data) VALUES (?)"), {QString(2000, QLatin1Char('x'))});
      });
      written = pair + 1;
    }
  });
  while (written < 50) std::this_thread::yield();
  const QString copyPath = QDir(folder.path()).filePath(QStringLiteral("copy.db"));
  const int before = written;
  platform::db::DatabaseMaintenance::copyDatabase(path, copyPath);
  const int after = written;
  stop = true;
  writer.join();

  const auto copy = platform::db::Connection::open(copyPath);
  EXPECT_EQ(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  const int rows = copy->scalar(QStringLiteral("SELECT COUNT(*) FROM Pairs")).toInt();
  EXPECT_EQ(rows % 2, 0) << "a transaction was copied in half";
  EXPECT_GE(rows / 2, before);
  EXPECT_LE(rows / 2, after + 1);
  EXPECT_EQ(copy->scalar(QStringLiteral("SELECT MAX(Id) FROM Pairs")).toInt(), rows) << "rows missing in the middle";
  EXPECT_EQ(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM RawData")).toInt(), rows / 2);
}

TEST_F(BackupRuns, ACopyHoldsTheWholePairsOfItsMomentByEitherRoad) {
  using Road = platform::db::DatabaseMaintenance::CopyRoad;
  enum class Log { Empty, FramesNobodyNeeds, FramesAnOlderReaderNeeds };
  struct Case {
    const char* name;
    Log log;
    Road road;
  };
  const Case cases[] = {
      {"nothing in the log: the file whole", Log::Empty, Road::WholeFile},
      {"frames no reader needs: moved into the file first, then the file whole", Log::FramesNobodyNeeds, Road::WholeFile},
      {"frames a reader of an older moment keeps in the log: page by page", Log::FramesAnOlderReaderNeeds,
       Road::PageByPage},
  };
  const auto writer = platform::db::Connection::open(mainPath());
  const auto addPair = [&] {
    writer->runAtomically([&] {
      writer->Execute(QStringLiteral("INSERT INTO Pairs (Half) VALUES (1)"));
      writer->Execute(QStringLiteral("INSERT INTO Pairs (Half) VALUES (2)"));
    });
  };
  const auto rowsIn = [](platform::db::Connection& connection) {
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM Pairs")).toInt();
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writer->executeScript(QStringLiteral("DROP TABLE IF EXISTS Pairs; CREATE TABLE Pairs (Id INTEGER PRIMARY KEY, Half INTEGER)"));
    for (int pair = 0; pair < 20; ++pair) addPair();
    std::shared_ptr<platform::db::Connection> olderReader;
    if (c.log == Log::Empty) writer->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (c.log == Log::FramesAnOlderReaderNeeds) {
      olderReader = platform::db::Connection::open(mainPath());
      ASSERT_EQ(sqlite3_exec(olderReader->handle(), "BEGIN; SELECT COUNT(*) FROM Pairs;", nullptr, nullptr, nullptr), SQLITE_OK);
      for (int pair = 0; pair < 5; ++pair) addPair();
    }
    const int atStart = rowsIn(*writer);
    // While the copy runs, the writer adds pairs and asks for checkpoints, which must not reach the copy.
    bool written = false;
    const QString copyPath = QDir(folder.path()).filePath(QStringLiteral("copy%1.db").arg(++number));
    const Road road = platform::db::DatabaseMaintenance::copyDatabase(mainPath(), copyPath, [&](int64_t, int64_t) {
      if (std::exchange(written, true)) return;
      for (int pair = 0; pair < 10; ++pair) {
        addPair();
        sqlite3_wal_checkpoint_v2(writer->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      }
    });
    olderReader.reset();
    EXPECT_EQ(road, c.road);
    EXPECT_TRUE(written);
    // A file that stands alone: rollback-journal mode (the header's write and read versions 1, where
    // write-ahead logging has 2), and nothing beside it.
    QFile header(copyPath);
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.read(20).mid(18), QByteArray("\x01\x01", 2));
    for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(QFile::exists(copyPath + QLatin1String(side))) << side;
    const auto copy = platform::db::Connection::open(copyPath);
    EXPECT_EQ(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(rowsIn(*copy), atStart) << "the copy holds another moment than its start";
    EXPECT_EQ(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM Pairs WHERE Half = 1")).toInt() * 2, atStart);
    EXPECT_EQ(rowsIn(*writer), atStart + 20);
  }
}

namespace {
// A clock that moves on a second with every copy a run makes.
class ClockPerCopy : public RecordedEvents {
 public:
  void FileCopied(const QString&, const QString&) override { platform::Clock::setFixed(kRunDay + ++m_copies * kOneSecond); }

 private:
  int m_copies = 0;
};
}  // namespace

// A run whose copies take longer than a second: each is named by the run's moment, so that the copies
// made together are told apart from those of another run.
TEST_F(BackupRuns, EveryCopyOfARunIsNamedByTheRunsMoment) {
  Backup backup;
  ClockPerCopy clock;
  backup.setEventListener(&clock);
  backup.BackupAndArchive();
  for (const char* base : {"main", "mainErrors", "languages", "lis"}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(copiesOf(base), QStringList{QString::fromLatin1(base) + QStringLiteral("20251020140509.bak")});
  }
}

TEST_F(BackupRuns, RotationKeepsTheNewestCopiesOfEachFileAndOnlyItsOwn) {
  // Files that merely contain a base name are not its copies.
  QDir().mkpath(backupFolder());
  const QStringList strangers = {"main-notes.bak", "main2020.bak", "main20200101000000.bak.txt", "Main20200101000000.bak",
                                 "xmain20200101000000.bak"};
  for (const QString& name : strangers) {
    QFile file(QDir(backupFolder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  setSetting("MAX_BACKUPS", QStringLiteral("3"));
  Backup backup;
  // Side files a reader of a copy may have left: beside a copy rotation removes, beside one it keeps,
  // and beside one removed by hand earlier.
  const auto sideFile = [&](const QString& name) {
    QFile file(QDir(backupFolder()).filePath(name));
    return file.open(QIODevice::WriteOnly);
  };
  for (const char* name : {"main20251020140509.bak-wal", "main20251020140509.bak-shm", "main20251020140509.bak-journal",
                           "mainErrors20201020140509.bak-wal"})
    ASSERT_TRUE(sideFile(QLatin1String(name)));
  for (int run = 0; run < 5; ++run) {
    if (run == 4) {
      ASSERT_TRUE(sideFile(QStringLiteral("main20251020140513.bak-shm")));
    }
    platform::Clock::setFixed(kRunDay + run * kOneSecond);
    backup.BackupAndArchive();
  }
  for (const char* base : {"main", "mainErrors", "languages", "lis"}) {
    SCOPED_TRACE(base);
    const QString name = QString::fromLatin1(base);
    EXPECT_EQ(copiesOf(base), QStringList({name + QStringLiteral("20251020140511.bak"),
                                           name + QStringLiteral("20251020140512.bak"),
                                           name + QStringLiteral("20251020140513.bak")}));
  }
  const QStringList sides = QDir(backupFolder()).entryList({QStringLiteral("*.bak-*")}, QDir::Files, QDir::Name);
  EXPECT_EQ(sides, QStringList{QStringLiteral("main20251020140513.bak-shm")}) << sides.join(' ').toStdString();
  for (const QString& name : strangers) EXPECT_TRUE(QFile::exists(QDir(backupFolder()).filePath(name))) << name.toStdString();
  // Lowered to 1: the next run leaves exactly the copy it made.
  backup.setMaxBackups(1);
  platform::Clock::setFixed(kRunDay + 10 * kOneSecond);
  backup.BackupAndArchive();
  EXPECT_EQ(copiesOf("main"), QStringList({"main20251020140519.bak"}));
  EXPECT_EQ(copiesOf("mainErrors"), QStringList({"mainErrors20251020140519.bak"}));
}

// A backup folder shared with another data folder (a copy of this one) and holding runs of an earlier
// build: a run records its own folder, and its rotation removes only its own folder's oldest runs (with
// their records), never the other folder's nor the earlier build's, which record no folder. A record of
// this folder's whose copies are all gone (a run cut short) goes too.
TEST_F(BackupRuns, RotationRemovesOnlyThisDataFoldersOwnRuns) {
  QDir().mkpath(backupFolder());
  const auto write = [&](const QString& name, const QByteArray& content) {
    QFile file(QDir(backupFolder()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
  };
  const QStringList others = {"main20251019100000.bak", "mainErrors20251019100000.bak", "languages20251019100000.bak",
                              "main20251019100000.run", "main20251019090000.bak", "mainErrors20251019090001.bak",
                              "languages20251019090001.bak"};
  for (const QString& name : others) {
    ASSERT_TRUE(write(name, name.endsWith(QStringLiteral(".run")) ? QByteArray("folder-id=another folder\nfolder=/labs/T\n")
                                                                 : QByteArray("a copy")));
  }
  const QString ownId = platform::DataFolderIdentity::claim(QFileInfo(mainPath()).absolutePath());
  ASSERT_TRUE(write(QStringLiteral("main20251019110000.run"), "folder-id=" + ownId.toUtf8() + "\nfolder=here\n"));
  setSetting("MAX_BACKUPS", QStringLiteral("1"));
  Backup backup;
  for (int run = 0; run < 3; ++run) {
    platform::Clock::setFixed(kRunDay + run * kOneSecond);
    backup.BackupAndArchive();
  }
  for (const QString& name : others) EXPECT_TRUE(QFile::exists(QDir(backupFolder()).filePath(name))) << name.toStdString();
  EXPECT_EQ(copiesOf("main"), QStringList({"main20251019090000.bak", "main20251019100000.bak", "main20251020140511.bak"}));
  EXPECT_EQ(QDir(backupFolder()).entryList({QStringLiteral("*.run")}, QDir::Files, QDir::Name),
            QStringList({"main20251019100000.run", "main20251020140511.run"}));
  const BackupRunRecords records(backupFolder(), QStringLiteral("main"));
  EXPECT_EQ(records.runsOf(ownId), QStringList{QStringLiteral("20251020140511")});
  EXPECT_EQ(records.folderIdOf(QStringLiteral("20251019100000")), QStringLiteral("another folder"));
}

// The backup folder's file system runs out of files (inodes) part-way through a run, the first to the
// last copy failing in turn: the run says which copy failed and why, removes what it made and keeps
// the whole set of the run before, though only one copy of each file is to be kept. What it says of its
// own copies is what happened: none made yet, or how many it removed.
TEST_F(BackupRuns, ARunThatFailsPartWayKeepsTheWholeSetsAndRemovesItsOwnCopies) {
  const QStringList sources = {mainPath(), errorsPath(), languagesPath(), lisLogPath()};
  setSetting("MAX_BACKUPS", QStringLiteral("1"));
  for (int failing = 0; failing < sources.size(); ++failing) {
    SCOPED_TRACE(sources[failing].toStdString());
    platform::testing::SmallTmpfs disk(int64_t(64) << 20, 64);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
    const QString folder = disk.filePath(QStringLiteral("backups"));
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"), folder);
    platform::Clock::setFixed(kRunDay);
    {
      Backup before;
      before.BackupAndArchive();
    }
    const QStringList wholeSet = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(wholeSet.size(), 5);  // the copies and the run's record
    // Every inode taken, then as many given back as copies are to succeed, and one for the run's record.
    ASSERT_TRUE(QDir().mkpath(disk.filePath(QStringLiteral("fill"))));
    int fillers = 0;
    while (QFile(disk.filePath(QStringLiteral("fill/%1").arg(fillers))).open(QIODevice::WriteOnly)) ++fillers;
    for (int freed = 1; freed <= failing + 1; ++freed)
      ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("fill/%1").arg(fillers - freed))));

    platform::Clock::setFixed(kRunDay + 1.0);
    Backup backup;
    RecordedEvents events;
    backup.setEventListener(&events);
    const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
    EXPECT_EQ(error.number(), BackupError::CopyFailed);
    const QString copy = QDir(folder).filePath(BackupCopies::copyName(BackupCopies::baseName(sources[failing]), kRunDay + 1.0));
    EXPECT_TRUE(error.description().startsWith(
        QStringLiteral("The backup copy of %1 to %2 could not be made: ").arg(sources[failing], copy)))
        << error.description().toStdString();
    EXPECT_TRUE(error.description().contains(QStringLiteral("No space left on device"))) << error.description().toStdString();
    EXPECT_TRUE(error.description().endsWith(QStringLiteral(". ") + kOwnCopiesAfter[failing])) << error.description().toStdString();
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::BackupFiles|Backup::BackupAndArchive")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), wholeSet);
    EXPECT_EQ(events.events, QStringList({"BackupStarted"}));
  }
}

// The backup folder cannot be made on a full disk (here: no file left on its file system): the run
// says so with the folder named, not as a folder that is not there.
TEST_F(BackupRuns, ABackupFolderThatCannotBeMadeOnAFullDiskIsSaidSo) {
  platform::testing::SmallTmpfs disk(int64_t(64) << 20, 64);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
  ASSERT_TRUE(QDir().mkpath(disk.filePath(QStringLiteral("fill"))));
  int fillers = 0;
  while (QFile(disk.filePath(QStringLiteral("fill/%1").arg(fillers))).open(QIODevice::WriteOnly)) ++fillers;
  const QString folder = disk.filePath(QStringLiteral("backups"));
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"), folder);
  Backup backup;
  const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
  EXPECT_EQ(error.description(), QStringLiteral("Path not found: cannot create the backup folder %1: the disk is full").arg(folder));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// A run asked to stop (its program asked to end) stops before its next copy and removes the copies it
// made, as a failed copy does; asked once its set is whole, it keeps the set and stops before the clean-up.
TEST_F(BackupRuns, ARunAskedToStopStopsAtItsNextCopyAndRemovesItsOwnCopies) {
  class CountedCopies : public RecordedEvents {
   public:
    void FileCopied(const QString&, const QString&) override { ++copied; }
    int copied = 0;
  };
  const QString stopped = QStringLiteral("The backup run was stopped: the backup program was asked to end. ");
  const QStringList ownCopies = kOwnCopiesAfter + QStringList{QStringLiteral(
      "The copies of this run are whole and were kept; the clean-up and the compaction were not made.")};
  setSetting("MAX_BACKUPS", QStringLiteral("1"));
  for (int copiesBeforeStop = 0; copiesBeforeStop < ownCopies.size(); ++copiesBeforeStop) {
    SCOPED_TRACE(copiesBeforeStop);
    QDir(backupFolder()).removeRecursively();
    platform::Clock::setFixed(kRunDay);
    { Backup().BackupAndArchive(); }
    const QStringList wholeSet = backupFiles();
    ASSERT_EQ(wholeSet.size(), 5);  // the copies and the run's record

    platform::Clock::setFixed(kRunDay + 1.0);
    Backup backup;
    CountedCopies events;
    backup.setEventListener(&events);
    backup.setStopAsked([&] { return events.copied >= copiesBeforeStop; });
    const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
    EXPECT_EQ(error.number(), BackupError::RunStopped);
    EXPECT_EQ(error.description(), stopped + ownCopies[copiesBeforeStop]);
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::BackupAndArchive"))) << error.source().toStdString();
    if (copiesBeforeStop < 4) {
      EXPECT_EQ(backupFiles(), wholeSet);
      EXPECT_EQ(events.events, QStringList({"BackupStarted"}));
    } else {
      EXPECT_EQ(backupFiles(), QStringList({"languages20251021140509.bak", "lis20251021140509.bak", "main20251021140509.bak",
                                            "main20251021140509.run", "mainErrors20251021140509.bak"}));
      EXPECT_EQ(events.events, QStringList({"BackupStarted", "BackupFilesCompleted"}));
    }
  }
}

// Asked to stop in its clean-up or its compaction, a run stops at the next transaction of deletions or
// the next database and says what it made: a clean-up stopped part-way keeps what its whole
// transactions purged (the month-old raw data row, once its table's turn came), and no compaction is
// begun after the question.
TEST_F(BackupRuns, ARunAskedToStopInItsCleanUpOrCompactionStopsAtTheNextStep) {
  const QString stopped = QStringLiteral("The backup run was stopped: the backup program was asked to end. ");
  const QString cleanUpStopped = QStringLiteral(
      "The copies of this run are whole and were kept; the clean-up stopped before its end (what it purged so far stays "
      "purged, in whole batches; the next run goes on) and the compaction was not made.");
  const QStringList copied{"BackupStarted", "BackupFilesCompleted"};
  const struct {
    const char* name;
    QString after;    // the progress line after which the run is asked to stop
    int question;     // which question after that line first answers yes
    QString says;     // what the run says of its work after "stopped"
    QStringList events;
    int compacting;   // the "compacting" lines
    int rawDataLeft;
  } cases[] = {
      {"before the first deletion", QStringLiteral("purging rows older than the retention settings"), 1, cleanUpStopped,
       copied, 0, 1},
      // Patient results, other results, then the raw data's transaction: the next question stops it.
      {"after the raw data's first transaction", QStringLiteral("purging rows older than the retention settings"), 4,
       cleanUpStopped, copied, 0, 0},
      {"after the first database's compaction", QStringLiteral("compacting %1").arg(mainPath()), 1,
       QStringLiteral("The compaction of this run stopped after 1 of the 3 databases; the steps before it were made."),
       copied + QStringList{"DatabaseCleanupCompleted"}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db.execute(QStringLiteral("DELETE FROM RawData"));
    db.execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('a month old', ?)"), {kRunDay - 30});
    previousCleanUp();
    Backup backup;
    RecordedEvents events;
    backup.setEventListener(&events);
    int questions = 0;
    backup.setStopAsked([&] { return events.steps.contains(c.after) && ++questions >= c.question; });
    const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
    EXPECT_EQ(error.number(), BackupError::RunStopped);
    EXPECT_EQ(error.description(), stopped + c.says);
    EXPECT_EQ(events.events, c.events);
    EXPECT_EQ(events.steps.filter(QStringLiteral("compacting ")).size(), c.compacting) << events.steps.join('\n').toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM RawData")).toInt(), c.rawDataLeft);
  }
}

// A run ended mid-copy (the program killed) leaves its partial copy: the next run removes it, and only
// what a run of these files writes.
TEST_F(BackupRuns, APartialCopyLeftByARunThatEndedMidCopyIsRemovedByTheNextRun) {
  ASSERT_TRUE(QDir().mkpath(backupFolder()));
  const QStringList leftovers = {"main20251019230000.bak.part", "mainErrors20251019230000.bak.part",
                                 "lis20251019230000.bak.part"};
  const QStringList strangers = {"main-notes.part", "main20251019230000.bak.partial", "notes20251019230000.bak.part"};
  for (const QString& name : leftovers + strangers) {
    QFile file(QDir(backupFolder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a copy");
  }
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  backup.BackupAndArchive();
  for (const QString& name : leftovers) {
    EXPECT_FALSE(QFile::exists(QDir(backupFolder()).filePath(name))) << name.toStdString();
    EXPECT_TRUE(events.steps.contains(QStringLiteral("removed %1, a partial copy left by a run that did not end")
                                          .arg(QDir(backupFolder()).filePath(name))));
  }
  for (const QString& name : strangers) EXPECT_TRUE(QFile::exists(QDir(backupFolder()).filePath(name))) << name.toStdString();
  EXPECT_EQ(copiesOf("main"), QStringList({"main20251020140509.bak"}));
}

TEST_F(BackupRuns, TooLittleSpaceOnTheBackupFoldersFileSystemStopsBeforeAnyCopy) {
  Backup backup;
  QStringList asked;
  const int64_t needed = Backup::totalSize({mainPath(), errorsPath(), languagesPath(), lisLogPath()});
  backup.setFreeSpaceProbe([&](const QString& folder) {
    asked << folder;
    return needed;  // not more than the copies take
  });
  RecordedEvents events;
  backup.setEventListener(&events);
  const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
  EXPECT_EQ(error.number(), BackupError::NotEnoughSpace);
  EXPECT_EQ(error.description(), backup.TextServer().GetText(BackupText::NotEnoughSpace));
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::BackupFiles|Backup::BackupAndArchive")));
  EXPECT_EQ(asked, QStringList({backupFolder()}));
  EXPECT_TRUE(QFileInfo(backupFolder()).isDir());  // made before the space was asked
  EXPECT_TRUE(backupFiles().isEmpty());
  EXPECT_EQ(events.events, QStringList({"BackupStarted"}));
  // One byte more is enough.
  backup.setFreeSpaceProbe([&](const QString&) { return needed + 1; });
  backup.BackupAndArchive();
  EXPECT_EQ(backupFiles().size(), 5);  // the copies and the run's record
}

TEST_F(BackupRuns, SizesBeyondTwoGibibytesAddUp) {
  // Two sparse files of 1.5 GiB: no disk space used, 3 GiB to copy.
  const int64_t oneAndAHalf = int64_t(3) << 29;
  QStringList files;
  for (const char* name : {"big1.db", "big2.db"}) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(oneAndAHalf));
    files << file.fileName();
  }
  EXPECT_EQ(Backup::totalSize(files), 2 * oneAndAHalf);
  const platform::Error missing = expectedError([&] { Backup::totalSize({folder.filePath("none.db")}); });
  EXPECT_EQ(missing.number(), FileError::FileNotFound);
}

TEST_F(BackupRuns, InTestModeNothingIsCopiedOrPurgedButTheDatabasesAreCompacted) {
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_TestModeOn = -1"));
  db.execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('old', 1000)"));
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  backup.BackupAndArchive();
  EXPECT_EQ(events.events, QStringList({"BackupStarted", "DatabaseCompactingCompleted", "BackupCompleted"}));
  EXPECT_TRUE(backupFiles().isEmpty());
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RawData")).toInt(), 1);
}

TEST_F(BackupRuns, AnEmptyConfigurationTableStopsTheRunBeforeAnyCopy) {
  db.execute(QStringLiteral("DELETE FROM VarenluxConfiguration"));
  Backup backup;
  const platform::Error error = expectedError([&] { backup.BackupAndArchive(); });
  EXPECT_EQ(error.number(), BackupError::NoConfiguration);
  EXPECT_EQ(error.description(), QStringLiteral("The configuration table has no row."));
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::BackupAndArchive|Backup::BackupAndArchive")))
      << error.source().toStdString();
  EXPECT_FALSE(QFileInfo::exists(backupFolder()));
}
