#include "platform/db/connection.h"

#include "platform/core/clock.h"
#include "platform/db/dberror.h"
#include "platform/db/sqltranslator.h"

#include <sqlite3.h>

#include <cstring>

namespace platform::db {

namespace {

constexpr int kMaxCachedStatements = 256;

void nowFunction(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_double(context, platform::Clock::now());
}

// The connection watches the shared WAL index (changeStamp); leaving WAL or taking the file for
// itself would take that index away, so neither is allowed once the connection is open.
int guardJournal(void*, int action, const char* pragma, const char* value, const char*, const char*) {
  if (action != SQLITE_PRAGMA || !pragma || !value) return SQLITE_OK;
  if (sqlite3_stricmp(pragma, "journal_mode") == 0 && sqlite3_stricmp(value, "wal") != 0) return SQLITE_DENY;
  if (sqlite3_stricmp(pragma, "locking_mode") == 0) return SQLITE_DENY;
  return SQLITE_OK;
}

}  // namespace

std::shared_ptr<Connection> Connection::open(const QString& path, OpenMode mode, int busyTimeoutMs) {
  if (path.trimmed().isEmpty())
    throw DbError::fromEngineMessage(SQLITE_CANTOPEN, QStringLiteral("no database file was named"));
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode == OpenMode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const platform::Error error = DbError::fromEngine(db, rc);
    sqlite3_close_v2(db);
    throw error;
  }
  std::shared_ptr<Connection> connection(new Connection(db, path));
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  // Reading the journal mode reads the file header: a file that is no database fails here, not later.
  {
    Lease mode = connection->prepareCached(QStringLiteral("PRAGMA journal_mode=WAL"));
    // A file system without shared memory keeps another journal: then changes are asked of the engine.
    if (!mode->step() || mode->value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
      connection->m_walIndexTried = true;
  }
  connection->simple(QStringLiteral("PRAGMA synchronous=FULL"));
  const int frc = sqlite3_create_function_v2(db, "vl_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, &nowFunction,
                                             nullptr, nullptr, nullptr);
  if (frc != SQLITE_OK) throw DbError::fromEngine(db, frc);
  sqlite3_wal_hook(db, &Connection::walCommitted, connection.get());
  sqlite3_set_authorizer(db, &guardJournal, nullptr);
  return connection;
}

Connection::Connection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

Connection::~Connection() {
  m_statementCache.clear();  // finalised before the close
  if (m_transactionLevel > 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(m_db);
}

void Connection::simple(const QString& sql) {
  Lease statement = prepareCached(sql);
  while (statement->step()) {
  }
}

QString Connection::savepointName(int level) { return QStringLiteral("vl_trans_%1").arg(level); }

int Connection::BeginTrans() {
  if (m_transactionLevel == 0)
    simple(QStringLiteral("BEGIN IMMEDIATE"));
  else
    simple(QStringLiteral("SAVEPOINT %1").arg(savepointName(m_transactionLevel + 1)));
  return ++m_transactionLevel;
}

void Connection::CommitTrans() {
  if (m_transactionLevel == 0) throw DbError::refusal(DbError::NoTransaction);
  if (m_transactionLevel == 1)
    simple(QStringLiteral("COMMIT"));
  else
    simple(QStringLiteral("RELEASE %1").arg(savepointName(m_transactionLevel)));
  --m_transactionLevel;
}

void Connection::RollbackTrans() {
  if (m_transactionLevel == 0) throw DbError::refusal(DbError::NoTransaction);
  noteWrite();  // rows read inside the transaction may be gone or old again
  if (m_transactionLevel == 1) {
    simple(QStringLiteral("ROLLBACK"));
  } else {
    const QString name = savepointName(m_transactionLevel);
    simple(QStringLiteral("ROLLBACK TO %1").arg(name));
    simple(QStringLiteral("RELEASE %1").arg(name));
  }
  --m_transactionLevel;
}

int Connection::Execute(const QString& sql, const QVariantList& parameters) {
  Lease statement = prepareCached(SqlTranslator::translate(sql));
  statement->bindAll(parameters);
  const bool writes = !statement->isReadOnly();
  try {
    while (statement->step()) {
    }
  } catch (...) {
    if (writes) noteWrite();
    throw;
  }
  if (!writes) return 0;
  noteWrite();
  return sqlite3_changes(m_db);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& parameters) {
  Lease statement = prepareCached(SqlTranslator::translate(sql));
  statement->bindAll(parameters);
  if (!statement->isReadOnly()) noteWrite();
  if (!statement->step()) return QVariant::fromValue(nullptr);
  return statement->value(0);
}

void Connection::executeScript(const QString& sql) {
  noteWrite();
  m_statementCache.clear();  // statements of a changed schema would be prepared again anyway
  char* message = nullptr;
  const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
  clearSchemaCache();
  if (rc != SQLITE_OK) {
    const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(message);
    throw DbError::fromEngineMessage(rc, text);
  }
}

void Connection::runAtomically(const std::function<void()>& work) {
  if (m_transactionLevel == 0) {
    simple(QStringLiteral("BEGIN IMMEDIATE"));
    try {
      work();
      simple(QStringLiteral("COMMIT"));
    } catch (...) {
      noteWrite();
      sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);  // never raises: the first error counts
      throw;
    }
    return;
  }
  simple(QStringLiteral("SAVEPOINT vl_atomic"));
  try {
    work();
    simple(QStringLiteral("RELEASE vl_atomic"));
  } catch (...) {
    noteWrite();
    sqlite3_exec(m_db, "ROLLBACK TO vl_atomic; RELEASE vl_atomic", nullptr, nullptr, nullptr);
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
      // The number outlives a schema reload, so recordsets opened before it still match later writes.
      auto id = m_tableIds.find(key);
      if (id == m_tableIds.end()) id = m_tableIds.insert(key, m_nextTableId++);
      info->id = *id;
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
    while (columns->step()) {
      info->columns.append(columns->value(0).toString());
      info->affinities.push_back(ColumnAffinity::ofDeclaredType(columns->value(1).toString()));
      info->notNull.push_back(columns->value(3).toInt() != 0);
      if (columns->value(2).toInt() > 0) {
        ++keyColumns;
        keyName = columns->value(0).toString();
        keyType = columns->value(1).toString();
      }
    }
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

void Connection::clearSchemaCache() { m_tables.clear(); }

ChangeStamp Connection::changeStamp() { return ChangeStamp{otherConnectionsVersion(), m_ownWrites}; }

int Connection::walCommitted(void* connection, sqlite3* db, const char* database, int frames) {
  ++static_cast<Connection*>(connection)->m_ownWalCommits;
  // This hook takes the place of the engine's automatic checkpoint: keep doing what it did.
  constexpr int kCheckpointFrames = 1000;
  if (frames >= kCheckpointFrames) sqlite3_wal_checkpoint_v2(db, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

bool Connection::mapWalIndex() {
  m_walIndexTried = true;
  {
    Lease read = prepareCached(QStringLiteral("PRAGMA data_version"));  // a read maps the index
    read->step();
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return false;
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) return false;
  m_walIndex = static_cast<const volatile unsigned char*>(region);
  for (int i = 0; i < kWalHeaderBytes; ++i) m_seenHeader[i] = m_walIndex[i];
  m_ownWalCommits = 0;
  return true;
}

int64_t Connection::otherConnectionsVersion() {
  if (!m_walIndex && (m_walIndexTried || !mapWalIndex())) {
    // Not in WAL mode (or no shared index): ask the engine, at the price of a read transaction.
    Lease version = prepareCached(QStringLiteral("PRAGMA data_version"));
    return version->step() ? sqlite3_column_int64(version->handle(), 0) : -1;
  }
  // The index header is kept twice; writers change the second copy, then the first. Two equal copies
  // that equal what was seen last mean nobody committed since.
  const auto* words = reinterpret_cast<const volatile uint64_t*>(m_walIndex);
  uint64_t seen[kWalHeaderBytes / 8];
  std::memcpy(seen, m_seenHeader, kWalHeaderBytes);
  bool same = true;
  for (int i = 0; i < kWalHeaderBytes / 8 && same; ++i) same = words[i] == seen[i];
  if (same) return m_otherVersion;
  unsigned char first[kWalHeaderBytes];
  unsigned char second[kWalHeaderBytes];
  for (int i = 0; i < kWalHeaderBytes; ++i) first[i] = m_walIndex[i];
  for (int i = 0; i < kWalHeaderBytes; ++i) second[i] = m_walIndex[kWalHeaderBytes + i];
  if (std::memcmp(first, second, kWalHeaderBytes) != 0) return ++m_otherVersion;  // being written: look again later
  // The transaction counter at offset 8 moved by as many commits as this connection made: all ours.
  uint32_t seenCount = 0;
  uint32_t count = 0;
  std::memcpy(&seenCount, m_seenHeader + 8, sizeof seenCount);
  std::memcpy(&count, first + 8, sizeof count);
  const bool onlyOwn = count - seenCount == m_ownWalCommits;
  std::memcpy(m_seenHeader, first, kWalHeaderBytes);
  m_ownWalCommits = 0;
  return onlyOwn ? m_otherVersion : ++m_otherVersion;
}

void Connection::noteWrite() {
  m_lastGeneralWrite = ++m_ownWrites;
  m_rowWrites.clear();  // every row read before now is stale anyway
}

void Connection::noteRowWrite(int tableId, int64_t rowid) {
  constexpr size_t kMaxRememberedRows = 100000;
  if (m_rowWrites.size() >= kMaxRememberedRows) {
    noteWrite();  // forgetting is safe: every recordset re-reads once
    return;
  }
  m_rowWrites[{tableId, rowid}] = ++m_ownWrites;
}

bool Connection::rowChangedSince(uint64_t since, int tableId, int64_t rowid) const {
  if (since >= m_ownWrites) return false;
  if (since < m_lastGeneralWrite) return true;
  const auto found = m_rowWrites.find({tableId, rowid});
  return found != m_rowWrites.end() && found->second > since;
}

Connection::Lease::Lease(Connection& connection, std::unique_ptr<Statement> statement)
    : m_connection(&connection), m_statement(std::move(statement)) {}

Connection::Lease::~Lease() {
  if (m_statement) m_connection->giveBack(std::move(m_statement));
}

Connection::Lease Connection::prepareCached(const QString& sql) {
  auto found = m_statementCache.find(sql);
  if (found != m_statementCache.end() && !found->second.empty()) {
    std::unique_ptr<Statement> statement = std::move(found->second.back());
    found->second.pop_back();
    return Lease(*this, std::move(statement));
  }
  return Lease(*this, std::make_unique<Statement>(m_db, sql));
}

void Connection::giveBack(std::unique_ptr<Statement> statement) {
  statement->reset();
  if (m_statementCache.size() >= kMaxCachedStatements && !m_statementCache.contains(statement->sql())) return;
  m_statementCache[statement->sql()].push_back(std::move(statement));
}

}  // namespace platform::db
