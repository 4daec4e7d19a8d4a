#include "platform/db/databasemaintenance.h"
#include "platform/db/unfinishedfile.h"

#include "platform/core/fileaccess.h"
#include "platform/db/databasehandle.h"
#include "platform/db/dberror.h"
#include "platform/db/filecopy.h"
#include "platform/db/processdescriptors.h"
#include "platform/db/wallockobserver.h"
#include "platform/db/walsidefiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::db {

namespace {

// Pages per step of a copy (64 MiB of 4 KiB pages): progress a person can follow, while each step
// is long enough that the engine's per-step work stays small beside the copying.
constexpr int kPagesPerStep = 16384;

// Copies every page of `from` into `to` in steps, telling the progress after each.
void copyPages(const DatabaseHandle& to, const DatabaseHandle& from, const DatabaseMaintenance::Progress& progress, int pagesPerStep) {
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!backup) throw DbError::fromEngine(to.get(), sqlite3_errcode(to.get()));
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_backup_step(backup, pagesPerStep);
    if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) {
      const int64_t count = sqlite3_backup_pagecount(backup);
      progress(count - sqlite3_backup_remaining(backup), count);
    }
  } while (rc == SQLITE_OK);
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE)
    throw DbError::fromEngineMessage(
        rc, QStringLiteral("%1%2: copying %3 to %4")
                .arg(QString::fromUtf8(sqlite3_errstr(rc)), DatabaseHandle::systemReason(to.get()), from.path(), to.path()));
  to.check(finished);
}

void renameOnto(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    throw FileCopy::fileError(QStringLiteral("cannot rename onto"), to);
  DatabaseMaintenance::syncPath(QFileInfo(to).absolutePath());
}

// Puts the copy at `path` (a whole database in its file alone, of this process only) into
// rollback-journal mode: the header's write and read versions (bytes 18 and 19) go from 2, write-ahead
// logging, to 1, as the engine sets them when it leaves that mode after a checkpoint. The file then
// stands by itself: it is read with no -wal or -shm beside it, and a reader leaves none there. Done on
// the bytes, so that it needs no side file (and no free inode) of its own.
void toRollbackJournal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) throw FileCopy::fileError(QStringLiteral("cannot open"), path);
  constexpr qint64 kVersionsAt = 18;
  QByteArray versions;
  if (file.seek(kVersionsAt)) versions = file.read(2);
  if (versions == QByteArray("\x01\x01", 2)) return;
  if (versions != QByteArray("\x02\x02", 2))
    throw DbError::fromEngineMessage(SQLITE_CORRUPT, QStringLiteral("the copy %1 has no database header").arg(path));
  if (!file.seek(kVersionsAt) || file.write("\x01\x01", 2) != 2 || !file.flush())
    throw FileCopy::fileError(QStringLiteral("cannot write"), path);
}

}  // namespace

bool DatabaseMaintenance::syncPath(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

DatabaseMaintenance::CopyRoad DatabaseMaintenance::copyDatabase(const QString& source, const QString& destination,
                                                                  const Progress& progress) {
  const QString part = destination + QStringLiteral(".part");
  QFile::remove(part);
  try {
    const DatabaseHandle from(source, SQLITE_OPEN_READWRITE, 5000, WalLockObserver::vfsName());
    // Whatever of the log a checkpoint can move into the file now without waiting for anyone, so that
    // the snapshot below is more often the file alone. Refused or partial, the copy is as sound. (A
    // first read opens the log: before it the connection has none to checkpoint.)
    from.text("SELECT count(*) FROM sqlite_schema");
    sqlite3_wal_checkpoint_v2(from.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // One read transaction over the whole copy: every step reads the same snapshot, and writers of
    // other connections go on in the write-ahead log without restarting the copy.
    from.exec("BEGIN");
    from.text("SELECT count(*) FROM sqlite_schema");
    CopyRoad road = CopyRoad::PageByPage;
    // The engine holds read lock 0 for this snapshot only when it reads nothing from the log; while
    // it is held no checkpoint writes into the file. So the file is the snapshot, byte for byte,
    // until the COMMIT below. The file is read through a descriptor the engine already has open: a
    // descriptor of our own, closed, would drop the engine's locks on the file.
    const int sourceFd = WalLockObserver::sharedReadLock(from.get()) == 0 ? ProcessDescriptors::readableOn(source) : -1;
    if (sourceFd >= 0) {
      const int64_t pageSize = from.text("PRAGMA page_size").toLongLong();
      const int64_t pageCount = from.text("PRAGMA page_count").toLongLong();
      if (progress) progress(0, pageCount);
      FileCopy::copy(sourceFd, source, part, pageSize * pageCount, [&](int64_t done, int64_t) {
        if (progress) progress(done / pageSize, pageCount);
      });
      if (WalLockObserver::sharedReadLock(from.get()) != 0)
        throw DbError::fromEngineMessage(SQLITE_INTERNAL,
                                         QStringLiteral("the snapshot of %1 was given up during its copy").arg(source));
      road = CopyRoad::WholeFile;
    } else {
      const DatabaseHandle to(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
      // The copy is read by whoever may read the database, and by no one else, before a page is in it.
      platform::FileAccess::copyAccess(source, part);
      // A private file until the rename: it needs no journal, and the sync below makes it durable.
      to.exec("PRAGMA journal_mode=OFF");
      to.exec("PRAGMA synchronous=OFF");
      copyPages(to, from, progress, kPagesPerStep);
    }
    from.exec("COMMIT");
    toRollbackJournal(part);
    if (!syncPath(part)) throw FileCopy::fileError(QStringLiteral("cannot sync"), part);
    renameOnto(part, destination);
    return road;
  } catch (...) {
    QFile::remove(part);
    throw;
  }
}

DatabaseMaintenance::CompactOutcome DatabaseMaintenance::compactDatabase(const QString& path, int waitMs, PageUse* use) {
  if (!QFileInfo::exists(path)) throw FileCopy::fileError(QStringLiteral("no database at"), path);
  const DatabaseHandle live(path, SQLITE_OPEN_READWRITE, waitMs);
  const QString image = path + QStringLiteral(".compacting.part");
  PageUse pages;
  pages.freePages = live.text("PRAGMA freelist_count").toLongLong();
  pages.pageCount = live.text("PRAGMA page_count").toLongLong();
  if (use) *use = pages;
  if (pages.freePages * kPagesPerFreePageWorthCompacting < pages.pageCount) {
    UnfinishedFile(image).remove();  // a leftover of a compaction that was killed
    return CompactOutcome::LittleToReclaim;
  }
  // In exclusive locking mode the first transaction takes the file for this connection alone and keeps
  // it until the connection closes; it waits (the engine sleeps) while others hold the file open.
  live.exec("PRAGMA locking_mode=EXCLUSIVE");
  const int rc = live.tryExec("BEGIN EXCLUSIVE");
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return CompactOutcome::InUse;
  live.check(rc);
  live.exec("COMMIT");

  // Held by this connection alone from here: the image is this compaction's. Named as unfinished (never
  // as a copy), it is removed however the compaction ends (a leftover of one that was killed first).
  const UnfinishedFile unfinished(image);
  unfinished.remove();
  {
    live.text("VACUUM INTO ?", image);
    if (!syncPath(image)) throw FileCopy::fileError(QStringLiteral("cannot sync"), image);
    {
      const DatabaseHandle compacted(image, SQLITE_OPEN_READWRITE, waitMs);
      const QString verdict = compacted.text("PRAGMA quick_check");
      if (verdict != QStringLiteral("ok"))
        throw DbError::fromEngineMessage(SQLITE_CORRUPT, QStringLiteral("compacted image of %1 failed its check: %2")
                                                             .arg(path, verdict));
      // One transaction of the live connection: the file keeps its identity and changes all at once.
      copyPages(live, compacted, {}, -1);
    }
    live.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return CompactOutcome::Compacted;
}

void DatabaseMaintenance::copyFileDurably(const QString& source, const QString& destination) {
  const QString part = destination + QStringLiteral(".part");
  FileCopy::copy(source, part);
  try {
    renameOnto(part, destination);
  } catch (...) {
    QFile::remove(part);
    throw;
  }
}

}  // namespace platform::db
