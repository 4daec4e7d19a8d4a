#include "platform/db/databasegrouprule.h"

#include "platform/core/fileaccess.h"

#include <sqlite3.h>

namespace platform::db {

namespace {
// The log's size once the last connection closed: nothing (see sqlite3WalClose), so that no page of it
// is read into a database put in the file's place later. A limit of any size makes the engine cut it.
constexpr const char* kLogCutAtClose = "PRAGMA journal_size_limit=67108864";
}  // namespace

void DatabaseGroupRule::apply(sqlite3* db, const QString& path) {
  narrowSideFiles(path);
  if (!platform::FileAccess::group()) return;
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  sqlite3_exec(db, kLogCutAtClose, nullptr, nullptr, nullptr);
}

void DatabaseGroupRule::narrowSideFiles(const QString& path) {
  for (const char* suffix : {"-wal", "-shm"}) platform::FileAccess::narrow(path + QLatin1String(suffix));
}

}  // namespace platform::db
