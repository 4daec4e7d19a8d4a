#pragma once
// A connection of its own on one database file, outside Connection, for work on whole files (a copy, a
// compaction, the restore's work on the copies it puts back) that needs the engine's backup interface,
// exclusive locking or another journal mode, which Connection refuses its users on purpose. It is opened
// by the data folder's rule as every connection is (DatabaseGroupRule), with extended result codes, a
// busy timeout and no memory map (a mapped page the file system cannot back, a full disk, raises SIGBUS).
// Failures raise the engine's error naming the file.
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db {

class DatabaseHandle {
 public:
  DatabaseHandle(const QString& path, int flags, int busyTimeoutMs, const char* vfs = nullptr);
  ~DatabaseHandle();
  DatabaseHandle(const DatabaseHandle&) = delete;
  DatabaseHandle& operator=(const DatabaseHandle&) = delete;

  sqlite3* get() const { return m_db; }
  const QString& path() const { return m_path; }

  void exec(const char* sql) const;
  int tryExec(const char* sql) const;
  // Raises the engine's error of `rc` (naming the file) unless it is a success.
  void check(int rc) const;
  // The first column of the first row of a statement with one text parameter (empty: none).
  QString text(const char* sql, const QString& parameter = {}) const;
  // Runs a statement with its parameters (bound in order: integers, reals, texts, null), calling `row`
  // with each row's statement, as long as it answers true.
  void forEachRow(const QString& sql, const QVariantList& parameters, const std::function<bool(sqlite3_stmt*)>& row) const;

  // The URI that opens the file at `path` as one that cannot change (immutable): read without any -wal
  // or -shm file made or read beside it, as a backup copy is read. A handle opened with SQLITE_OPEN_URI
  // attaches it so.
  static QString immutableUri(const QString& path);
  // The URI that reads the database at `path` (a handle opened read-only with SQLITE_OPEN_URI) leaving
  // nothing beside it: as a file that cannot change while its log holds nothing, else through the log
  // and its index, which are there then.
  static QString readingUri(const QString& path);

  // The file system's reason behind the engine's last failure on `db` (" (No space left on device)"),
  // empty when the failure was not the file system's.
  static QString systemReason(sqlite3* db);

 private:
  QString m_path;
  sqlite3* m_db = nullptr;
};

}  // namespace platform::db
