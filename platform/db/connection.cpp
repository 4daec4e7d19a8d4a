#include "platform/db/connection.h"

#include "platform/core/clock.h"
#include "platform/core/fileaccess.h"
#include "platform/db/databasegrouprule.h"
#include "platform/db/dberror.h"
#include "platform/db/queryplan.h"
#include "platform/db/sqltranslator.h"
#include "platform/db/versiontrustwindow.h"
#include "platform/db/wallockobserver.h"
#include "platform/db/writelockwait.h"
#include "platform/db/walsidefiles.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <limits>

namespace platform::db {

namespace {

constexpr int kMaxCachedStatements = 256;
// Pages in the write-ahead log after which a commit copies them back into the database: the
// engine's own default, which our commit hook takes over.
constexpr int kCheckpointFrames = 1000;

// Commits of every connection of this process, counted once each is done.
std::atomic<uint64_t> processCommits{0};

void nowFunction(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_double(context, platform::Clock::now());
}

void utcNowFunction(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_int64(context, platform::Clock::utcSeconds());
}

// vl_casefold(text): the text with every letter case-folded, Unicode's letters and not ASCII's alone
// (NOCASE folds A-Z only: 'MÜLLER' and 'Müller' differ under it). Null stays Null.
void caseFoldFunction(sqlite3_context* context, int, sqlite3_value** values) {
  if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const QByteArray folded = QString::fromUtf8(text, sqlite3_value_bytes(values[0])).toCaseFolded().toUtf8();
  sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Readers and the one writer work side by side only in WAL mode, and other connections must be able to
// open the file: neither leaving WAL nor taking the file for one connection is allowed once open.
// The checkpoint threshold is ours (see committed()).
int guardJournal(void*, int action, const char* pragma, const char* value, const char*, const char*) {
  if (action != SQLITE_PRAGMA || !pragma || !value) return SQLITE_OK;
  if (sqlite3_stricmp(pragma, "journal_mode") == 0 && sqlite3_stricmp(value, "wal") != 0) return SQLITE_DENY;
  if (sqlite3_stricmp(pragma, "locking_mode") == 0) return SQLITE_DENY;
  // It would replace the commit hook that tells this process's recordsets of every commit.
  if (sqlite3_stricmp(pragma, "wal_autocheckpoint") == 0) return SQLITE_DENY;
  // A memory map turns a full disk into SIGBUS (see open()).
  if (sqlite3_stricmp(pragma, "mmap_size") == 0 && sqlite3_stricmp(value, "0") != 0) return SQLITE_DENY;
  return SQLITE_OK;
}

// The engine's process-wide settings, made once before its first use: no count of the memory it holds
// (nothing here asks for it, and keeping it takes a global lock on every allocation of every connection);
// page caches that take their pages one at a time, without a first block of 20 pages (about 87 KB): a
// statement's temporary table (a trigger's, at every stored result) made and dropped that block each
// run, at the top of the heap, which the C library gave back to the system and took again (two system
// calls and the faults of 21 fresh pages each time, most of the result's system time).
// Where something else has started the engine already, the calls are refused and the defaults stay.
// Then the log's index is given its blocks as it is mapped (see WalSideFiles).
void configureEngineOnce() {
  static const bool configured = [] {
    const bool noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK && noMemoryCount;
  }();
  (void)configured;
  WalSideFiles::allocateIndexBeforeMapping();
}

}  // namespace

std::shared_ptr<Connection> Connection::open(const QString& path, OpenMode mode, int busyTimeoutMs) {
  configureEngineOnce();
  if (path.trimmed().isEmpty())
    throw DbError::fromEngineMessage(SQLITE_CANTOPEN, QStringLiteral("no database file was named"));
  if (path.contains(QChar(0)))
    throw DbError::fromEngineMessage(SQLITE_CANTOPEN, QStringLiteral("the database path holds a NUL character"));
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  const bool existed = QFileInfo::exists(path);
  // Through the observing file system, which tells this process's own holders of the write lock from
  // another program (see WriteLockWait).
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, WalLockObserver::vfsName());
  if (rc != SQLITE_OK) {
    const platform::Error error = DbError::fromEngine(db, rc, path);
    sqlite3_close_v2(db);
    throw error;
  }
  std::shared_ptr<Connection> connection(new Connection(db, path));
  // The file holds the lab's data: it and its side files, which the engine makes with the file's own
  // mode, are brought to the access rule before the first read makes the side files.
  platform::FileAccess::narrow(path, existed ? platform::FileAccess::Found::ThereBefore : platform::FileAccess::Found::JustMade);
  DatabaseGroupRule::narrowSideFiles(path);
  sqlite3_extended_result_codes(db, 1);
  WriteLockWait::install(db, busyTimeoutMs);
  // Read by system calls, not through a memory map: a page of a mapped file that the file system
  // cannot back (a full disk) kills the process with SIGBUS instead of failing the read.
  connection->simple(QStringLiteral("PRAGMA mmap_size=0"));
  // An existing file must already be one of our databases: the engine would take an empty file (a
  // copy cut short, a file created by mistake) for a new database and give it a header, and the
  // fault would show much later as a missing table. Reading the schema also reads the file header, so
  // a file that is no database at all fails here too.
  if (mode == OpenMode::ExistingFile) {
    Lease objects = connection->prepareCached(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    objects->step();
    if (sqlite3_column_int64(objects->handle(), 0) == 0)
      throw DbError::fromEngineMessage(SQLITE_NOTADB,
                                       QStringLiteral("the file is empty, not a database of this system: ") + path);
  }
  connection->simple(QStringLiteral("PRAGMA journal_mode=WAL"));
  connection->simple(QStringLiteral("PRAGMA synchronous=FULL"));
  // The folder's rule for a group that may read (its side files stay), and for the side files the
  // engine has just made, which take the group of their folder, not always the file's.
  DatabaseGroupRule::apply(db, path);
  const int frc = sqlite3_create_function_v2(db, "vl_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, &nowFunction,
                                             nullptr, nullptr, nullptr);
  if (frc != SQLITE_OK) throw DbError::fromEngine(db, frc);
  const int urc = sqlite3_create_function_v2(db, "vl_utc_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                             &utcNowFunction, nullptr, nullptr, nullptr);
  if (urc != SQLITE_OK) throw DbError::fromEngine(db, urc);
  const int crc = sqlite3_create_function_v2(db, "vl_casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                             nullptr, &caseFoldFunction, nullptr, nullptr, nullptr);
  if (crc != SQLITE_OK) throw DbError::fromEngine(db, crc);
  sqlite3_rollback_hook(db, &Connection::rolledBack, connection.get());
  sqlite3_commit_hook(db, &Connection::committing, connection.get());
  sqlite3_wal_hook(db, &Connection::committed, connection.get());
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Connection::statementStarts, connection.get());
  sqlite3_update_hook(db, &Connection::rowChanged, connection.get());
  sqlite3_set_authorizer(db, &guardJournal, nullptr);
  return connection;
}

Connection::Connection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

Connection::~Connection() {
  m_statementCache.clear();  // finalised before the close
  m_dataVersion.reset();
  if (m_transactionLevel > 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  // A statement someone prepared on the handle keeps the engine's connection open past this object:
  // nothing of the engine may call back into it then.
  sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
  sqlite3_commit_hook(m_db, nullptr, nullptr);
  sqlite3_rollback_hook(m_db, nullptr, nullptr);
  sqlite3_wal_hook(m_db, nullptr, nullptr);
  sqlite3_update_hook(m_db, nullptr, nullptr);
  WriteLockWait::remove(m_db);
  if (logsLeftToNextOpen()) sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(m_db);
}

namespace {
std::atomic<bool> logsLeft{false};
std::atomic<bool (*)()> logsLeftOnceAsked{nullptr};
}  // namespace

void Connection::leaveLogsToNextOpen(bool leave) { logsLeft.store(leave, std::memory_order_release); }
void Connection::leaveLogsToNextOpenOnceAsked(bool (*stopAsked)()) {
  logsLeftOnceAsked.store(stopAsked, std::memory_order_release);
}
bool Connection::logsLeftToNextOpen() {
  if (logsLeft.load(std::memory_order_acquire)) return true;
  bool (*const asked)() = logsLeftOnceAsked.load(std::memory_order_acquire);
  return asked != nullptr && asked();
}

void Connection::simple(const QString& sql) {
  Lease statement = prepareCached(sql);
  m_runningOwnControl = true;
  const auto done = qScopeGuard([this] { m_runningOwnControl = false; });
  while (statement->step()) {
  }
}

QString Connection::savepointName(int level) { return QStringLiteral("vl_trans_%1").arg(level); }

bool Connection::transactionAborted() const { return m_transactionLevel > 0 && sqlite3_get_autocommit(m_db) != 0; }

void Connection::requireWritable() const {
  if (transactionAborted()) throw DbError::refusal(DbError::TransactionAborted);
  if (m_readBegun)
    throw DbError::refusal(DbError::NotAllowedInContext, QStringLiteral("a read transaction is open on ") + m_path);
}

void Connection::beginRead() {
  if (m_readLevel++ > 0 || m_transactionLevel > 0) return;
  // Deferred: the snapshot is taken by the first statement that reads, and no lock is held before.
  simple(QStringLiteral("BEGIN"));
  m_readBegun = true;
}

void Connection::endRead() {
  if (m_readLevel == 0) throw DbError::refusal(DbError::NoTransaction);
  if (--m_readLevel > 0 || !m_readBegun) return;
  m_readBegun = false;
  if (sqlite3_get_autocommit(m_db) == 0) simple(QStringLiteral("COMMIT"));
}

int Connection::BeginTrans() {
  requireWritable();
  if (m_transactionLevel == 0) {
    ++m_writeUnits;
    simple(QStringLiteral("BEGIN IMMEDIATE"));
  } else {
    simple(QStringLiteral("SAVEPOINT %1").arg(savepointName(m_transactionLevel + 1)));
  }
  return ++m_transactionLevel;
}

void Connection::CommitTrans() {
  if (m_transactionLevel == 0) throw DbError::refusal(DbError::NoTransaction);
  requireWritable();  // nothing of an aborted unit is left to commit: the caller must roll back
  if (m_transactionLevel == 1) {
    const bool keptAnswerExact = stampExactUnderWriteLock();
    const uint64_t commitsBefore = processCommits.load(std::memory_order_acquire);
    simple(QStringLiteral("COMMIT"));
    keepDataVersionPastOwnCommit(keptAnswerExact, commitsBefore);
  } else {
    simple(QStringLiteral("RELEASE %1").arg(savepointName(m_transactionLevel)));
  }
  --m_transactionLevel;
}

void Connection::RollbackTrans() {
  if (m_transactionLevel == 0) throw DbError::refusal(DbError::NoTransaction);
  noteWrite();  // rows read inside the transaction may be gone or old again
  ++m_schemaStatements;  // and a schema change made inside it is taken back
  const bool engineRolledBack = sqlite3_get_autocommit(m_db) != 0;
  const int level = m_transactionLevel--;
  if (engineRolledBack) return;  // the engine undid the whole unit already; each level is let go
  if (level == 1) {
    simple(QStringLiteral("ROLLBACK"));
  } else {
    const QString name = savepointName(level);
    simple(QStringLiteral("ROLLBACK TO %1").arg(name));
    simple(QStringLiteral("RELEASE %1").arg(name));
  }
}

void Connection::keepDataVersionPastOwnCommit(bool keptAnswerExact, uint64_t commitsBefore) {
  // An answer asked under the write lock we just let go is still the engine's answer now: our own
  // commit does not move the data version, and no other connection could commit while we held the
  // lock. It is kept from this moment as if asked now. Only when the one commit counted since is ours
  // (a commit on another file of this process, or a commit that wrote nothing and so was not counted,
  // leaves the next move to ask).
  if (!keptAnswerExact || m_version.processCommits != commitsBefore ||
      processCommits.load(std::memory_order_acquire) != commitsBefore + 1)
    return;
  m_version.processCommits = commitsBefore + 1;
  m_version.underWriteLock = false;
  m_version.writeUnit = m_writeUnits;
  m_version.askedAtUs = VersionTrustWindow::nowMicroseconds();
  m_version.pager = pagerVersion();  // counts our commit: the next write lock asks only if another came
}

void Connection::noteTransactionEnded() {
  noteWrite();
  ++m_writeUnits;
}

int Connection::Execute(const QString& sql, const QVariantList& parameters) {
  Lease statement = prepareCached(SqlTranslator::translate(sql));
  statement->bindAll(parameters);
  if (statement->isReadOnly()) {
    while (statement->step()) {
    }
    return 0;
  }
  requireWritable();
  while (statement->step()) {
  }
  return sqlite3_changes(m_db);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& parameters) {
  Lease statement = prepareCached(SqlTranslator::translate(sql));
  statement->bindAll(parameters);
  if (!statement->isReadOnly()) requireWritable();
  if (!statement->step()) return QVariant::fromValue(nullptr);
  QVariant first = statement->value(0);
  // A writing statement (INSERT ... RETURNING) finishes its work, whatever else it would return.
  if (!statement->isReadOnly())
    while (statement->step()) {
    }
  return first;
}

void Connection::executeScript(const QString& sql) {
  requireWritable();
  if (sql.contains(QChar(0)))
    throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("the SQL text holds a NUL character"));
  noteTransactionEnded();
  m_dataVersion.reset();
  char* message = nullptr;
  const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
  clearSchemaCache();
  if (rc != SQLITE_OK) {
    const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(message);
    throw DbError::fromEngineMessage(rc, text, m_path);
  }
}

void Connection::setCommitsFlushedLater(bool later) {
  simple(later ? QStringLiteral("PRAGMA synchronous=NORMAL") : QStringLiteral("PRAGMA synchronous=FULL"));
}

void Connection::flushLog() {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods) return;
  const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK)
    throw DbError::fromEngineMessage(rc, QStringLiteral("the database's log could not be flushed"),
                                     WalSideFiles::logPath(m_path));
}

void Connection::runAtomically(const std::function<void()>& work) {
  requireWritable();
  const int level = BeginTrans();
  try {
    work();
    CommitTrans();
  } catch (...) {
    // Back to where the unit began; the first error counts, so a failing rollback raises nothing.
    while (m_transactionLevel >= level) {
      try {
        RollbackTrans();
      } catch (const platform::Error&) {
      }
    }
    throw;
  }
}

std::shared_ptr<const TableInfo> Connection::tableInfo(const QString& table) {
  const QString key = table.toLower();
  auto found = m_tables.find(key);
  if (found != m_tables.end()) return *found;

  std::shared_ptr<TableInfo> info;
  {
    Lease kind = prepareCached(QStringLiteral(
        "SELECT name, type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE"));
    kind->bind(1, table);
    if (kind->step()) {
      info = std::make_shared<TableInfo>();
      info->name = kind->value(0).toString();
      info->hasRowid = kind->value(1).toString() == QLatin1String("table") && kind->value(2).toInt() == 0;
    }
  }
  if (info) {
    Lease columns =
        prepareCached(QStringLiteral("SELECT name, type, pk, \"notnull\" FROM pragma_table_info(?1) ORDER BY cid"));
    columns->bind(1, info->name);
    int keyColumns = 0;
    QString keyName;
    QString keyType;
    std::vector<std::pair<int, QString>> keyOrder;
    while (columns->step()) {
      info->columns.append(columns->value(0).toString());
      info->affinities.push_back(ColumnAffinity::ofDeclaredType(columns->value(1).toString()));
      info->notNull.push_back(columns->value(3).toInt() != 0);
      if (columns->value(2).toInt() > 0) {
        ++keyColumns;
        keyName = columns->value(0).toString();
        keyType = columns->value(1).toString();
        keyOrder.emplace_back(columns->value(2).toInt(), keyName);
      }
    }
    std::sort(keyOrder.begin(), keyOrder.end());
    for (const auto& [position, name] : keyOrder) info->primaryKey.append(name);
    if (info->hasRowid && keyColumns == 1 && keyType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
      info->rowidAlias = keyName;
      int autoinc = 0;
      sqlite3_table_column_metadata(m_db, "main", info->name.toUtf8().constData(), keyName.toUtf8().constData(),
                                    nullptr, nullptr, nullptr, nullptr, &autoinc);
      info->autoIncrement = autoinc != 0;
    }
  }
  m_tables.insert(key, info);
  return info;
}

void Connection::clearSchemaCache() {
  m_tables.clear();
  for (auto& plans : m_plans) plans.clear();
  // An idle statement of the old schema still shows its columns until it runs again: a plan worked
  // out from it would be out of date.
  m_statementCache.clear();
  ++m_statementCacheEra;
}

bool Connection::holdsOwnWriteLock() const {
  return m_transactionLevel > 0 && sqlite3_get_autocommit(m_db) == 0 &&
         sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE;
}

std::optional<int64_t> Connection::keptSchemaVersion() const {
  // Kept only while the write lock taken by BeginTrans is held in the same write unit: the engine's
  // commit and rollback hooks and transaction control run by hand each begin a new one.
  if (m_schema.known && m_schema.writeUnit == m_writeUnits && m_schema.schemaStatements == m_schemaStatements &&
      holdsOwnWriteLock())
    return m_schema.version;
  return std::nullopt;
}

int64_t Connection::schemaVersion() {
  if (const std::optional<int64_t> kept = keptSchemaVersion()) return *kept;
  const bool underOwnWriteLock = holdsOwnWriteLock();
  Lease version = prepareCached(QStringLiteral("PRAGMA schema_version"));
  const int64_t answer = version->step() ? sqlite3_column_int64(version->handle(), 0) : -1;
  m_schema = KnownSchema{underOwnWriteLock, answer, m_writeUnits, m_schemaStatements};
  return answer;
}

std::shared_ptr<const QueryPlan> Connection::plan(const HashedText& sql, bool withKeys) {
  auto& plans = m_plans[withKeys ? 1 : 0];
  auto found = plans.find(sql);
  if (found == plans.end()) return nullptr;
  found->second.lastUse = ++m_planUses;
  return found->second.plan;
}

void Connection::keepPlan(const HashedText& sql, bool withKeys, std::shared_ptr<const QueryPlan> plan) {
  auto& plans = m_plans[withKeys ? 1 : 0];
  if (m_plans[0].size() + m_plans[1].size() >= kMaxCachedStatements && plans.find(sql) == plans.end()) {
    std::unordered_map<HashedText, KeptPlan, HashedTextHasher>* from = nullptr;
    std::unordered_map<HashedText, KeptPlan, HashedTextHasher>::iterator oldest;
    for (auto& kept : m_plans)
      for (auto it = kept.begin(); it != kept.end(); ++it)
        if (!from || it->second.lastUse < oldest->second.lastUse) {
          from = &kept;
          oldest = it;
        }
    if (from) from->erase(oldest);
  }
  plans[sql] = KeptPlan{std::move(plan), ++m_planUses};
}

bool Connection::stampExactUnderWriteLock() const {
  return m_version.known && m_version.underWriteLock && m_version.writeUnit == m_writeUnits;
}

ChangeStamp Connection::changeStamp() {
  ChangeStamp stamp;
  const uint64_t commits = processCommits.load(std::memory_order_acquire);
  // Inside BeginTrans's transaction (which takes the write lock at once with BEGIN IMMEDIATE) only an
  // answer asked under the lock will do, and it holds until the engine ends that transaction: its
  // commit and rollback hooks begin a new write unit, however the transaction ended. Our own count
  // is asked on every move; the engine is asked whether it holds the lock only with each new answer.
  const bool inOwnTransaction = m_transactionLevel > 0 && sqlite3_get_autocommit(m_db) == 0;
  int64_t now = 0;
  bool stillValid = m_version.known && m_version.processCommits == commits;
  if (stillValid && (inOwnTransaction || m_version.underWriteLock)) {
    stillValid = stampExactUnderWriteLock();
  } else if (stillValid) {
    now = VersionTrustWindow::nowMicroseconds();
    stillValid = now - m_version.askedAtUs < VersionTrustWindow::microseconds();
  }
  if (!stillValid) {
    const bool underWriteLock = sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE;
    // The write lock was just taken, which read the newest state of the file: when the pager has seen
    // no change since the kept answer was asked (no commit of ours, none of anybody else), the engine
    // would give that answer again.
    const bool unchangedSinceAsked =
        underWriteLock && m_version.known && m_version.pager && pagerVersion() == m_version.pager;
    if (!unchangedSinceAsked) m_version.version = askDataVersion(m_version.pager);
    m_version.processCommits = commits;
    m_version.underWriteLock = underWriteLock;
    m_version.writeUnit = m_writeUnits;
    m_version.known = true;
    m_version.askedAtUs = now != 0 ? now : VersionTrustWindow::nowMicroseconds();
  }
  stamp.otherConnections = m_version.version;
  stamp.ownChanges = ownChangeCount();
  return stamp;
}

uint64_t Connection::ownChangeCount() const {
  return static_cast<uint64_t>(sqlite3_total_changes64(m_db)) + m_uncountedChanges;
}

void Connection::noteOwnWrites(const ChangeStamp& before, const ChangeStamp& after,
                               const std::vector<std::pair<const TableInfo*, int64_t>>& rows,
                               const std::vector<QString>& wholeTables) {
  // Kept small: past this many rows the oldest half is let go (rows read before those writes count
  // as stale then; rows read since, as the recordsets open now mostly are, stay accounted).
  constexpr size_t kMostRows = 4096;
  OwnWrites& writes = m_ownWrites;
  const bool continues = writes.valid && before.otherConnections == writes.base.otherConnections &&
                         before.ownChanges == writes.base.ownChanges + writes.changes;
  if (!continues) {
    writes = OwnWrites{};
    writes.valid = true;
    writes.base = before;
  }
  writes.changes += after.ownChanges - before.ownChanges;
  for (const auto& [table, rowid] : rows) {
    auto entry = std::find_if(writes.written.begin(), writes.written.end(),
                              [&](const auto& written) { return OwnWrites::sameName(written.first, table->name); });
    if (entry == writes.written.end()) entry = writes.written.insert(writes.written.end(), {table->name, {}});
    if (entry->second.set(rowid, after.ownChanges)) ++writes.rows;
  }
  for (const QString& table : wholeTables) {
    auto entry = std::find_if(writes.wholeTables.begin(), writes.wholeTables.end(), [&](const auto& written) {
      return written.first.compare(table, Qt::CaseInsensitive) == 0;
    });
    if (entry == writes.wholeTables.end())
      writes.wholeTables.emplace_back(table, after.ownChanges);
    else
      entry->second = after.ownChanges;
  }
  if (writes.rows > kMostRows) writes.forgetOldest(writes.rows / 2);
}

void Connection::OwnWrites::forgetOldest(size_t count) {
  std::vector<quint64> stamps;
  stamps.reserve(rows);
  for (const auto& [table, written] : this->written) written.forEachStamp([&](uint64_t stamp) { stamps.push_back(stamp); });
  if (count == 0 || stamps.empty()) return;
  count = std::min(count, stamps.size());
  std::nth_element(stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(count - 1), stamps.end());
  const quint64 upTo = stamps[count - 1];
  rows = 0;
  for (auto& [table, written] : this->written) {
    written.dropUpTo(upTo);
    rows += written.size();
  }
  const auto older = [upTo](const auto& entry) { return entry.second <= upTo; };
  wholeTables.erase(std::remove_if(wholeTables.begin(), wholeTables.end(), older), wholeTables.end());
  forgottenUpTo = std::max<uint64_t>(forgottenUpTo, upTo);
}

bool Connection::ownWritesCover(const ChangeStamp& read, const ChangeStamp& now) const {
  const OwnWrites& writes = m_ownWrites;
  return writes.valid && read.otherConnections == writes.base.otherConnections &&
         now.otherConnections == writes.base.otherConnections && read.ownChanges >= writes.base.ownChanges &&
         read.ownChanges >= writes.forgottenUpTo && now.ownChanges == writes.base.ownChanges + writes.changes;
}

bool Connection::OwnWrites::wholeTableWrittenSince(const QString& table, uint64_t read) const {
  for (const auto& [name, lastWrite] : wholeTables)
    if (lastWrite > read && name.compare(table, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool Connection::ownWritesTouched(const TableInfo& table, int64_t rowid, const ChangeStamp& read) const {
  if (m_ownWrites.wholeTableWrittenSince(table.name, read.ownChanges)) return true;
  const RowStamps* rows = m_ownWrites.rowsOf(table.name);
  return rows && rows->stampOf(rowid) > read.ownChanges;
}

bool Connection::ownWritesTouchedTable(const QString& table, const ChangeStamp& read) const {
  if (m_ownWrites.wholeTableWrittenSince(table, read.ownChanges)) return true;
  for (const auto& [name, rows] : m_ownWrites.written) {
    if (name.compare(table, Qt::CaseInsensitive) != 0) continue;
    bool touched = false;
    rows.forEachStamp([&](uint64_t stamp) { touched = touched || stamp > read.ownChanges; });
    if (touched) return true;
  }
  return false;
}

ChangeStamp Connection::freshChangeStamp() {
  // An answer older than any window: outside the write lock the next changeStamp asks the engine.
  m_version.askedAtUs = std::numeric_limits<int64_t>::min() / 2;
  return changeStamp();
}

int64_t Connection::askDataVersion(std::optional<uint32_t>& pager) {
  if (!m_dataVersion) m_dataVersion = std::make_unique<Statement>(m_db, QStringLiteral("PRAGMA data_version"));
  int64_t version = -1;
  pager.reset();
  if (m_dataVersion->step()) {
    version = sqlite3_column_int64(m_dataVersion->handle(), 0);
    pager = pagerVersion();  // read while the statement still holds its read of the file
  }
  m_dataVersion->reset();
  return version;
}

std::optional<uint32_t> Connection::pagerVersion() const {
  unsigned int version = 0;
  if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
  return version;
}

void Connection::rowChanged(void* connection, int, const char*, const char* table, long long rowid) {
  ChangedRows* into = static_cast<Connection*>(connection)->m_watch;
  if (!into) return;
  size_t index = 0;
  while (index < into->tables.size() && into->tables[index] != table) ++index;
  if (index == into->tables.size()) into->tables.emplace_back(table);
  into->rows.emplace_back(index, rowid);
}

void Connection::rolledBack(void* connection) { static_cast<Connection*>(connection)->noteTransactionEnded(); }

int Connection::committing(void* connection) {
  ++static_cast<Connection*>(connection)->m_writeUnits;
  return 0;  // the commit goes on
}

int Connection::statementStarts(unsigned, void* connection, void* statement, void*) {
  // BEGIN (deferred), COMMIT, SAVEPOINT, RELEASE and ROLLBACK (TO) are the statements the engine
  // calls read-only that return nothing (with a few settings, which cost only a re-read). Run by
  // hand, not through BeginTrans and its kin, they may undo writes unseen (a savepoint rolled back
  // calls no hook) or let the write lock go: rows read before count as stale, and a new write unit
  // begins. BEGIN IMMEDIATE and EXCLUSIVE count as writes and are not seen here; they only take the
  // lock, and a data version asked before it is not taken for one asked under it.
  auto* self = static_cast<Connection*>(connection);
  auto* stmt = static_cast<sqlite3_stmt*>(statement);
  const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
  if (!self->m_runningOwnControl && readOnly && sqlite3_column_count(stmt) == 0) self->noteTransactionEnded();
  if (!readOnly && mayChangeSchema(sqlite3_sql(stmt))) ++self->m_schemaStatements;
  return 0;
}

bool Connection::mayChangeSchema(const char* sql) {
  if (!sql) return true;
  while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r') ++sql;
  // Asked at the start of every statement: compared here, letter by letter (ASCII, any case).
  const auto opensWith = [sql](const char* word) {
    size_t length = 0;
    for (; word[length]; ++length)
      if ((sql[length] & ~0x20) != word[length]) return false;
    return !std::isalnum(static_cast<unsigned char>(sql[length])) && sql[length] != '_';
  };
  for (const char* word : {"INSERT", "UPDATE", "DELETE", "REPLACE", "BEGIN"})
    if (opensWith(word)) return false;
  return true;
}

int Connection::committed(void*, sqlite3* db, const char* database, int walFrames) {
  processCommits.fetch_add(1, std::memory_order_acq_rel);
  if (walFrames >= kCheckpointFrames && !logsLeftToNextOpen()) sqlite3_wal_checkpoint_v2(db, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

Connection::Lease::Lease(Connection& connection, std::unique_ptr<Statement> statement, size_t textHash,
                         CachedStatements* home)
    : m_connection(&connection),
      m_statement(std::move(statement)),
      m_textHash(textHash),
      m_home(home),
      m_era(connection.m_statementCacheEra) {}

Connection::Lease::~Lease() {
  if (m_statement) m_connection->giveBack(std::move(m_statement), m_textHash, m_home, m_era);
}

Connection::Lease Connection::prepareCached(const QString& sql) { return prepareCached(HashedText(sql)); }

Connection::Lease Connection::prepareCached(const HashedText& sql) {
  auto found = m_statementCache.find(sql);
  if (found != m_statementCache.end()) {
    CachedStatements& entry = found->second;
    entry.lastUse = ++m_statementUses;
    if (!entry.idle.empty()) {
      std::unique_ptr<Statement> statement = std::move(entry.idle.back());
      entry.idle.pop_back();
      return Lease(*this, std::move(statement), sql.hash, &entry);
    }
    return Lease(*this, std::make_unique<Statement>(m_db, sql.text), sql.hash, &entry);
  }
  return Lease(*this, std::make_unique<Statement>(m_db, sql.text), sql.hash, nullptr);
}

void Connection::giveBack(std::unique_ptr<Statement> statement, size_t textHash, CachedStatements* home, uint64_t era) {
  statement->reset();
  CachedStatements* entry = home && era == m_statementCacheEra ? home : nullptr;
  if (!entry) {
    HashedText text;
    text.text = statement->sql();
    text.hash = textHash;
    auto found = m_statementCache.find(text);
    if (found == m_statementCache.end()) {
      if (m_statementCache.size() >= kMaxCachedStatements) {
        auto oldest = m_statementCache.begin();
        for (auto it = m_statementCache.begin(); it != m_statementCache.end(); ++it)
          if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        m_statementCache.erase(oldest);
        ++m_statementCacheEra;
      }
      found = m_statementCache.emplace(std::move(text), CachedStatements{}).first;
      found->second.lastUse = ++m_statementUses;
    }
    entry = &found->second;
  }
  constexpr size_t kMaxIdlePerText = 4;  // re-entrant use needs a few; more only hold memory
  if (entry->idle.size() < kMaxIdlePerText) entry->idle.push_back(std::move(statement));
}

}  // namespace platform::db
