#pragma once
// One open database file. Shared by the recordsets opened on it (shared_ptr) and closed when the last
// holder lets go. Opening sets the WAL journal, full synchronisation (a result that was reported as
// stored must survive a power cut) and a busy timeout, and registers vl_now(), the injectable clock,
// which the schema uses as the default of its creation-time columns.
//
// Transactions nest: the outermost BeginTrans starts an immediate transaction (the write lock is taken
// at once, so a long-running reader elsewhere cannot make the commit fail half-way), inner ones are
// savepoints. SQL text given here is old-dialect text and is translated (SqlTranslator) first.
#include "platform/db/columnaffinity.h"
#include "platform/db/statement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace platform::db {

// What the recordsets need to know of one table: its columns and its key.
struct TableInfo {
  QString name;              // as the schema spells it
  QStringList columns;       // in table order
  std::vector<ColumnAffinity::Kind> affinities;  // of each column
  std::vector<bool> notNull;                     // of each column
  QString rowidAlias;        // the INTEGER PRIMARY KEY column (empty when the table has none)
  bool autoIncrement = false;  // the key is AUTOINCREMENT (never reused)
  bool hasRowid = true;      // false for views and WITHOUT ROWID tables
  int id = 0;                // small number of the table on this connection
};

// A point in the history of the database as this connection sees it: a counter that moves whenever
// another connection (of this process or another) committed, and the number of this connection's own
// writes so far. A row read at one
// stamp is still as read at a later one when no other connection committed in between and none of
// this connection's own writes since could have touched it (rowChangedSince).
struct ChangeStamp {
  int64_t otherConnections = -1;
  uint64_t ownWrites = 0;
  bool operator==(const ChangeStamp&) const = default;
};

class Connection {
 public:
  enum class OpenMode { ExistingFile, CreateIfMissing };
  static constexpr int kDefaultBusyTimeoutMs = 5000;

  // Opens the database file; an empty path or a path at which no database opens raises the engine's error.
  static std::shared_ptr<Connection> open(const QString& path, OpenMode mode = OpenMode::ExistingFile,
                                          int busyTimeoutMs = kDefaultBusyTimeoutMs);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const QString& path() const { return m_path; }
  sqlite3* handle() const { return m_db; }

  // Nesting level after the call: 1 for the outermost transaction.
  int BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  int transactionLevel() const { return m_transactionLevel; }

  // Runs one old-dialect statement with positional parameters; answers the rows it changed.
  int Execute(const QString& sql, const QVariantList& parameters = {});
  // Runs one old-dialect query and answers the first column of its first row (Null when it has none).
  QVariant scalar(const QString& sql, const QVariantList& parameters = {});
  // Runs engine-dialect text of one or more statements untranslated (schema scripts, maintenance).
  void executeScript(const QString& sql);

  // Runs `work` as one unit: inside the open transaction as a savepoint, else in a transaction of its own.
  void runAtomically(const std::function<void()>& work);

  // Schema facts, read once per table and kept; nothing when no such table or view exists.
  std::shared_ptr<const TableInfo> tableInfo(const QString& table);
  // Forgets the kept schema facts (after the schema was changed through this connection).
  void clearSchemaCache();

  ChangeStamp changeStamp();
  // Writers on this connection say what they wrote, so that recordsets re-read just those rows: a
  // write of known rows, or one that may have touched any row (a statement, a rollback).
  void noteRowWrite(int tableId, int64_t rowid);
  void noteWrite();
  // Whether an own write after `since` may have changed that row of that table.
  bool rowChangedSince(uint64_t since, int tableId, int64_t rowid) const;

  // A prepared statement kept for re-use; it goes back, reset, when the lease ends. Re-entrant use of
  // one text prepares a second statement instead of sharing the busy one.
  class Lease {
   public:
    Lease(Connection& connection, std::unique_ptr<Statement> statement);
    ~Lease();
    Lease(Lease&&) = default;
    Statement* operator->() const { return m_statement.get(); }
    Statement& operator*() const { return *m_statement; }

   private:
    Connection* m_connection;
    std::unique_ptr<Statement> m_statement;
  };
  // Engine-dialect text, untranslated.
  Lease prepareCached(const QString& sql);

 private:
  Connection(sqlite3* db, QString path);
  // The number of commits of other connections seen so far (see changeStamp).
  int64_t otherConnectionsVersion();
  bool mapWalIndex();
  static int walCommitted(void* connection, sqlite3* db, const char* database, int frames);
  // One engine-dialect statement without result rows, through the statement cache.
  void simple(const QString& sql);
  void giveBack(std::unique_ptr<Statement> statement);
  static QString savepointName(int level);

  sqlite3* m_db;
  QString m_path;
  int m_transactionLevel = 0;
  uint64_t m_ownWrites = 0;         // own writes so far
  uint64_t m_lastGeneralWrite = 0;  // the last own write that may have touched any row
  struct RowHash {
    size_t operator()(const std::pair<int, int64_t>& key) const {
      return std::hash<uint64_t>()(static_cast<uint64_t>(key.second) * 31u + static_cast<uint32_t>(key.first));
    }
  };
  std::unordered_map<std::pair<int, int64_t>, uint64_t, RowHash> m_rowWrites;  // row -> its last own write
  int m_nextTableId = 1;
  QHash<QString, int> m_tableIds;  // key: lower-case name
  // Watching the shared WAL index header: any commit rewrites it. Own commits are counted by the WAL
  // hook, so that a header that moved by exactly that many transactions moved by us alone.
  static constexpr int kWalHeaderBytes = 48;
  const volatile unsigned char* m_walIndex = nullptr;
  bool m_walIndexTried = false;
  unsigned char m_seenHeader[kWalHeaderBytes] = {};
  uint32_t m_ownWalCommits = 0;
  int64_t m_otherVersion = 0;
  std::unordered_map<QString, std::vector<std::unique_ptr<Statement>>> m_statementCache;
  QHash<QString, std::shared_ptr<const TableInfo>> m_tables;  // key: lower-case name; null entry: no such table
};

}  // namespace platform::db
