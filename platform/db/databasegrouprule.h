#pragma once
// How every database of a data folder is opened, whatever program opens it (a Connection, the copy and
// the compaction of whole files, the restore's work on the copies it puts back): its side files follow
// the folder's access rule (platform::FileAccess), and, with a group that may read
// (DATA_GROUP), the write-ahead log and its index stay beside the database after the last connection
// closes, the log emptied (cut to nothing) at that close. A member of the group, who may not make them
// in the data folder, can then open the database read-only (sqlite3 -readonly) while no program has it
// open, and a log that stays never holds pages of its own beside a database replaced later.
#include <QString>

struct sqlite3;

namespace platform::db {

class DatabaseGroupRule {
 public:
  // Applies the rule to `db`, just opened on `path`.
  static void apply(sqlite3* db, const QString& path);
  // Brings the side files the engine has made since to the rule (their group is their folder's, not
  // always the file's).
  static void narrowSideFiles(const QString& path);
};

}  // namespace platform::db
