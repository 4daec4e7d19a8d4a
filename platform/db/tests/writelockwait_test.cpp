// A connection that meets the database's write lock held: held by a thread of this process that works
// (its commit waits on a slow disk), it waits for as long as that takes, past its own wait; held by another
// program, or by a connection of this process that does nothing with the disk, it gives up after its wait
// and says which held it. The engine's failures say what the system said and what to look at.
#include "platform/db/writelockwait.h"

#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/enginefailure.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "platform/db/tests/otherprogram.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QThread>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

namespace platform::db {
namespace {

using testing::FullDiskVfs;
using testing::TestDatabase;

constexpr int kShortWaitMs = 50;

// A write on a thread of its own, through a connection that waits kShortWaitMs for the lock: its error, if
// it failed, once it ended.
class WriteOnItsThread {
 public:
  WriteOnItsThread(const QString& path, const char* sql)
      : m_thread([this, path, sql] {
          try {
            Connection::open(path, Connection::OpenMode::ExistingFile, kShortWaitMs)->Execute(QString::fromLatin1(sql));
          } catch (const platform::Error& e) {
            m_error = e.description();
            m_failure = EngineFailure::takeLast();
          }
          m_done = true;
        }) {}
  ~WriteOnItsThread() { end(); }
  bool done() const { return m_done; }
  std::optional<QString> error() {
    end();
    return m_error;
  }
  const std::optional<EngineFailure>& failure() const { return m_failure; }

 private:
  void end() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::optional<QString> m_error;
  std::optional<EngineFailure> m_failure;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// Until `holds`, looking every few milliseconds.
void waitUntil(const std::function<bool()>& holds) {
  while (!holds()) QThread::msleep(2);
}

TEST(WriteLockWait, AWriterWaitsPastItsWaitForThisProcesssOwnThreadWhoseCommitWaitsOnTheDisk) {
  FullDiskVfs disk;
  TestDatabase db;
  disk.holdFlushesOfOtherThreads();
  // This process's other thread commits, and its flush waits on the disk while it holds the lock.
  WriteOnItsThread holder(db.path(), "INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (1, 11)");
  waitUntil([&] { return disk.flushesWaiting() == 1; });
  const uint64_t waitsBefore = WriteLockWait::waitsPastTheirLength();
  WriteOnItsThread waiter(db.path(), "INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (2, 22)");
  // Until its wait has run past its length (or it gave up).
  waitUntil([&] { return WriteLockWait::waitsPastTheirLength() > waitsBefore || waiter.done(); });
  EXPECT_FALSE(waiter.done());
  disk.releaseFlushes();
  EXPECT_EQ(holder.error(), std::nullopt);
  EXPECT_EQ(waiter.error(), std::nullopt);
  EXPECT_EQ(db.main()->scalar(QStringLiteral("SELECT COUNT(*) FROM Kits")).toInt(), 2);
}

// Who holds the lock, and what the writer that gave up says of it.
TEST(WriteLockWait, AHolderThatDoesNothingWithTheDiskIsGivenUpOnAndNamed) {
  TestDatabase db;
  const struct {
    const char* name;
    bool ofThisProgram;
    QString said;
    QString toLookAt;
  } cases[] = {
      {"another program", false,
       QStringLiteral("database is locked (another program held its write lock for more than the 0.05 s this program "
                      "waits for it): %1"),
       QStringLiteral("look for the program that has %1 open").arg(db.path())},
      {"a connection of this program that does nothing", true,
       QStringLiteral("database is locked (a connection of this program held its write lock for 0.05 s without "
                      "writing to the disk): %1"),
       QStringLiteral("the event log names the work that failed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3* foreign = nullptr;
    std::shared_ptr<Connection> own;
    if (c.ofThisProgram) {
      own = db.connect();
      own->BeginTrans();
    } else {
      // Opened past the observing file system, as another program's connection is.
      ASSERT_EQ(sqlite3_open_v2(db.path().toUtf8().constData(), &foreign, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(foreign, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    WriteOnItsThread waiter(db.path(), "INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (3, 33)");
    const std::optional<QString> error = waiter.error();
    if (own) own->RollbackTrans();
    if (foreign) sqlite3_close_v2(foreign);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, c.said.arg(db.path()));
    ASSERT_TRUE(waiter.failure().has_value());
    EXPECT_EQ(waiter.failure()->resultCode & 0xFF, SQLITE_BUSY);
    EXPECT_EQ(waiter.failure()->heldByThisProgram, c.ofThisProgram);
    // Held from within this process, by no other program's process.
    EXPECT_EQ(waiter.failure()->lockHolder, 0);
    EXPECT_TRUE(waiter.failure()->whatToLookAt().contains(c.toLookAt)) << waiter.failure()->whatToLookAt().toStdString();
  }
}

// Held by a process of another program: the writer that gave up names that process, as the system lists
// the holder of the engine's write lock; held by this process's own connection opened past the observing
// file system (above), no process is named.
TEST(WriteLockWait, AnotherProgramsProcessThatHoldsTheLockIsNamed) {
  TestDatabase db;
  testing::OtherProgram holder(db.path(), "BEGIN IMMEDIATE");
  ASSERT_TRUE(holder.holding());
  WriteOnItsThread waiter(db.path(), "INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (4, 44)");
  const std::optional<QString> error = waiter.error();
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith(QStringLiteral("database is locked (another program held its write lock for more than the "
                                               "0.05 s this program waits for it: process %1 of the account ")
                                    .arg(holder.pid())))
      << error->toStdString();
  ASSERT_TRUE(waiter.failure().has_value());
  EXPECT_FALSE(waiter.failure()->heldByThisProgram);
  EXPECT_EQ(waiter.failure()->lockHolder, holder.pid());
}

// A write the disk or the system refuses: the error says what the system said, and what to look at
// names the cause and the setting or limit behind it.
TEST(WriteLockWait, AFailedWriteSaysTheSystemsWordsAndWhatToLookAt) {
  const struct {
    const char* name;
    int resultCode;
    int systemError;
    QString said;       // in the error's description
    QString toLookAt;   // in what to look at
  } cases[] = {
      {"an I/O error", SQLITE_IOERR_WRITE, EIO, QStringLiteral("disk I/O error"), QStringLiteral("the disk answered with an I/O error to a write")},
      {"a full disk", SQLITE_FULL, ENOSPC, QStringLiteral("database or disk is full"), QStringLiteral("the disk is full: free room")},
      {"no memory", SQLITE_NOMEM, ENOMEM, QStringLiteral("out of memory"), QStringLiteral("out of memory")},
      {"too many open files", SQLITE_CANTOPEN, EMFILE, QStringLiteral("Too many open files"), QStringLiteral("ulimit -n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FullDiskVfs disk;
    TestDatabase db;
    disk.failWith(c.resultCode, c.systemError);
    std::optional<QString> error;
    try {
      const std::shared_ptr<Connection> connection = db.connect();
      connection->runAtomically([&] {
        for (int i = 10; i < 60; ++i)
          connection->Execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (?, ?)"), {i, i});
      });
    } catch (const platform::Error& e) {
      error = e.description();
    }
    disk.failNothing();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(c.said)) << error->toStdString();
    const std::optional<EngineFailure> failure = EngineFailure::takeLast();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->whatToLookAt().contains(c.toLookAt)) << failure->whatToLookAt().toStdString();
  }
}

}  // namespace
}  // namespace platform::db
