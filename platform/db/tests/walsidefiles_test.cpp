#include "platform/db/walsidefiles.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"
#include "platform/db/processdescriptors.h"
#include "platform/db/tests/otherprogram.h"
#include "platform/core/testing/loopfilesystem.h"
#include "platform/core/testing/smalltmpfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::db {
namespace {

using platform::testing::expectedError;
using platform::testing::LoopFileSystem;
using platform::testing::SmallTmpfs;

// What became of a piece of work run in a process of its own.
struct Outcome {
  int signal = 0;      // the signal that ended the process, 0 when it ended by itself
  int exitCode = -1;
  QString message;     // what the work reported
};

// Runs `work` in a child process: a crash there (SIGBUS) is seen here as the signal that ended it.
// `work` answers its message; an error it raises ends the child with exit code 3 and its description.
Outcome inChildProcess(const std::function<QString()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    int code = 0;
    QByteArray text;
    try {
      text = work().toUtf8();
    } catch (const platform::Error& error) {
      text = error.description().toUtf8();
      code = 3;
    }
    if (::write(channel[1], text.constData(), text.size()) < 0) code = 4;
    ::_exit(code);
  }
  ::close(channel[1]);
  Outcome outcome;
  QByteArray text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  outcome.message = QString::fromUtf8(text);
  return outcome;
}

qint64 countRows(const QString& path) {
  auto connection = Connection::open(path);
  return connection->scalar(QStringLiteral("SELECT count(*) FROM Results")).toLongLong();
}

// The two ways a program opens a database: a connection, and a copy (as a backup makes one) into
// `copy`; each answers the rows it counts.
struct Opener {
  const char* name;
  std::function<QString()> open;
};
std::vector<Opener> openersOf(const QString& path, const QString& copy) {
  return {
      {"a connection", [path] { return QString::number(countRows(path)); }},
      {"a copy of the database",
       [path, copy] {
         DatabaseMaintenance::copyDatabase(path, copy);
         return QString::number(countRows(copy));
       }},
  };
}

TEST(WalSideFiles, ASparseLogIndexOnAFullFileSystemIsAClearErrorAndWorksOnceThereIsRoom) {
  SmallTmpfs fs(512 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << fs.reason().toStdString();
  QTemporaryDir elsewhere;
  const QString path = fs.filePath(QStringLiteral("results.mdb"));
  const QString index = WalSideFiles::indexPath(path);
  {
    auto connection = Connection::open(path, Connection::OpenMode::CreateIfMissing);
    connection->executeScript(QStringLiteral(
        "CREATE TABLE Results (Id INTEGER PRIMARY KEY, Value TEXT);"
        "INSERT INTO Results (Value) VALUES ('a'), ('b'), ('c');"));
  }

  const std::vector<Opener> openers = openersOf(path, elsewhere.filePath(QStringLiteral("copy.mdb")));
  qint64 rows = 3;
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    {
      testing::OtherProgram other(path, "SELECT count(*) FROM Results");
      ASSERT_TRUE(other.holding());
      // The index as an earlier program may leave it: its full size, without the blocks behind it.
      const qint64 size = QFileInfo(index).size();
      ASSERT_GT(size, 0);
      ASSERT_TRUE(QFile::resize(index, 0));
      ASSERT_TRUE(QFile::resize(index, size));
      ASSERT_GT(fs.fill(), 0);

      const Outcome full = inChildProcess(opener.open);
      EXPECT_EQ(full.signal, 0) << "the opening process died of signal " << full.signal;
      EXPECT_EQ(full.exitCode, 3) << full.message.toStdString();
      EXPECT_TRUE(full.message.contains(index)) << full.message.toStdString();
      EXPECT_TRUE(full.message.contains(QStringLiteral("the disk is full"))) << full.message.toStdString();

      ASSERT_TRUE(QFile::remove(fs.filePath(QStringLiteral("filler"))));
      const Outcome roomy = inChildProcess(opener.open);
      EXPECT_EQ(roomy.signal, 0);
      EXPECT_EQ(roomy.exitCode, 0) << roomy.message.toStdString();
      EXPECT_EQ(roomy.message, QString::number(rows));
      // Used as usual, while the other program still holds the files.
      auto connection = Connection::open(path);
      EXPECT_EQ(connection->Execute(QStringLiteral("INSERT INTO Results (Value) VALUES ('d')")), 1);
      ++rows;
      EXPECT_EQ(connection->scalar(QStringLiteral("SELECT count(*) FROM Results")).toLongLong(), rows);
    }
    EXPECT_EQ(countRows(path), rows);
  }
}

// Whether the file system holds a block for every byte of the file (no hole in it).
bool allBlocksThere(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
  return int64_t(status.st_blocks) * 512 >= int64_t(status.st_size);
}

// A database of 512-byte pages, so that a log too long for the index's first part stays small.
void makeSmallPagedDatabase(const QString& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA page_size=512; CREATE TABLE Results (Id INTEGER PRIMARY KEY, Value BLOB);"
                         "INSERT INTO Results (Value) VALUES ('a'), ('b'), ('c'); PRAGMA journal_mode=WAL;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

TEST(WalSideFiles, EveryPartOfTheLogIndexHasItsBlocksOnAFileSystemOfSmallBlocks) {
  // The engine makes each part of the index by writing one byte per 4 KiB page; with 1 KiB blocks
  // the rest of each page would be a hole that the mapped index writes into.
  LoopFileSystem fs(24 * 1024 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << fs.reason().toStdString();
  const QString path = fs.filePath(QStringLiteral("results.mdb"));
  const QString index = WalSideFiles::indexPath(path);
  makeSmallPagedDatabase(path);

  auto writer = Connection::open(path);
  EXPECT_EQ(writer->scalar(QStringLiteral("SELECT count(*) FROM Results")).toLongLong(), 3);
  EXPECT_EQ(QFileInfo(index).size(), 32 * 1024) << "the index's first part, made at the open";
  EXPECT_TRUE(allBlocksThere(index));

  // A snapshot held keeps the log from starting over; one commit of more pages than the first part
  // indexes (4,062 frames) makes the engine grow the index by a part while it is open.
  auto reader = Connection::open(path);
  reader->beginRead();
  EXPECT_EQ(reader->scalar(QStringLiteral("SELECT count(*) FROM Results")).toLongLong(), 3);
  writer->Execute(QStringLiteral("INSERT INTO Results (Value) VALUES (zeroblob(2300000))"));
  EXPECT_GE(QFileInfo(index).size(), 64 * 1024) << "the index grew by a part";
  EXPECT_TRUE(allBlocksThere(index));
  reader->endRead();
  EXPECT_EQ(reader->scalar(QStringLiteral("SELECT count(*) FROM Results")).toLongLong(), 4);
}

TEST(WalSideFiles, OpeningOnAFullFileSystemOfSmallBlocksEndsInAnErrorNamingTheDiskAtEveryFillLevel) {
  LoopFileSystem fs(24 * 1024 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << fs.reason().toStdString();
  const QString path = fs.filePath(QStringLiteral("results.mdb"));
  const QString copy = fs.filePath(QStringLiteral("copy.mdb"));
  makeSmallPagedDatabase(path);

  const std::vector<Opener> openers = openersOf(path, copy);
  int refused = 0;
  int opened = 0;
  // From a full disk to room for the index (32 KiB) and the copy; the engine's one byte a page of the
  // index takes 8 KiB of it.
  for (const qint64 room : {0, 4, 7, 8, 9, 10, 11, 12, 13, 16, 24, 31, 32, 33, 40, 48, 64}) {
    for (const Opener& opener : openers) {
      SCOPED_TRACE(std::string(opener.name) + ", " + std::to_string(room) + " KiB free");
      // What a process that ended by an error leaves is cleared; nothing was written to the log.
      for (const QString& file : {path + "-wal", WalSideFiles::indexPath(path), copy, copy + "-wal", WalSideFiles::indexPath(copy)})
        QFile::remove(file);
      fs.leaveRoom(room * 1024);
      const Outcome outcome = inChildProcess(opener.open);
      ASSERT_EQ(outcome.signal, 0) << "the opening process died of signal " << outcome.signal;
      if (outcome.exitCode == 0) {
        EXPECT_EQ(outcome.message, QStringLiteral("3"));
        ++opened;
        continue;
      }
      ++refused;
      EXPECT_EQ(outcome.exitCode, 3) << outcome.message.toStdString();
      EXPECT_TRUE(outcome.message.contains(QStringLiteral("full")) ||
                  outcome.message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
          << outcome.message.toStdString();
      EXPECT_TRUE(outcome.message.contains(fs.path())) << outcome.message.toStdString();
    }
  }
  fs.free();
  EXPECT_GT(refused, 0) << "a full disk refused no opener";
  EXPECT_GT(opened, 0) << "room enough opened nothing";
  EXPECT_EQ(countRows(path), 3);
}

TEST(WalSideFiles, OpeningAnotherConnectionKeepsTheLocksOfThisProcesssSnapshots) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("results.mdb"));
  auto writer = Connection::open(path, Connection::OpenMode::CreateIfMissing);
  writer->executeScript(QStringLiteral(
      "CREATE TABLE Results (Id INTEGER PRIMARY KEY, Value TEXT);"
      "INSERT INTO Results (Value) VALUES ('a');"
      "PRAGMA wal_checkpoint(TRUNCATE);"));
  // A snapshot of the file alone: no checkpoint may write into the file while it is held.
  auto reader = Connection::open(path);
  ASSERT_EQ(sqlite3_exec(reader->handle(), "BEGIN; SELECT count(*) FROM Results;", nullptr, nullptr, nullptr), SQLITE_OK);
  writer->Execute(QStringLiteral("INSERT INTO Results (Value) VALUES ('b')"));
  // Another program's checkpoint (the engine's shell, a process of its own from its start): the
  // frames it moved into the file and those in the log.
  const auto checkpointElsewhere = [&]() -> std::pair<int, int> {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);")});
    if (!shell.waitForFinished(30000)) return {-1, -1};
    const QStringList answer = QString::fromUtf8(shell.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
    return answer.size() == 3 ? std::make_pair(answer[2].toInt(), answer[1].toInt()) : std::make_pair(-1, -1);
  };
  struct Opener {
    const char* name;
    std::function<void()> open;
  };
  const std::vector<Opener> openers = {
      {"a connection", [&] { Connection::open(path)->scalar(QStringLiteral("SELECT count(*) FROM Results")); }},
      {"a copy", [&] { DatabaseMaintenance::copyDatabase(path, dir.filePath(QStringLiteral("copy.mdb"))); }},
  };
  // The index whole, and with its last page's block given back (bytes that hold zeros in an index
  // this small), so that the opener finds blocks missing. The hole is made through the engine's own
  // descriptor: closing one of ours would drop the locks by itself.
  const int engineIndex = ProcessDescriptors::writableOn(WalSideFiles::indexPath(path));
  ASSERT_GE(engineIndex, 0);
  for (const bool holed : {false, true}) {
    for (const Opener& opener : openers) {
      SCOPED_TRACE(std::string(opener.name) + (holed ? ", the index with a hole" : ", the index whole"));
      if (holed) {
        const off_t size = ::lseek(engineIndex, 0, SEEK_END);
        ASSERT_EQ(::fallocate(engineIndex, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size - 4096, 4096), 0);
      }
      opener.open();
      const auto [moved, log] = checkpointElsewhere();
      EXPECT_GT(log, 0);
      EXPECT_EQ(moved, 0);
    }
  }
  EXPECT_EQ(reader->scalar(QStringLiteral("SELECT count(*) FROM Results")).toInt(), 1);
  sqlite3_exec(reader->handle(), "COMMIT", nullptr, nullptr, nullptr);
  const auto [moved, log] = checkpointElsewhere();
  EXPECT_GT(log, 0);
  EXPECT_EQ(moved, log) << "once the snapshot is given up the checkpoint completes";
}

TEST(WalSideFiles, DatabasesAreNotReadThroughAMemoryMap) {
  // A mapped page that a full disk cannot back is SIGBUS, not an error: the map stays off.
  QTemporaryDir dir;
  auto connection = Connection::open(dir.filePath(QStringLiteral("map.mdb")), Connection::OpenMode::CreateIfMissing);
  const auto mapSize = [&] {
    Connection::Lease pragma = connection->prepareCached(QStringLiteral("PRAGMA mmap_size"));
    return pragma->step() ? pragma->value(0).toLongLong() : -1;
  };
  EXPECT_EQ(mapSize(), 0);
  expectedError([&] { connection->executeScript(QStringLiteral("PRAGMA mmap_size=268435456")); });
  EXPECT_EQ(mapSize(), 0);
}

}  // namespace
}  // namespace platform::db
