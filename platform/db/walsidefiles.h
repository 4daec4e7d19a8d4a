#pragma once
// The side files of a database in write-ahead-log mode (`<file>-wal`, `<file>-shm`) as the file
// system holds them. The engine maps the log's index (-shm) into memory and reads and writes it
// there; a page of that mapping for which the file system holds no block (a sparse file left by an
// earlier process, or one extended by truncation) needs a free block the moment it is touched, and
// on a full file system the kernel answers with SIGBUS instead of an error code. So before a
// database is opened, the blocks of an existing index file are allocated for real: a full file
// system then shows as an error naming the file, and once there is room the files are used as
// they are.
#include <QString>

namespace platform::db {

class WalSideFiles {
 public:
  // Allocates every block of the database's existing -shm file (nothing happens when there is none,
  // when all its blocks are there, or when the file system cannot allocate ahead and allocates as it
  // is written). When this process already has the file open, the engine's own descriptor is used
  // and no descriptor is closed: that would drop the engine's locks on the file. Raises a DbError
  // naming the file when there is no room on the file system or the file cannot be reached.
  static void reserveIndexBlocks(const QString& databasePath);
  static QString indexPath(const QString& databasePath) { return databasePath + QStringLiteral("-shm"); }
};

}  // namespace platform::db
