// The read lock the engine holds for a snapshot, as the observing file system sees it: lock 0 exactly
// when the snapshot reads nothing from the write-ahead log, and a checkpoint then leaves the database
// file alone.
#include "platform/db/wallockobserver.h"

#include "platform/db/connection.h"
#include "platform/db/processdescriptors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace platform::db {
namespace {

class ObservedReader {
 public:
  explicit ObservedReader(const QString& path) {
    sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, WalLockObserver::vfsName());
  }
  ~ObservedReader() { sqlite3_close_v2(m_db); }
  ObservedReader(const ObservedReader&) = delete;
  ObservedReader& operator=(const ObservedReader&) = delete;
  sqlite3* db() const { return m_db; }
  int exec(const char* sql) const { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
  // Starts a read transaction: its snapshot is held until end().
  int begin() const { return exec("BEGIN; SELECT count(*) FROM Rows;"); }
  void end() const { exec("COMMIT"); }

 private:
  sqlite3* m_db = nullptr;
};

class WalLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    writer = Connection::open(path(), Connection::OpenMode::CreateIfMissing);
    writer->executeScript(QStringLiteral("CREATE TABLE Rows (Id INTEGER PRIMARY KEY, Data TEXT)"));
    add();
  }
  QString path() const { return dir.filePath(QStringLiteral("locks.mdb")); }
  void add() { writer->Execute(QStringLiteral("INSERT INTO Rows (Data) VALUES (?)"), {QString(3000, QLatin1Char('r'))}); }
  // The log's frames and those a checkpoint moved into the file, as a passive checkpoint reports them.
  std::pair<int, int> checkpoint() {
    int log = -1;
    int moved = -1;
    sqlite3_wal_checkpoint_v2(writer->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &log, &moved);
    return {log, moved};
  }

  QTemporaryDir dir;
  std::shared_ptr<Connection> writer;
};

TEST_F(WalLocks, ASnapshotOfTheFileAloneHoldsLockZeroAndKeepsCheckpointsOut) {
  writer->executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  const ObservedReader reader(path());
  EXPECT_EQ(WalLockObserver::sharedReadLock(reader.db()), -1) << "no transaction, no lock";
  ASSERT_EQ(reader.begin(), SQLITE_OK);
  EXPECT_EQ(WalLockObserver::sharedReadLock(reader.db()), 0);
  // Commits go on in the log, and none of them reaches the file while the snapshot is held.
  add();
  add();
  const auto [log, moved] = checkpoint();
  EXPECT_GT(log, 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(WalLockObserver::sharedReadLock(reader.db()), 0);
  reader.end();
  EXPECT_EQ(WalLockObserver::sharedReadLock(reader.db()), -1);
  const auto [logAfter, movedAfter] = checkpoint();
  EXPECT_EQ(movedAfter, logAfter) << "once the snapshot is given up the checkpoint completes";
}

TEST_F(WalLocks, ASnapshotThatReadsFromTheLogHoldsAnotherLock) {
  // An older reader keeps the newest frames in the log, so the next snapshot needs them from there.
  const ObservedReader older(path());
  ASSERT_EQ(older.begin(), SQLITE_OK);
  add();
  const ObservedReader reader(path());
  ASSERT_EQ(reader.begin(), SQLITE_OK);
  EXPECT_GT(WalLockObserver::sharedReadLock(reader.db()), 0);
}

TEST_F(WalLocks, AConnectionOpenedOtherwiseIsNotObserved) {
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "BEGIN; SELECT count(*) FROM Rows;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(WalLockObserver::sharedReadLock(plain), -1);
  sqlite3_close_v2(plain);
}

TEST(ProcessDescriptors, FindsADescriptorOpenForReadingOrWritingOnTheSameFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("file"));
  const QString other = dir.filePath(QStringLiteral("other"));
  for (const QString& name : {path, other}) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(ProcessDescriptors::readableOn(path), -1);
  const int writeOnly = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  EXPECT_EQ(ProcessDescriptors::readableOn(path), -1) << "a write-only descriptor cannot be read";
  EXPECT_EQ(ProcessDescriptors::writableOn(path), writeOnly);
  const int readable = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readable, 0);
  EXPECT_EQ(ProcessDescriptors::readableOn(path), readable);
  EXPECT_EQ(ProcessDescriptors::writableOn(path), writeOnly);
  EXPECT_EQ(ProcessDescriptors::readableOn(other), -1);
  // The same file under another name is the same file.
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("alias")).constData()), 0);
  EXPECT_EQ(ProcessDescriptors::readableOn(dir.filePath(QStringLiteral("alias"))), readable);
  EXPECT_EQ(ProcessDescriptors::readableOn(dir.filePath(QStringLiteral("missing"))), -1);
  ::close(readable);
  ::close(writeOnly);
}

}  // namespace
}  // namespace platform::db
