#pragma once
// Maintenance of whole database files: a consistent copy of a database that other connections may be
// writing, and compaction in place.
//
// Both work on connections of their own, outside Connection, because they need the engine's backup
// interface and exclusive locking, which Connection refuses to its users on purpose.
#include <QString>
#include <cstdint>
#include <functional>

namespace platform::db {

class DatabaseMaintenance {
 public:
  // Pages copied so far and the database's page count.
  using Progress = std::function<void(int64_t pagesDone, int64_t pageCount)>;

  // How a copy was made: the database file whole, or the engine's page copy.
  enum class CopyRoad { WholeFile, PageByPage };
  // Copies the database at `source` to `destination` as one snapshot: the rows committed when the
  // copy began, committed pages still in the source's write-ahead log included, while other
  // connections go on writing. When the engine proves that the snapshot reads nothing from the log,
  // the file is copied whole by the kernel; otherwise page by page through the engine. The copy is
  // written beside the destination, synced to disk and then renamed onto it, so `destination` is
  // either the complete copy or untouched. The copy is in rollback-journal mode: it needs no -wal or
  // -shm file beside it, and a reader leaves none there. Failures raise the engine's error (or the file
  // system's, as an engine error with the path in the description).
  static CopyRoad copyDatabase(const QString& source, const QString& destination, const Progress& progress = {});

  enum class CompactOutcome { Compacted, InUse, LittleToReclaim };
  // The pages of a database and those of them that are free (on the free list).
  struct PageUse {
    int64_t freePages = 0;
    int64_t pageCount = 0;
  };
  // A compaction rewrites the whole file, and gives back only the free pages: it is worth that when
  // at least one page in this many is free. Below, the next rows stored take up the free pages again
  // anyway, and the file is at most that share larger than it need be.
  static constexpr int64_t kPagesPerFreePageWorthCompacting = 20;
  // Compacts the database at `path` when it has enough free pages and no other connection holds it
  // open. With fewer free pages than one in kPagesPerFreePageWorthCompacting it answers
  // LittleToReclaim at once (removing a leftover image of an earlier failure) and leaves the file as
  // it is; `use`, when given, receives the counts either way. Otherwise it waits up to `waitMs` for
  // the others to close (sleeping in the engine, never spinning), and when they stay answers InUse
  // and leaves the file alone. The compacted image is written beside the file under a name that says
  // it is unfinished (`path` + ".compacting.part", any leftover of an earlier failure replaced), synced
  // and checked, and then put into the file in one transaction of the engine, so a crash leaves either
  // the old or the compacted database, and a connection that opens the file meanwhile waits and then
  // sees the compacted one. The image and its journal are removed afterwards however the compaction
  // ends, and by a signal that ends a program that asked for it (UnfinishedFile::removeOnSignal).
  static CompactOutcome compactDatabase(const QString& path, int waitMs, PageUse* use = nullptr);

  // Flushes a file's (or a folder's) data to the disk; false when the path cannot be opened or synced.
  static bool syncPath(const QString& path);
  // Copies a plain file the same way: beside, synced, renamed onto the destination. Raises on failure.
  static void copyFileDurably(const QString& source, const QString& destination);
};

}  // namespace platform::db
