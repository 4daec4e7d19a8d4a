#pragma once
// The side files of a database in write-ahead-log mode (`<file>-wal`, `<file>-shm`) as the file
// system holds them. The engine maps the log's index (-shm) into memory, a part of 32 KiB at a time,
// and reads and writes it there. A page of that mapping for which the file system holds no block
// needs a free block the moment it is written, and on a full file system the kernel answers with
// SIGBUS instead of an error code. Such pages are common: the engine makes a part by writing one
// byte at the end of each 4 KiB page, so on a file system with smaller blocks the rest of each page
// stays a hole; an index left sparse by another program is another way.
//
// So every part of the index gets all its blocks allocated just before the engine maps it, in every
// process of this system and for every part (the first at the open, and those the log grows into
// later). Without room the engine's map fails instead: the statement fails with the engine's I/O
// error for the index, and the file system's reason (ENOSPC) is the connection's system error, which
// DbError turns into a full disk naming the index file.
#include <QString>

namespace platform::db {

class WalSideFiles {
 public:
  // Installs the allocation before mapping in the engine's file layer, once per process; later calls
  // change nothing. Call it before the engine opens a database (Connection and DatabaseMaintenance
  // do). Answers whether it is in place (false only where the engine offers no way to do it).
  static bool allocateIndexBeforeMapping();
  static QString indexPath(const QString& databasePath) { return databasePath + QStringLiteral("-shm"); }
  static QString logPath(const QString& databasePath) { return databasePath + QStringLiteral("-wal"); }
};

}  // namespace platform::db
