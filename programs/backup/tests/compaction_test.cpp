// Compaction: a database with freed pages shrinks and stays whole and usable; one with almost nothing
// to reclaim is left as it is, and the run says so; one that another connection holds open is
// skipped with a warning while the next is compacted; a leftover image is replaced; the completion
// event comes only once the object's connection is open again.
#include "programs/backup/backup.h"
#include "programs/backup/tests/backupfixture.h"

#include "globals/varenluxglobals.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <memory>
#include <latch>
#include <thread>

#include <sqlite3.h>

using namespace safekeep;
using platform::db::DatabaseMaintenance;
using safekeep::testing::BackupFixture;
using safekeep::testing::RecordedEvents;

namespace {

class Compaction : public ::testing::Test, public BackupFixture {
 protected:
  // Fills a table with about 4 MB and deletes it again: the file keeps the freed pages.
  void leaveFreedPages(const QString& path) {
    const auto connection = platform::db::Connection::open(path);
    connection->executeScript(QStringLiteral("CREATE TABLE Filler (Data TEXT)"));
    connection->runAtomically([&] {
      for (int row = 0; row < 1000; ++row)
        connection->Execute(QStringLiteral("INSERT INTO Filler (Data) VALUES (?)"), {QString(4000, QLatin1Char('r'))});
    });
    connection->Execute(QStringLiteral("DELETE FROM Filler"));
    connection->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  static int64_t size(const QString& path) { return QFileInfo(path).size(); }
};

// The engine's default file system for the connections opened while it lives, noting the first time
// the engine sleeps: it sleeps only while it waits for a lock another connection holds.
class EngineSleepWatch {
 public:
  EngineSleepWatch() {
    s_base = sqlite3_vfs_find(nullptr);
    s_watch = this;
    m_vfs = *s_base;
    m_vfs.zName = "compaction-sleep-watch";
    m_vfs.xSleep = [](sqlite3_vfs*, int microseconds) {
      s_watch->release(true);
      return s_base->xSleep(s_base, microseconds);
    };
    sqlite3_vfs_register(&m_vfs, 1);
  }
  ~EngineSleepWatch() {
    sqlite3_vfs_register(s_base, 1);
    sqlite3_vfs_unregister(&m_vfs);
    s_watch = nullptr;
  }
  EngineSleepWatch(const EngineSleepWatch&) = delete;
  EngineSleepWatch& operator=(const EngineSleepWatch&) = delete;

  void wait() const { m_latch.wait(); }
  bool slept() const { return m_slept; }
  // Lets a waiter go even when the engine never slept.
  void release(bool sleeping = false) const {
    if (sleeping) m_slept = true;
    if (!m_released.exchange(true)) m_latch.count_down();
  }

 private:
  static inline sqlite3_vfs* s_base = nullptr;
  static inline const EngineSleepWatch* s_watch = nullptr;
  sqlite3_vfs m_vfs{};
  mutable std::latch m_latch{1};
  mutable std::atomic<bool> m_released{false};
  mutable std::atomic<bool> m_slept{false};
};

}  // namespace

TEST_F(Compaction, ADatabaseWithFreedPagesShrinksAndStaysWholeAndUsable) {
  leaveFreedPages(mainPath());
  const int64_t before = size(mainPath());
  const int tests = platform::db::Connection::open(mainPath())->scalar(QStringLiteral("SELECT COUNT(*) FROM Tests")).toInt();
  ASSERT_EQ(DatabaseMaintenance::compactDatabase(mainPath(), 0), DatabaseMaintenance::CompactOutcome::Compacted);
  EXPECT_LT(size(mainPath()), before / 4);
  EXPECT_EQ(QDir(QFileInfo(mainPath()).path()).entryList({QStringLiteral("*.part*"), QStringLiteral("*.bak*")}), QStringList());
  const auto reopened = platform::db::Connection::open(mainPath());
  EXPECT_EQ(reopened->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(reopened->scalar(QStringLiteral("SELECT COUNT(*) FROM Tests")).toInt(), tests);
  reopened->Execute(QStringLiteral("INSERT INTO RawData (Data) VALUES ('after')"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT Data FROM RawData")).toString(), QStringLiteral("after"));
}

TEST_F(Compaction, OnlyADatabaseWithAtLeastOneFreePageInTwentyIsCompacted) {
  using Outcome = DatabaseMaintenance::CompactOutcome;
  struct Case {
    const char* name;
    int deleted;  // of 400 rows, one a page: the pages freed
    Outcome outcome;
  };
  const Case cases[] = {{"no page free", 0, Outcome::LittleToReclaim},
                        {"one page in a hundred free", 4, Outcome::LittleToReclaim},
                        {"one page in sixteen free", 26, Outcome::Compacted},
                        {"a quarter of the pages free", 100, Outcome::Compacted}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(QStringLiteral("pages%1.db").arg(++number));
    {
      const auto connection = platform::db::Connection::open(path, platform::db::Connection::OpenMode::CreateIfMissing);
      connection->executeScript(QStringLiteral(
          "CREATE TABLE Filler (Id INTEGER PRIMARY KEY, Data BLOB);"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
          "INSERT INTO Filler (Data) SELECT randomblob(3000) FROM n;"));
      connection->Execute(QStringLiteral("DELETE FROM Filler WHERE Id <= ?"), {c.deleted});
      connection->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile leftover(path + QStringLiteral(".compacting.part"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    const int64_t before = size(path);
    DatabaseMaintenance::PageUse pages;
    EXPECT_EQ(DatabaseMaintenance::compactDatabase(path, 0, &pages), c.outcome);
    EXPECT_EQ(pages.freePages, c.deleted);
    EXPECT_GE(pages.pageCount, 400);
    EXPECT_FALSE(leftover.exists());
    const auto reopened = platform::db::Connection::open(path);
    EXPECT_EQ(reopened->scalar(QStringLiteral("PRAGMA freelist_count")).toInt(),
              c.outcome == Outcome::Compacted ? 0 : c.deleted);
    EXPECT_EQ(reopened->scalar(QStringLiteral("SELECT COUNT(*) FROM Filler")).toInt(), 400 - c.deleted);
    if (c.outcome == Outcome::LittleToReclaim) {
      EXPECT_EQ(size(path), before);
    }
  }
}

TEST_F(Compaction, TheRunSaysWhichDatabaseItLeftForHavingAlmostNothingToReclaim) {
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  QStringList databases{languagesPath()};
  const auto pageCount = platform::db::Connection::open(languagesPath())->scalar(QStringLiteral("PRAGMA page_count")).toInt();
  backup.CompactDB(databases);
  EXPECT_TRUE(events.steps.contains(
      QStringLiteral("%1 not compacted: 0 of its %2 pages are free, fewer than 1 in 20").arg(languagesPath()).arg(pageCount)))
      << events.steps.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(eventLog.empty());
  EXPECT_EQ(events.events, QStringList({"DatabaseCompactingCompleted"}));
}

// The lines of a database left as it is speak the configured language, in the run's list and in the
// event log alike.
TEST_F(Compaction, TheLinesOfADatabaseLeftAsItIsSpeakTheConfiguredLanguage) {
  const struct {
    int32_t language;
    const char* notCompacted;  // the database, its free pages, its pages, the ratio
    const char* inUse;         // the database
  } cases[] = {
      {globals::ENGLISH, "%1 not compacted: %2 of its %3 pages are free, fewer than 1 in %4",
       "%1 not compacted: another program has it open; it is compacted at a run when nothing holds it open"},
      {globals::GERMAN, "%1 nicht komprimiert: %2 seiner %3 Seiten sind frei, weniger als 1 von %4",
       "%1 nicht komprimiert: ein anderes Programm hat sie geöffnet; sie wird bei einem Lauf komprimiert, wenn nichts sie offen hält"},
      {globals::FRENCH, "%1 non compacté : %2 de ses %3 pages sont libres, moins de 1 sur %4",
       "%1 non compacté : un autre programme l'a ouverte ; elle est compactée à une sauvegarde où rien ne la tient ouverte"},
  };
  const std::unique_ptr<void, void (*)(void*)> backToEnglish(
      this, [](void*) { platform::TextServer::setProcessLanguage(globals::ENGLISH); });
  leaveFreedPages(mainPath());
  // The test's own connection holds the main database open: it is not compacted.
  ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM VarenluxConfiguration")).toInt(), 1);
  const auto pageCount = platform::db::Connection::open(languagesPath())->scalar(QStringLiteral("PRAGMA page_count")).toInt();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::TextServer::setProcessLanguage(c.language);
    eventLog.clear();
    Backup backup;
    RecordedEvents events;
    backup.setEventListener(&events);
    QStringList databases{mainPath(), languagesPath()};
    backup.CompactDB(databases);
    const QString inUse = QString::fromUtf8(c.inUse).arg(mainPath());
    const QString notCompacted = QString::fromUtf8(c.notCompacted).arg(languagesPath()).arg(0).arg(pageCount).arg(20);
    EXPECT_TRUE(events.steps.contains(inUse)) << events.steps.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(events.steps.contains(notCompacted)) << events.steps.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(eventLog.size(), 1u);
    EXPECT_EQ(eventLog.front().second, inUse);
  }
}

TEST_F(Compaction, ADatabaseHeldOpenElsewhereIsSkippedWithAWarningAndTheNextIsCompacted) {
  leaveFreedPages(mainPath());
  leaveFreedPages(languagesPath());
  const int64_t before = size(languagesPath());
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  // The test's own connection to the main database stays open through the call.
  ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM VarenluxConfiguration")).toInt(), 1);
  QStringList databases{mainPath(), languagesPath()};
  backup.CompactDB(databases);
  ASSERT_EQ(eventLog.size(), 1u);
  EXPECT_EQ(eventLog.front().first, platform::ApplicationEventLog::Type::Warning);
  EXPECT_TRUE(eventLog.front().second.startsWith(mainPath() + QStringLiteral(" not compacted: another program has it open")))
      << eventLog.front().second.toStdString();
  EXPECT_LT(size(languagesPath()), before / 4);
  EXPECT_EQ(events.events, QStringList({"DatabaseCompactingCompleted"}));
}

TEST_F(Compaction, ADatabaseClosedDuringTheWaitIsCompacted) {
  leaveFreedPages(errorsPath());
  const int64_t before = size(errorsPath());
  auto holder = platform::db::Connection::open(errorsPath());
  holder->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors"));
  // The other connection closes once the compaction waits for it, whenever that is.
  const EngineSleepWatch waiting;
  std::thread closer([&] {
    waiting.wait();
    holder.reset();
  });
  const auto outcome = DatabaseMaintenance::compactDatabase(errorsPath(), 20000);
  const bool waited = waiting.slept();
  waiting.release();
  closer.join();
  EXPECT_TRUE(waited) << "the compaction never waited for the other connection";
  EXPECT_EQ(outcome, DatabaseMaintenance::CompactOutcome::Compacted);
  EXPECT_LT(size(errorsPath()), before / 4);
}

TEST_F(Compaction, ALeftoverImageOfAnEarlierFailureIsReplaced) {
  leaveFreedPages(languagesPath());
  QFile leftover(languagesPath() + QStringLiteral(".compacting.part"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.write("not a database");
  leftover.close();
  EXPECT_EQ(DatabaseMaintenance::compactDatabase(languagesPath(), 0), DatabaseMaintenance::CompactOutcome::Compacted);
  EXPECT_FALSE(leftover.exists());
}

TEST_F(Compaction, TheCompletionEventWaitsForTheConnectionToOpenAgain) {
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  // The main database is gone when the object wants its connection back.
  ASSERT_TRUE(QFile::rename(mainPath(), mainPath() + QStringLiteral(".moved")));
  QStringList databases{languagesPath()};
  const platform::Error error = platform::testing::expectedError([&] { backup.CompactDB(databases); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::OpenConnection|Backup::CompactDB")))
      << error.source().toStdString();
  EXPECT_TRUE(events.events.isEmpty());
  // Back in place, the next call completes and the object is usable again.
  ASSERT_TRUE(QFile::rename(mainPath() + QStringLiteral(".moved"), mainPath()));
  backup.CompactDB(databases);
  EXPECT_EQ(events.events, QStringList({"DatabaseCompactingCompleted"}));
}

TEST_F(Compaction, AFailedCompactionEndsTheCallAndLeavesTheObjectUsable) {
  Backup backup;
  RecordedEvents events;
  backup.setEventListener(&events);
  QStringList databases{folder.filePath(QStringLiteral("missing.db")), languagesPath()};
  const platform::Error error = platform::testing::expectedError([&] { backup.CompactDB(databases); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Backup::CompactDB"))) << error.source().toStdString();
  EXPECT_TRUE(events.events.isEmpty());
  // The object's connection came back: a run works.
  backup.BackupAndArchive();
  EXPECT_EQ(events.events.last(), QStringLiteral("BackupCompleted"));
}
