#pragma once
// One open database file. Shared by the recordsets opened on it (shared_ptr) and closed when the last
// holder lets go. Opening sets the WAL journal, full synchronisation (a result that was reported as
// stored must survive a power cut) and a busy timeout, and registers vl_now(), the injectable clock,
// which the schema uses as the default of its creation-time columns, and vl_utc_now(), the same clock
// in seconds since the epoch (UTC), with which the schema keeps the moments beside its stamps.
//
// Transactions nest: the outermost BeginTrans starts an immediate transaction (the write lock is taken
// at once, so a long-running reader elsewhere cannot make the commit fail half-way), inner ones are
// savepoints. Whether a transaction is open is what the engine says (sqlite3_get_autocommit): after a
// failure the engine may have rolled the whole transaction back (a full disk, an I/O error). The unit
// is then aborted: every write is refused (DbError::TransactionAborted) until the caller has rolled
// back each level it began, so that nothing of the unit is committed piecemeal behind its back.
// SQL text given here is old-dialect text and is translated (SqlTranslator) first; text holding a NUL
// character is refused.
#include "platform/db/columnaffinity.h"
#include "platform/db/rowstamps.h"
#include "platform/db/statement.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace platform::db {

class QueryPlan;

// What the recordsets need to know of one table: its columns and its key.
struct TableInfo {
  QString name;              // as the schema spells it
  QStringList columns;       // in table order
  std::vector<ColumnAffinity::Kind> affinities;  // of each column
  std::vector<bool> notNull;                     // of each column
  QString rowidAlias;        // the INTEGER PRIMARY KEY column (empty when the table has none)
  QStringList primaryKey;    // the declared key's columns, in key order (empty when none is declared)
  bool autoIncrement = false;  // the key is AUTOINCREMENT (never reused)
  bool hasRowid = true;      // false for views and WITHOUT ROWID tables
};

// A statement text with its hash worked out once: the caches of plans and statements are asked by long
// texts on every open, and hashing such a text costs more than the look-up.
struct HashedText {
  QString text;
  size_t hash = 0;
  HashedText() = default;
  explicit HashedText(QString sql) : text(std::move(sql)), hash(qHash(text)) {}
  bool operator==(const HashedText& other) const { return hash == other.hash && text == other.text; }
};
struct HashedTextHasher {
  size_t operator()(const HashedText& text) const { return text.hash; }
};

// A point in the history of the database as this connection sees it, as the engine tells it: the data
// version (PRAGMA data_version, which moves whenever another connection committed) and the changes
// of this connection's own (rows changed by its statements, their triggers included, plus schema
// changes and rollbacks). A row read at one stamp is still as read at an equal one.
//
// Asking the engine for the data version opens a read transaction (file locks, system calls), which
// would cost a walk of a large recordset far more than its rows. So the answer is kept while nothing
// can have moved it:
// - while this connection holds the write lock (after it was asked inside that transaction): no other
//   connection can commit then;
// - when the write lock is taken and the pager has seen no change of the file since the answer was
//   asked (SQLITE_FCNTL_DATA_VERSION): taking the lock reads the newest state of the file, and the
//   pager counts every commit, ours and any other connection's, that it finds there;
// - past our own commit of a transaction in which it was asked under the write lock, from the moment
//   the commit ended, as if asked then (our commit does not move it; nobody else could commit);
// - outside, while no connection of this process committed since (every commit counts in one
//   process-wide number, raised once the commit is done) and the answer is younger than
//   kVersionKeptUs by the system's coarse monotonic clock, which a move reads in a few nanoseconds
//   where the fine one costs a walk a tenth of its time: only a commit of another program can be
//   missed, and for no longer than kVersionKeptUs and one tick of that clock
//   (VersionTrustWindow::longestMicroseconds(), 4.5 ms on a kernel ticking 250 times a second).
struct ChangeStamp {
  int64_t otherConnections = -1;
  uint64_t ownChanges = 0;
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
  // From now on in this process, a connection that closes leaves the database's log as it is, and so
  // does a commit that fills it: nothing is copied into the database file, which costs flushes. Every
  // commit is in the log already (flushed at its commit); the next program that opens the database reads
  // it there and copies it in later. For a program asked to stop, which then begins no flush it can leave
  // (false: copied in again, as by default).
  static void leaveLogsToNextOpen(bool leave = true);
  // The same from the moment `stopAsked` first answers true (it is asked at each close and each commit
  // that fills a log, so it must be cheap and safe from any thread): a program's stop signal leaves the
  // logs at once, also for the closes of the work the stop waits for. Null: no such moment.
  static void leaveLogsToNextOpenOnceAsked(bool (*stopAsked)());
  static bool logsLeftToNextOpen();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const QString& path() const { return m_path; }
  sqlite3* handle() const { return m_db; }

  // Nesting level after the call: 1 for the outermost transaction.
  int BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  int transactionLevel() const { return m_transactionLevel; }
  // A read transaction (see ReadTransaction): the statements run until the matching endRead read one
  // snapshot of the database, and the locks and checks that start and end a read are done once for
  // all of them instead of once per statement. Calls nest; inside BeginTrans's transaction they add
  // nothing. While one is open every write and BeginTrans is refused (NotAllowedInContext): a write
  // must not be based on a snapshot that may already be old.
  void beginRead();
  void endRead();
  bool readTransactionOpen() const { return m_readBegun; }
  // A transaction was begun here but the engine has rolled it back on its own.
  bool transactionAborted() const;
  // Raises DbError::TransactionAborted while the transaction is aborted, NotAllowedInContext while a
  // read transaction is open; every writer asks first.
  void requireWritable() const;
  // The data version of the last change stamp was asked while this connection held the write lock,
  // and the transaction that held it has not ended since (the engine tells every commit and rollback):
  // that stamp is exact, as no other connection can have committed.
  bool stampExactUnderWriteLock() const;

  // Runs one old-dialect statement with positional parameters; answers the rows it changed.
  int Execute(const QString& sql, const QVariantList& parameters = {});
  // Runs one old-dialect query and answers the first column of its first row (Null when it has none).
  QVariant scalar(const QString& sql, const QVariantList& parameters = {});
  // Runs engine-dialect text of one or more statements untranslated (schema scripts, maintenance).
  void executeScript(const QString& sql);

  // Runs `work` as one unit: inside the open transaction as a savepoint, else in a transaction of its own.
  void runAtomically(const std::function<void()>& work);

  // Commits that leave the log's flush to later (true), or that flush it each (false, as opened). Such a
  // commit holds the write lock without waiting on the disk; it is whole or not at all after a power
  // cut, and on the disk for good once the log is flushed after it (the next flushing commit of any
  // connection, a checkpoint, flushLog()): for work that is simply done again when a power cut took it
  // back (a purge). Only the commit that begins the log anew (after a checkpoint took all of it) still
  // waits for one flush: the engine flushes the log's new header before anything follows it.
  void setCommitsFlushedLater(bool later);
  // Flushes the log file to the disk now, outside any transaction (nothing when it is not open). The
  // first flush of the log by a connection flushes its folder too (the engine's rule for a file it may
  // have made): done here, it waits on no lock.
  void flushLog();

  // Schema facts, read once per table and kept; nothing when no such table or view exists.
  std::shared_ptr<const TableInfo> tableInfo(const QString& table);
  // Forgets the kept schema facts, query plans and idle statements (after the schema was changed).
  void clearSchemaCache();

  // The schema's version number (PRAGMA schema_version): it moves with every change of the schema,
  // made by any connection. Inside a transaction of ours that holds the write lock no other
  // connection can change the schema, so the answer is asked once there and kept until the
  // transaction ends or a statement of ours that may change the schema starts.
  int64_t schemaVersion();
  // That answer when it is kept (see above), without asking the engine.
  std::optional<int64_t> keptSchemaVersion() const;

  // Query plans (QueryPlan) kept by text and whether rows are known by key, the least recently used
  // making room.
  std::shared_ptr<const QueryPlan> plan(const HashedText& sql, bool withKeys);
  void keepPlan(const HashedText& sql, bool withKeys, std::shared_ptr<const QueryPlan> plan);

  ChangeStamp changeStamp();
  // The rows this connection changed since it opened (triggers' rows included) and its own changes the
  // engine does not count, as ChangeStamp::ownChanges: asked of this connection alone, never of the file.
  uint64_t ownChangeCount() const;
  // The same, asked of the engine now unless this connection holds the write lock (when nobody else
  // can have committed); the moves that follow keep this answer as above. For a caller that must see
  // every commit made before the call, another program's included: a Fetch that may answer with the
  // rows it already holds.
  ChangeStamp freshChangeStamp();
  // How long the data version is trusted outside a transaction of our own (see ChangeStamp).
  static constexpr int64_t kVersionKeptUs = 500;
  // An own change that the engine does not count as changed rows (a schema change, a savepoint rolled
  // back): every row read before it counts as stale.
  void noteWrite() { ++m_uncountedChanges; }

  // The rows the recordsets of this connection wrote, save by save, since a point in its history: a
  // row read since then that holds none of them is still as read, as long as every change since is one
  // of those saves (no other statement of this connection changed rows, no other connection committed).
  // A save changed exactly these table rows, and any rows of `wholeTables` (its triggers' writes:
  // every row of those tables counts as written), `after.ownChanges - before.ownChanges` changes in all.
  void noteOwnWrites(const ChangeStamp& before, const ChangeStamp& after,
                     const std::vector<std::pair<const TableInfo*, int64_t>>& rows,
                     const std::vector<QString>& wholeTables = {});

  // The rows changed while they are watched, triggers' writes included, as the engine reports them
  // (its update hook). The engine reports no row of a WITHOUT ROWID table, none emptied by a delete
  // of a whole table and none that a REPLACE pushed out of its table: the list is complete only when
  // it holds as many rows as the engine counted changes, and then only table by table.
  struct ChangedRows {
    // Each table reported, once; a table with no row in `rows` was reported before the last clear()
    // (the names are kept, so that a watch of the same few tables again and again allocates nothing).
    std::vector<QByteArray> tables;
    std::vector<std::pair<size_t, int64_t>> rows;  // the table's index in `tables`, the rowid
    void clear() {
      constexpr size_t kTablesKept = 32;
      if (tables.size() > kTablesKept) tables.clear();
      rows.clear();
    }
  };
  // Reports into `into` from now until called with nullptr.
  void watchChanges(ChangedRows* into) { m_watch = into; }
  // Every change between the two stamps is a noted save.
  bool ownWritesCover(const ChangeStamp& read, const ChangeStamp& now) const;
  // A noted save wrote that row of the table after it was read at `read`.
  bool ownWritesTouched(const TableInfo& table, int64_t rowid, const ChangeStamp& read) const;
  // A noted save wrote any row of the table (by name, in any case) after `read`.
  bool ownWritesTouchedTable(const QString& table, const ChangeStamp& read) const;

 private:
  struct CachedStatements;

 public:
  // A prepared statement kept for re-use; it goes back, reset, when the lease ends. Re-entrant use of
  // one text prepares a second statement instead of sharing the busy one.
  class Lease {
   public:
    ~Lease();
    Lease(Lease&&) = default;
    Statement* operator->() const { return m_statement.get(); }
    Statement& operator*() const { return *m_statement; }

   private:
    friend class Connection;
    Lease(Connection& connection, std::unique_ptr<Statement> statement, size_t textHash, CachedStatements* home);
    Connection* m_connection;
    std::unique_ptr<Statement> m_statement;
    size_t m_textHash;
    // The cache entry of its text, when it had one, and the cache's era then: it goes straight back
    // there, without a look-up, unless entries were dropped since.
    CachedStatements* m_home;
    uint64_t m_era;
  };
  // Engine-dialect text, untranslated.
  Lease prepareCached(const QString& sql);
  Lease prepareCached(const HashedText& sql);

 private:
  Connection(sqlite3* db, QString path);
  static void rolledBack(void* connection);
  static int committing(void* connection);
  static int committed(void* connection, sqlite3* db, const char* database, int walFrames);
  static int statementStarts(unsigned type, void* connection, void* statement, void* sql);
  static void rowChanged(void* connection, int operation, const char* database, const char* table, long long rowid);
  void noteTransactionEnded();
  // After our outermost commit: the data version asked under its write lock stays valid (see there).
  void keepDataVersionPastOwnCommit(bool keptAnswerExact, uint64_t commitsBefore);
  // A writing statement of this text may change the schema (see m_schemaStatements).
  static bool mayChangeSchema(const char* sql);
  // Inside BeginTrans's transaction, holding the write lock.
  bool holdsOwnWriteLock() const;
  // The engine's data version, asked now; `pager` takes the pager's count that goes with it.
  int64_t askDataVersion(std::optional<uint32_t>& pager);
  // The pager's count of the changes it has seen to the main database file: its own commits and the
  // commits of others that it found when a read began. Read from memory, without a statement.
  std::optional<uint32_t> pagerVersion() const;
  // One engine-dialect statement without result rows, through the statement cache.
  void simple(const QString& sql);
  void giveBack(std::unique_ptr<Statement> statement, size_t textHash, CachedStatements* home, uint64_t era);
  static QString savepointName(int level);

  sqlite3* m_db;
  QString m_path;
  int m_transactionLevel = 0;
  int m_readLevel = 0;
  bool m_readBegun = false;  // the outermost beginRead began the engine's transaction
  bool m_runningOwnControl = false;  // simple() runs BeginTrans's and its kin's statements
  uint64_t m_uncountedChanges = 0;
  // The data version as last asked, and what made it valid.
  struct KnownVersion {
    bool known = false;
    int64_t version = -1;
    uint64_t processCommits = 0;  // the process-wide commit count before it was asked
    int64_t askedAtUs = 0;        // VersionTrustWindow::nowMicroseconds()
    bool underWriteLock = false;  // asked while this connection held the write lock (as the engine said)
    uint64_t writeUnit = 0;       // m_writeUnits then
    std::optional<uint32_t> pager;  // pagerVersion() when the engine gave the answer
  } m_version;
  // The schema version as asked under the write lock, and what made it valid.
  struct KnownSchema {
    bool known = false;
    int64_t version = -1;
    uint64_t writeUnit = 0;       // m_writeUnits then
    uint64_t schemaStatements = 0;  // m_schemaStatements then
  } m_schema;
  // Statements of ours started that may have changed the schema: every writing statement but
  // INSERT, UPDATE, DELETE, REPLACE and BEGIN (a statement opening with a comment counts too).
  uint64_t m_schemaStatements = 0;
  // Write units: outermost transactions begun, transactions the engine committed or rolled back,
  // savepoints rolled back, scripts and transaction control run by hand.
  uint64_t m_writeUnits = 0;
  struct OwnWrites {
    bool valid = false;
    ChangeStamp base;
    uint64_t changes = 0;
    size_t rows = 0;  // rows in `written`
    // The writes let go to keep the account small were all made by this own change count: a row read
    // before it may have been written unseen and counts as stale; one read since is still accounted.
    uint64_t forgottenUpTo = 0;
    // By table name (a table's facts may be read anew; a few tables at most, looked through in turn):
    // each row written, and the own change count after its last write.
    std::vector<std::pair<QString, RowStamps>> written;
    // Tables of which every row counts as written (by a trigger), with the own change count after.
    std::vector<std::pair<QString, quint64>> wholeTables;
    // A table's name as kept here and as its facts give it: most often one shared text.
    static bool sameName(const QString& kept, const QString& name) {
      if (kept.size() != name.size() || kept.isEmpty()) return kept.size() == name.size();
      return kept.constData() == name.constData() || (kept.front() == name.front() && kept == name);
    }
    // Lets go of the oldest writes, at least `count` rows of them.
    void forgetOldest(size_t count);
    // A trigger wrote the table (any case of its name) after the own change count `read`.
    bool wholeTableWrittenSince(const QString& table, uint64_t read) const;
    const RowStamps* rowsOf(const QString& table) const {
      for (const auto& [name, rows] : written)
        if (sameName(name, table)) return &rows;
      return nullptr;
    }
  } m_ownWrites;
  ChangedRows* m_watch = nullptr;
  std::unique_ptr<Statement> m_dataVersion;
  // Idle prepared statements by text, with the time each text was last used: when the cache is full
  // the text used least recently makes room (texts with literal values come and go).
  struct CachedStatements {
    std::vector<std::unique_ptr<Statement>> idle;
    uint64_t lastUse = 0;
  };
  std::unordered_map<HashedText, CachedStatements, HashedTextHasher> m_statementCache;
  // Counts the times entries left m_statementCache: an entry known from before is still there while
  // the count stays (an unordered_map moves no entry it keeps).
  uint64_t m_statementCacheEra = 0;
  uint64_t m_statementUses = 0;
  QHash<QString, std::shared_ptr<const TableInfo>> m_tables;  // key: lower-case name; null entry: no such table
  struct KeptPlan {
    std::shared_ptr<const QueryPlan> plan;
    uint64_t lastUse = 0;
  };
  std::unordered_map<HashedText, KeptPlan, HashedTextHasher> m_plans[2];  // rows known by key: [1]
  uint64_t m_planUses = 0;
};

}  // namespace platform::db
