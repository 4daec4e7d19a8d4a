#include "platform/db/recordset.h"

#include "platform/core/variantconvert.h"
#include "platform/db/columnaffinity.h"
#include "platform/db/dberror.h"
#include "platform/db/findcriterion.h"
#include "platform/db/savedecision.h"
#include "platform/db/sqlquote.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

namespace platform::db {

namespace {

// Puts a statement the recordset keeps back to its start when its use ends, so that it holds no lock
// or snapshot between uses. Each use binds every parameter (and the connection clears them when the
// statement goes back to its cache), so the bindings stay.
class ResetWhenDone {
 public:
  explicit ResetWhenDone(Statement& statement) : m_statement(statement) {}
  ~ResetWhenDone() { m_statement.rewind(); }
  ResetWhenDone(const ResetWhenDone&) = delete;
  ResetWhenDone& operator=(const ResetWhenDone&) = delete;

 private:
  Statement& m_statement;
};

// What a save works with. Saves are not nested (nothing a save runs saves another row), so one set
// per thread serves every recordset: most saves are the first of a recordset just opened, which would
// otherwise allocate these anew each time.
struct SaveScratch {
  bool inUse = false;
  std::vector<int> columns;
  std::vector<Statement::BoundValue> values;
  std::vector<Statement::BoundValue> kept;
  std::vector<int> statementKey;
  std::vector<int> checked;
  std::vector<std::pair<const TableInfo*, int64_t>> written;
  Connection::ChangedRows changed;
  std::vector<QString> wholeTables;
};
thread_local SaveScratch saveScratch;

// Holds the thread's save buffers for one save. Nothing a save calls reaches a recordset, so saves do
// not nest; one that did (a function of the connection called by a trigger of the save's own write)
// would overwrite the lists the outer save is still working from, and is refused.
class SaveScratchHeld {
 public:
  SaveScratchHeld() {
    if (saveScratch.inUse)
      throw DbError::refusal(DbError::NotAllowedInContext, QStringLiteral("a save inside another save"));
    saveScratch.inUse = true;
  }
  ~SaveScratchHeld() { saveScratch.inUse = false; }
  SaveScratchHeld(const SaveScratchHeld&) = delete;
  SaveScratchHeld& operator=(const SaveScratchHeld&) = delete;
};

// The rows the engine reports as changed go into `into` while this lives.
class ChangeWatch {
 public:
  ChangeWatch(Connection& connection, Connection::ChangedRows& into) : m_connection(connection) {
    into.clear();
    m_connection.watchChanges(&into);
  }
  ~ChangeWatch() { m_connection.watchChanges(nullptr); }
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

 private:
  Connection& m_connection;
};

}  // namespace

Recordset::Recordset(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {
  if (!m_connection) throw DbError::refusal(DbError::ObjectClosed, QStringLiteral("no connection"));
}

Recordset::~Recordset() = default;

// ---------------------------------------------------------------------------------------------------
// Opening

void Recordset::Open(const QString& sql, CursorType cursor, LockType lock, const QVariantList& parameters) {
  Open(HashedText(sql), cursor, lock, parameters);
}

void Recordset::Open(const HashedText& sql, CursorType cursor, LockType lock, const QVariantList& parameters) {
  Snapshot loaded = load(sql, cursor, lock, parameters);
  m_data = std::move(loaded);
  m_leftRows = KeyRuns(plan().tables.size());
  m_addedRows = 0;
  m_sql = sql;
  m_parameters = parameters;
  m_cursor = cursor;
  m_lock = lock;
  m_open = true;
  resetEdit();
  m_position = seekLive(0, +1);
  holdWholeRow();
  arrive();
}

void Recordset::Requery() {
  requireOpen();
  leaveRow();
  Snapshot loaded = load(m_sql, m_cursor, m_lock, m_parameters);
  m_data = std::move(loaded);
  m_leftRows = KeyRuns(plan().tables.size());
  m_addedRows = 0;
  resetEdit();
  m_position = seekLive(0, +1);
  holdWholeRow();
  arrive();
}

void Recordset::Close() {
  // Closing would drop changes the caller made but never saved: refused, as the runtime does.
  if (m_open && m_editMode != EditMode::None)
    throw DbError::refusal(DbError::NotAllowedInContext,
                           QStringLiteral("the current row has changes; save or cancel them before closing"));
  m_open = false;
  m_data = Snapshot();
  m_leftRows.clear();
  m_addedRows = 0;
  m_position = -1;
  resetEdit();
}

Recordset::Snapshot Recordset::load(const HashedText& sql, CursorType cursor, LockType lock,
                                    const QVariantList& parameters, bool planRenewed,
                                    const GrowingArray<int64_t>* sameKeysAs) {
  const bool withKeys = cursor == CursorType::Keyset || cursor == CursorType::Dynamic || lock != LockType::ReadOnly;
  const bool readAgainByKey = cursor == CursorType::Keyset || cursor == CursorType::Dynamic;
  std::optional<QueryPlan::Prepared> first(QueryPlan::prepare(*m_connection, sql, withKeys, readAgainByKey));
  bool keysFirst = false;
  // A writable one too: the row it stands on after the open is read whole at once (holdWholeRow), so
  // what a save checks is what the row held then.
  if (readAgainByKey && !first->keptColumnsOnly &&
      first->plan->learnFromFirstRows(*m_connection)) {
    first.reset();
    first.emplace(QueryPlan::prepare(*m_connection, sql, withKeys, readAgainByKey));
    keysFirst = first->keptColumnsOnly;
    if (!keysFirst) first->plan->keepLearning();  // the narrowed text would walk the tables otherwise
  }
  QueryPlan::Prepared& prepared = *first;
  Snapshot shape;
  shape.keysFirst = keysFirst;
  shape.plan = prepared.plan;
  const QueryPlan& plan = *prepared.plan;
  Statement& run = *prepared.statement;
  const int columnCount = plan.columnCount();
  const int tableCount = static_cast<int>(plan.tables.size());

  const ChangeStamp stamp = m_connection->changeStamp();  // before reading: a later change re-reads
  run.bindAll(parameters);
  sqlite3_stmt* stmt = run.handle();
  // Rows that are read again by key need only the columns walks read; others are copied whole.
  const bool byKey = plan.tracked && readAgainByKey;
  std::shared_ptr<const RowStore::Layout> copiedLayout = byKey ? plan.copiedLayout() : nullptr;
  const std::vector<int>* copied = copiedLayout ? &copiedLayout->kept : nullptr;
  shape.values = RowStore(std::move(copiedLayout), columnCount);
  // An open usually finds about as many rows as the last open of its text did.
  const QueryPlan::Size last = plan.lastSize();
  if (!sameKeysAs) shape.rowids.reserve(static_cast<size_t>(std::max(last.rows, 64)) * static_cast<size_t>(tableCount));
  shape.values.reserveTextBytes(last.bytes);
  // The statement may show only the copied columns and then the keys (QueryPlan::keptColumnsSql).
  const bool keptOnly = prepared.keptColumnsOnly && copied;
  bool more = false;
  try {
    more = run.step();
  } catch (const platform::Error&) {
    if (!keptOnly) throw;
    // A column it names went meanwhile (renamed elsewhere): the whole text is planned anew.
    m_connection->clearSchemaCache();
    return load(sql, cursor, lock, parameters, true, sameKeysAs);
  }
  // The schema version is read while the statement still holds its read of the database (the rows
  // come from that version); versions only grow, so an equal one means no change since the plan.
  // The whole text's columns are compared with the plan's unless the version is known without asking.
  // A statement found to match the plan's schema before, and not prepared again by the engine since
  // (it does so on the step that meets a changed schema), still does: nothing is asked then.
  const bool checkedBefore = run.checkedAgainst() == plan.schemaVersion();
  const bool schemaChanged =
      !checkedBefore && (keptOnly ? m_connection->schemaVersion() != plan.schemaVersion() ||
                                        run.columnCount() != static_cast<int>(copied->size()) + tableCount
                                  : m_connection->keptSchemaVersion() != plan.schemaVersion() && !plan.describes(run));
  if (!schemaChanged && !checkedBefore) run.noteCheckedAgainst(plan.schemaVersion());
  if (schemaChanged) {
    // The schema changed elsewhere since the plan was made: the engine prepared the text again. The
    // plan is worked out anew; after a statement of kept columns only, the next open runs the whole
    // text, which is itself checked as above.
    if (planRenewed && !keptOnly)
      throw DbError::refusal(DbError::NotAllowedInContext, QStringLiteral("the schema keeps changing"));
    m_connection->clearSchemaCache();
    return load(sql, cursor, lock, parameters, !keptOnly, sameKeysAs);
  }
  // A rowid read from a key column the row keeps is taken from there (Null: 0, as the engine gives it).
  // A member joins a few tables: kept on the stack.
  QVarLengthArray<int, 8> rowidColumns;
  QVarLengthArray<bool, 8> rowidKept;
  for (const TablePart& part : plan.tables) {
    const bool kept = part.rowidColumn < columnCount && shape.values.hasRoom(part.rowidColumn);
    rowidKept.push_back(kept);
    rowidColumns.push_back(kept || !keptOnly ? part.rowidColumn
                                             : static_cast<int>(copied->size()) + static_cast<int>(rowidColumns.size()));
  }
  // Keys compared with the ones given are not kept a second time; the first that differs ends the read.
  size_t compared = 0;
  const size_t keysGiven = sameKeysAs ? sameKeysAs->size() : 0;
  for (; more; more = run.step()) {
    if (sameKeysAs && compared + static_cast<size_t>(tableCount) > keysGiven) {
      shape.rowCount = -1;
      return shape;
    }
    if (keptOnly)
      shape.values.appendKeptRow(stmt);
    else
      shape.values.appendRow(stmt);
    for (int t = 0; t < tableCount; ++t) {
      const int column = rowidColumns[t];
      const int64_t key = rowidKept[t] ? shape.values.integer(shape.rowCount, column) : sqlite3_column_int64(stmt, column);
      if (!sameKeysAs) {
        shape.rowids.push_back(key);
      } else if ((*sameKeysAs)[compared++] != key) {
        shape.rowCount = -1;
        return shape;
      }
    }
    ++shape.rowCount;
  }
  if (sameKeysAs && compared != keysGiven) {
    shape.rowCount = -1;
    return shape;
  }
  shape.readAt = stamp;
  plan.noteSize({shape.rowCount, shape.values.textBytes()});
  if (byKey) plan.noteOpened();
  return shape;
}

// ---------------------------------------------------------------------------------------------------
// Position

void Recordset::requireOpen() const {
  if (!m_open) throw DbError::refusal(DbError::ObjectClosed);
}

bool Recordset::hasCurrentRow() const {
  if (!m_open) return false;
  if (m_editMode == EditMode::Add) return true;
  return m_position >= 0 && m_position < m_data.rowCount && !m_data.isDeleted(m_position);
}

void Recordset::requireCurrentRow() const {
  requireOpen();
  if (!hasCurrentRow()) throw DbError::refusal(DbError::NoCurrentRecord);
}

bool Recordset::onDeletedRow() const {
  return m_open && m_editMode != EditMode::Add && m_position >= 0 && m_position < m_data.rowCount &&
         m_data.isDeleted(m_position);
}

void Recordset::requireFieldAccess() const {
  if (onDeletedRow()) throw DbError::refusal(DbError::DeletedRow);
  requireCurrentRow();
}

void Recordset::requireUpdatable() const {
  requireOpen();
  if (m_lock == LockType::ReadOnly || !plan().tracked) throw DbError::refusal(DbError::UpdateNotSupported);
}

bool Recordset::rereadsRows() const {
  return plan().tracked && (m_cursor == CursorType::Keyset || m_cursor == CursorType::Dynamic);
}

bool Recordset::hasLiveRows() const { return m_data.rowCount + leftRowCount() > m_data.deletedCount; }

bool Recordset::liveRowsNow() {
  if (hasLiveRows()) return true;
  if (!rereadsRows()) return false;
  const ChangeStamp now = m_connection->changeStamp();
  for (int row = 0; row < m_data.rowCount; ++row)
    if (refreshRow(row, now)) return true;
  return false;
}

bool Recordset::IsBOF() const {
  requireOpen();
  // On a row (there or deleted and not yet left) or adding one: neither end.
  if ((m_position >= 0 && m_position < m_data.rowCount) || m_editMode == EditMode::Add) return false;
  return !hasLiveRows() || m_position < 0;
}

bool Recordset::IsEOF() const {
  requireOpen();
  if ((m_position >= 0 && m_position < m_data.rowCount) || m_editMode == EditMode::Add) return false;
  return !hasLiveRows() || m_position >= m_data.rowCount;
}

int Recordset::RecordCount() const {
  requireOpen();
  return m_data.rowCount + leftRowCount() - m_data.deletedCount;
}

int Recordset::seekLive(int from, int step) {
  if (!rereadsRows()) {
    for (int row = from; row >= 0 && row < m_data.rowCount; row += step)
      if (!m_data.isDeleted(row)) return row;
  } else if (from >= 0 && from < m_data.rowCount) {
    const ChangeStamp now = m_connection->changeStamp();
    for (int row = from; row >= 0 && row < m_data.rowCount; row += step)
      if (refreshRow(row, now)) return row;
  }
  return step > 0 ? m_data.rowCount : -1;
}

bool Recordset::refreshRow(int row, const ChangeStamp& now) {
  // A row deleted earlier is looked at again too: a rollback may have brought it back. A row found
  // current is known to be so at `now` too, which spares its save asking again.
  if (isStale(row, now)) rereadRow(row);
  setStamp(row, now);
  return !m_data.isDeleted(row);
}

void Recordset::setStamp(int row, const ChangeStamp& stamp) {
  if (m_data.stamps.empty()) {
    // One stamp still says it for every row: none other, or the row stamped is the only one.
    if (stamp == m_data.readAt) return;
    if (m_data.rowCount == 1) {
      m_data.readAt = stamp;
      return;
    }
    m_data.stamps.assign(static_cast<size_t>(m_data.rowCount), m_data.readAt);
  }
  m_data.stamps[static_cast<size_t>(row)] = stamp;
}

void Recordset::setDeleted(int row, bool deleted) {
  const auto index = static_cast<size_t>(row);
  if (m_data.isDeleted(row) == deleted) return;
  if (m_data.deleted.empty()) m_data.deleted.assign(static_cast<size_t>(m_data.rowCount), false);
  m_data.deleted[index] = deleted;
  m_data.deletedCount += deleted ? 1 : -1;
}

bool Recordset::rereadPart(int row, size_t table) {
  const size_t tableCount = plan().tables.size();
  int64_t& rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + table];
  const TablePart& part = plan().tables[table];
  if (rowid == 0) {  // no row on the outer side of a LEFT JOIN: its columns are Null
    for (int column : part.columns)
      if (m_data.values.isAbsent(row, column)) m_data.values.setNull(row, column);
    return true;
  }
  Statement& reread = rereadStatement(table);
  const ResetWhenDone done(reread);
  reread.bind(1, static_cast<qlonglong>(rowid));
  if (reread.step()) {
    if (isSameRow(row, part, reread.handle())) {
      m_data.values.setColumns(row, part.columns, reread.handle());
      return true;
    }
    if (!part.optional) return false;
  }
  if (!part.optional) return false;
  // The outer side's row went: the joined row stays and shows Null there, as a new query would.
  rowid = 0;
  for (int column : part.columns) m_data.values.setNull(row, column);
  return true;
}

QVariant Recordset::storedValue(int row, int column) const {
  // Reading a column the open left out changes nothing the caller sees but that column.
  if (m_data.values.isAbsent(row, column)) const_cast<Recordset*>(this)->completeRow(row);
  return m_data.values.value(row, column);
}

void Recordset::completeRow(int row) {
  const size_t tableCount = plan().tables.size();
  for (size_t t = 0; t < tableCount; ++t) {
    const TablePart& part = plan().tables[t];
    std::vector<int> absent;
    for (int column : part.columns)
      if (m_data.values.isAbsent(row, column)) absent.push_back(column);
    if (absent.empty()) continue;
    const int64_t rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + t];
    bool found = false;
    if (rowid != 0) {
      Statement& reread = rereadStatement(t);
      const ResetWhenDone done(reread);
      reread.bind(1, static_cast<qlonglong>(rowid));
      if (reread.step() && isSameRow(row, part, reread.handle())) {
        m_data.values.setAbsentColumns(row, part.columns, reread.handle());
        found = true;
      }
    }
    if (found) continue;
    if (rowid != 0 && !part.optional) {
      setDeleted(row, true);
      return;
    }
    for (int column : absent) m_data.values.setNull(row, column);
  }
}

// A writable open that read the keys alone reads the row it stands on whole, before the caller sees
// any of it: a save then checks every column it writes against what the row held at the open, also
// one the caller sets without having read it (another writer's change in between is not overwritten).
// The row alone is given room for its columns; the other rows stay as read.
void Recordset::holdWholeRow() {
  while (m_data.keysFirst && m_lock != LockType::ReadOnly && plainRowNow()) {
    completeRow(m_position);
    if (!m_data.isDeleted(m_position)) return;
    m_position = seekLive(m_position + 1, +1);  // gone since the open read its key
  }
}

// After an open that read the keys alone, the columns read on the rows walked so far are learnt: one
// read of the query fills them in for every row, instead of a read by key per row. Only where the
// rows come back as the open found them (nothing changed since, the same rows in the same order, as
// checked); otherwise each row is read by key when asked, as always. Tried once, after something was
// learnt.
void Recordset::fillLearntColumns() {
  if (plan().copiedLayout() == m_data.values.layout()) return;  // nothing read yet that was not copied
  m_data.keysFirst = false;
  if (m_editMode != EditMode::None || m_data.deletedCount > 0 || !m_data.stamps.empty()) return;
  try {
    Snapshot filled = load(m_sql, m_cursor, m_lock, m_parameters, false, &m_data.rowids);
    if (filled.plan == m_data.plan && filled.readAt == m_data.readAt && filled.rowCount == m_data.rowCount)
      m_data.values = std::move(filled.values);
  } catch (const platform::Error&) {
    // The rows are read by key when asked, as without the fill; an error there is the caller's.
  }
}

// A column of a row read by key and not kept: before the fill the store keeps the keys alone, and
// making room in it for a column would copy every row. Only while nothing changed since the open (the
// value is the open's, as a kept one would be); nothing when the row is not found as it was (the usual
// road then tells a row gone from an outer join's missing one).
std::optional<QVariant> Recordset::readOnce(int row, int column) {
  const Column& wanted = plan().columns[static_cast<size_t>(column)];
  if (wanted.table < 0) return std::nullopt;
  const auto t = static_cast<size_t>(wanted.table);
  const TablePart& part = plan().tables[t];
  const int64_t rowid = m_data.rowids[static_cast<size_t>(row) * plan().tables.size() + t];
  const auto at = std::find(part.columns.begin(), part.columns.end(), column);
  if (rowid == 0 || at == part.columns.end()) return std::nullopt;
  Statement& reread = rereadStatement(t);
  const ResetWhenDone done(reread);
  reread.bind(1, static_cast<qlonglong>(rowid));
  if (!reread.step() || !isSameRow(row, part, reread.handle())) return std::nullopt;
  // Decoded as the store decodes what it keeps.
  RowStore one(static_cast<int>(part.columns.size()));
  one.appendRow(reread.handle());
  return one.value(0, static_cast<int>(at - part.columns.begin()));
}

bool Recordset::isSameRow(int row, const TablePart& part, sqlite3_stmt* reread) const {
  // A rowid the engine handed out again: the row there now holds another key, so the one the keyset
  // holds is gone.
  for (int column : part.identityColumns) {
    const auto position = std::find(part.columns.begin(), part.columns.end(), column) - part.columns.begin();
    if (Statement::toVariant(reread, static_cast<int>(position)) != m_data.values.value(row, column)) return false;
  }
  return true;
}

void Recordset::rereadRow(int row) {
  bool present = true;
  for (size_t t = 0; t < plan().tables.size() && present; ++t) present = rereadPart(row, t);
  setDeleted(row, !present);
}

void Recordset::leaveRow() {
  if (!m_open) return;
  if (!m_listeners.empty())
    for (IRecordsetListener* listener : listenersSnapshot())
      if (isListening(listener)) listener->recordsetWillLeaveRow(*this);
  if (m_editMode != EditMode::None) saveCurrent();
}

void Recordset::MoveFirst() {
  requireOpen();
  leaveRow();
  bringBackLeftRows();
  if (!liveRowsNow()) throw DbError::refusal(DbError::NoCurrentRecord);
  if (m_data.keysFirst) fillLearntColumns();
  m_position = seekLive(0, +1);
  arrive();
}

void Recordset::MoveLast() {
  requireOpen();
  leaveRow();
  bringBackLeftRows();
  if (!liveRowsNow()) throw DbError::refusal(DbError::NoCurrentRecord);
  if (m_data.keysFirst) fillLearntColumns();
  m_position = seekLive(m_data.rowCount - 1, -1);
  arrive();
}

void Recordset::MoveNext() {
  requireOpen();
  leaveRow();
  if (IsEOF()) throw DbError::refusal(DbError::NoCurrentRecord);
  if (m_data.keysFirst) fillLearntColumns();
  m_position = seekLive(m_position + 1, +1);
  arrive();
}

void Recordset::MovePrevious() {
  requireOpen();
  leaveRow();
  bringBackLeftRows();
  if (IsBOF()) throw DbError::refusal(DbError::NoCurrentRecord);
  if (m_data.keysFirst) fillLearntColumns();
  m_position = seekLive(m_position - 1, -1);
  arrive();
}

void Recordset::Move(int rows) {
  requireOpen();
  if (rows == 0) {
    if (m_editMode != EditMode::Add) requireCurrentRow();
    leaveRow();
    arrive();
    return;
  }
  for (int i = 0; i < rows; ++i) MoveNext();
  for (int i = 0; i > rows; --i) MovePrevious();
}

bool Recordset::Find(const QString& criterion) {
  requireOpen();
  const FindCriterion& parsed = criterionOf(criterion);
  const int column = columnOrThrow(parsed.column());
  plan().noteRead(column);
  leaveRow();
  if (IsEOF()) return false;
  if (m_data.keysFirst) fillLearntColumns();
  return findFrom(parsed, column, std::max(m_position, 0));
}

bool Recordset::FindFirst(const QString& criterion) {
  requireOpen();
  const FindCriterion* parsed = nullptr;
  int column = -1;
  try {
    parsed = &criterionOf(criterion);
    column = columnOrThrow(parsed->column());
  } catch (const platform::Error&) {
    MoveFirst();  // where MoveFirst and then Find would have left it
    throw;
  }
  plan().noteRead(column);
  leaveRow();
  bringBackLeftRows();
  if (!liveRowsNow()) throw DbError::refusal(DbError::NoCurrentRecord);
  if (m_data.keysFirst) fillLearntColumns();
  return findFrom(*parsed, column, 0);
}

const FindCriterion& Recordset::criterionOf(const QString& criterion) {
  constexpr size_t kCriteriaKept = 8;
  for (auto it = m_criteria.rbegin(); it != m_criteria.rend(); ++it)
    if (it->first == criterion) return it->second;
  FindCriterion parsed = FindCriterion::parse(criterion);  // a text that is no criterion is not kept
  if (m_criteria.size() == kCriteriaKept) m_criteria.erase(m_criteria.begin());
  m_criteria.emplace_back(criterion, std::move(parsed));
  return m_criteria.back().second;
}

bool Recordset::findFrom(const FindCriterion& criterion, int column, int first) {
  const bool reread = rereadsRows();
  const ChangeStamp now = reread ? m_connection->changeStamp() : ChangeStamp();
  for (int row = first; row < m_data.rowCount; ++row) {
    if (reread ? !refreshRow(row, now) : m_data.isDeleted(row)) continue;
    // Reading a column not copied may find the row gone: a deleted row is never the one found.
    const QVariant value = storedValue(row, column);
    if (!m_data.isDeleted(row) && criterion.matches(value)) {
      m_position = row;
      arrive();
      return true;
    }
  }
  m_position = m_data.rowCount;
  arrive();
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Fields

int Recordset::fieldCount() const {
  requireOpen();
  return static_cast<int>(plan().columns.size());
}

QStringList Recordset::fieldNames() const {
  requireOpen();
  QStringList names;
  for (const auto& column : plan().columns) names << column.name;
  return names;
}

QString Recordset::fieldName(int column) const { return plan().columns[static_cast<size_t>(columnOrThrow(column))].name; }

int Recordset::fieldIndex(const QString& name) const {
  requireOpen();
  return plan().columnIndex(name);
}

int Recordset::columnOrThrow(const QString& name) const {
  const int column = fieldIndex(name);
  if (column < 0) throw DbError::refusal(DbError::ItemNotFound, name);
  return column;
}

int Recordset::columnOrThrow(int column) const {
  requireOpen();
  if (column < 0 || column >= static_cast<int>(plan().columns.size()))
    throw DbError::refusal(DbError::ItemNotFound, QString::number(column));
  return column;
}

QVariant Recordset::value(int column) const {
  // The usual case first: a column of a row that is there, nothing pending.
  if (plainRead(column) && !m_data.values.isAbsent(m_position, column)) return m_data.values.value(m_position, column);
  columnOrThrow(column);
  plan().noteRead(column);
  if (m_editMode == EditMode::Add) return m_newValues[static_cast<size_t>(column)];
  requireFieldAccess();
  if (m_editMode == EditMode::InProgress) {
    if (const QVariant* changed = changedValue(column)) return *changed;
  }
  if (m_data.values.isAbsent(m_position, column)) {
    // Read-only: a writable recordset keeps what it showed (completeRow below), as its save checks that.
    if (m_data.keysFirst && m_lock == LockType::ReadOnly && !m_data.values.hasRoom(column)) {
      // What was read on this row shows until the recordset moves, as a kept value would.
      for (const auto& [readColumn, read] : m_readOnce)
        if (readColumn == column) return read;
      if (m_connection->changeStamp() == m_data.readAt)
        if (std::optional<QVariant> read = const_cast<Recordset*>(this)->readOnce(m_position, column)) {
          m_readOnce.emplace_back(column, *read);
          return *read;
        }
    }
    const_cast<Recordset*>(this)->completeRow(m_position);
    requireFieldAccess();  // the row went meanwhile
  }
  return m_data.values.value(m_position, column);
}

QVariant Recordset::value(const QString& name) const { return value(columnOrThrow(name)); }

bool Recordset::isFieldUpdatable(int column) const {
  columnOrThrow(column);
  return m_lock != LockType::ReadOnly && plan().columns[static_cast<size_t>(column)].table >= 0;
}

void Recordset::setValue(const QString& name, const QVariant& value) { setValue(columnOrThrow(name), value); }

void Recordset::setValue(int column, const QVariant& value) {
  // The usual case, a column of a writable recordset on a row that is there, passes every check below
  // at once (a closed recordset has no columns).
  const bool usual = column >= 0 && column < static_cast<int>(plan().columns.size()) && m_lock != LockType::ReadOnly &&
                     plan().tracked && m_position >= 0 && m_position < m_data.rowCount && !m_data.isDeleted(m_position);
  if (!usual) {
    columnOrThrow(column);
    requireUpdatable();
  }
  const Column& target = plan().columns[static_cast<size_t>(column)];
  if (target.table < 0) throw DbError::refusal(DbError::FieldNotUpdatable, target.name);
  if (m_editMode == EditMode::Add) {
    const int table = target.table;
    // The first value of a table's part takes the new row's key first: should that fail (the
    // database busy), nothing is kept and the caller's retry takes the key.
    if (std::find(m_newTableOrder.begin(), m_newTableOrder.end(), table) == m_newTableOrder.end()) {
      if (!target.isKey) giveNewRowKey(table);
      m_newTableOrder.push_back(table);
    }
    m_newValues[static_cast<size_t>(column)] = value;
    m_newSet[static_cast<size_t>(column)] = true;
    return;
  }
  if (!usual) requireFieldAccess();
  // What the save checks the row still holds is what the row held when the caller began to change it.
  plan().noteRead(column);
  if (m_data.values.isAbsent(m_position, column)) {
    completeRow(m_position);
    requireFieldAccess();
  }
  auto changed = std::find_if(m_changed.begin(), m_changed.end(), [&](const auto& entry) { return entry.first == column; });
  if (changed != m_changed.end()) {
    changed->second = value;
  } else {
    // A save rarely changes more columns than this: room for them at once, not as the list grows.
    if (m_changed.empty()) m_changed.reserve(4);
    m_changed.emplace_back(column, value);
  }
  m_editMode = EditMode::InProgress;
}

// ---------------------------------------------------------------------------------------------------
// Writing

void Recordset::AddNew() {
  requireUpdatable();
  leaveRow();
  m_positionBeforeAdd = m_position;
  resetEdit();
  m_editMode = EditMode::Add;
  m_newValues.assign(plan().columns.size(), VariantConvert::null());
  m_newSet.assign(plan().columns.size(), false);
  m_newKeys.assign(plan().tables.size(), 0);
  arrive();
}

void Recordset::Update() {
  requireOpen();
  if (m_editMode == EditMode::None) requireCurrentRow();
  leaveRow();
  arrive();
}

void Recordset::holdChanges() {
  requireOpen();
  if (m_editMode == EditMode::Add) {
    Update();
    return;
  }
  requireCurrentRow();
  for (IRecordsetListener* listener : listenersSnapshot())
    if (isListening(listener)) listener->recordsetWillLeaveRow(*this);
}

void Recordset::showAgain() {
  requireOpen();
  arrive();
}

void Recordset::CancelUpdate() {
  requireOpen();
  if (m_editMode == EditMode::Add) m_position = m_positionBeforeAdd;
  resetEdit();
  arrive();
}

const QVariant* Recordset::changedValue(int column) const {
  for (const auto& [changedColumn, value] : m_changed)
    if (changedColumn == column) return &value;
  return nullptr;
}

void Recordset::resetEdit() {
  m_editMode = EditMode::None;
  m_changed.clear();
  m_newValues.clear();
  m_newSet.clear();
  m_newKeys.clear();
  m_newTableOrder.clear();
}

void Recordset::giveNewRowKey(int table) {
  const TablePart& part = plan().tables[static_cast<size_t>(table)];
  const TableInfo& info = *part.info;
  if (!info.autoIncrement || m_newKeys[static_cast<size_t>(table)] != 0) return;
  std::vector<int> keyColumns;
  for (int column : part.columns) {
    if (!plan().columns[static_cast<size_t>(column)].isKey) continue;
    if (m_newSet[static_cast<size_t>(column)]) return;  // the caller gives the key itself
    keyColumns.push_back(column);
  }
  if (keyColumns.empty()) return;  // nobody can read it before the save: the insert assigns it
  const int64_t key = reserveKey(info);
  m_newKeys[static_cast<size_t>(table)] = key;
  const QVariant keyValue = key <= std::numeric_limits<int>::max() ? QVariant(static_cast<int>(key))
                                                                   : QVariant(static_cast<qlonglong>(key));
  for (int column : keyColumns) m_newValues[static_cast<size_t>(column)] = keyValue;
  for (IRecordsetListener* listener : listenersSnapshot())
    if (isListening(listener)) listener->recordsetFieldsChanged(*this, keyColumns);
}

int64_t Recordset::reserveKey(const TableInfo& table) {
  // The engine gives an AUTOINCREMENT table max(sequence, largest key) + 1 and never less, so a key
  // written into the sequence now is never handed to anyone else, on this connection or another.
  int64_t key = 0;
  const ChangeStamp before = m_connection->changeStamp();
  m_connection->runAtomically([&] {
    {
      Connection::Lease next = m_connection->prepareCached(
          QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                         "coalesce((SELECT max(rowid) FROM %1), 0)) + 1")
              .arg(SqlQuote::name(table.name)));
      next->bind(1, table.name);
      next->step();
      key = sqlite3_column_int64(next->handle(), 0);
    }
    Connection::Lease update =
        m_connection->prepareCached(QStringLiteral("UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1"));
    update->bind(1, table.name);
    update->bind(2, static_cast<qlonglong>(key));
    update->step();
    if (sqlite3_changes(m_connection->handle()) == 0) {
      Connection::Lease insert =
          m_connection->prepareCached(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
      insert->bind(1, table.name);
      insert->bind(2, static_cast<qlonglong>(key));
      insert->step();
    }
  });
  // Its one change, the sequence's row (no trigger can be made on that table), is noted as this
  // connection's own write, so that the rows read before stay current. Should another connection have
  // committed meanwhile, the account covers no row read before.
  m_connection->noteOwnWrites(before, m_connection->changeStamp(), {}, {QStringLiteral("sqlite_sequence")});
  return key;
}

void Recordset::saveCurrent() {
  requireUpdatable();
  m_connection->requireWritable();
  if (m_editMode == EditMode::Add)
    insertNewRow();
  else if (m_editMode == EditMode::InProgress)
    updateExistingRow();
  resetEdit();
}

Statement& Recordset::rereadStatement(size_t table) {
  if (m_data.rereads.size() < plan().tables.size()) m_data.rereads.resize(plan().tables.size());
  std::optional<Connection::Lease>& kept = m_data.rereads[table];
  if (!kept) kept.emplace(m_connection->prepareCached(plan().tables[table].rereadSql));
  return **kept;
}

bool Recordset::isStale(int row, const ChangeStamp& now) const {
  const ChangeStamp& read = m_data.stamps.empty() ? m_data.readAt : m_data.stamps[static_cast<size_t>(row)];
  if (read == now) return false;
  // Read since the connection's account of its saves began, and every change since is one of them
  // (this recordset's or another's): stale only where they wrote after the row was read.
  if (!m_connection->ownWritesCover(read, now)) return true;
  const size_t tableCount = plan().tables.size();
  for (size_t t = 0; t < tableCount; ++t)
    if (m_connection->ownWritesTouched(*plan().tables[t].info, m_data.rowids[static_cast<size_t>(row) * tableCount + t],
                                       read))
      return true;
  return false;
}

int64_t Recordset::runRowWrite(Statement& write) {
  while (write.step()) {
  }
  return sqlite3_changes64(m_connection->handle());
}

bool Recordset::accountSave(const SaveRun& run, std::vector<QString>& wholeTables, ChangeStamp& after) {
  after = m_connection->changeStamp();
  SaveDecision::Report report;
  report.changeCount = sqlite3_total_changes64(m_connection->handle()) - run.changesBefore;
  report.statements = run.statements;
  report.reportedTables = &run.changed->tables;
  report.reportedRows = &run.changed->rows;
  report.written = run.written;
  report.isRowTable = [this](const QString& name) {
    return std::any_of(plan().tables.begin(), plan().tables.end(),
                       [&](const TablePart& part) { return part.info->name.compare(name, Qt::CaseInsensitive) == 0; });
  };
  report.wasCurrent = run.wasCurrent;
  report.othersCommitted = after.otherConnections != run.before.otherConnections;
  const SaveDecision decision(report, wholeTables);
  if (decision.accountable()) m_connection->noteOwnWrites(run.before, after, *run.written, wholeTables);
  return decision.rowKnown();
}

void Recordset::insertNewRow() {
  const SaveScratchHeld held;
  SaveScratch& scratch = saveScratch;  // the thread's, looked up once
  const size_t tableCount = plan().tables.size();
  std::vector<int> order = m_newTableOrder;
  if (order.empty()) order.push_back(0);  // a row given no value at all: the first table's defaults
  std::vector<int64_t> rowids(tableCount, 0);
  sqlite3* db = m_connection->handle();
  const ChangeStamp before = m_connection->changeStamp();
  const int64_t changesBefore = sqlite3_total_changes64(db);
  std::optional<ChangeWatch> watch(std::in_place, *m_connection, scratch.changed);
  writeAtomically(order.size(), [&] {
    for (int table : order) {
      const TablePart& part = plan().tables[static_cast<size_t>(table)];
      std::vector<int> given;  // the columns named; a table column shown twice is named once
      std::vector<int> seen;
      bool keyGiven = false;
      for (int column : part.columns) {
        const Column& shown = plan().columns[static_cast<size_t>(column)];
        if (!m_newSet[static_cast<size_t>(column)]) continue;
        if (std::find(seen.begin(), seen.end(), shown.originId) != seen.end()) continue;
        seen.push_back(shown.originId);
        given.push_back(column);
        keyGiven = keyGiven || shown.isKey;
      }
      const int64_t key = m_newKeys[static_cast<size_t>(table)];
      const bool addKey = key != 0 && !keyGiven;
      std::vector<int> statementKey{table, addKey ? 2 : 1};
      statementKey.insert(statementKey.end(), given.begin(), given.end());
      Statement& statement = writeStatement(statementKey, [&] {
        QStringList names;
        for (int column : given) names << SqlQuote::name(plan().columns[static_cast<size_t>(column)].originColumn);
        if (addKey) names << SqlQuote::name(part.info->rowidAlias);
        if (names.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(SqlQuote::name(part.info->name));
        QStringList placeholders;
        for (int i = 1; i <= names.size(); ++i) placeholders << QStringLiteral("?%1").arg(i);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(SqlQuote::name(part.info->name), names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
      });
      Statement& insert = statement;
      const ResetWhenDone done(insert);
      int position = 0;
      for (int column : given) insert.bind(++position, m_newValues[static_cast<size_t>(column)]);
      if (addKey) insert.bind(++position, static_cast<qlonglong>(key));
      runRowWrite(insert);
      // A trigger of the schema may drop the insert: then there is no row, and the last key given
      // out on this connection is another row's.
      if (sqlite3_changes(db) == 0)
        throw DbError::refusal(DbError::NotAllowedInContext, QStringLiteral("no row was stored in ") + part.info->name);
      rowids[static_cast<size_t>(table)] = sqlite3_last_insert_rowid(db);
    }
  });
  watch.reset();
  // Noted as this connection's writes, so that the rows read before stay current (a reused rowid is
  // among the rows written and reads as changed).
  std::vector<std::pair<const TableInfo*, int64_t>>& written = scratch.written;
  written.clear();
  for (int table : order)
    written.emplace_back(plan().tables[static_cast<size_t>(table)].info.get(), rowids[static_cast<size_t>(table)]);
  ChangeStamp after;
  accountSave({before, changesBefore, order.size(), false, &scratch.changed, &written}, scratch.wholeTables, after);
  // The saved row joins the keyset at its end and stays current, read back for what the database
  // gave it (defaults, keys).
  letGoOfAddedRows();
  const int row = m_data.rowCount;
  m_data.values.appendNullRow();
  m_data.rowids.append(rowids.data(), rowids.size());
  if (!m_data.stamps.empty()) m_data.stamps.push_back(m_data.readAt);
  if (!m_data.deleted.empty()) m_data.deleted.push_back(false);
  ++m_data.rowCount;
  ++m_addedRows;
  setStamp(row, m_connection->changeStamp());
  rereadRow(row);
  m_position = row;
}

void Recordset::letGoOfAddedRows() {
  if (m_data.rowCount == 0 || m_addedRows != m_data.rowCount || m_data.deletedCount > 0 || !rereadsRows()) return;
  const size_t tableCount = plan().tables.size();
  for (int row = 0; row < m_data.rowCount; ++row) m_leftRows.append(&m_data.rowids[static_cast<size_t>(row) * tableCount]);
  m_data.values = RowStore(m_data.values.layout(), m_data.values.columnCount());
  m_data.rowids.clear();
  m_data.stamps.clear();
  m_data.deleted.clear();
  m_data.rowCount = 0;
  m_addedRows = 0;
}

void Recordset::bringBackLeftRows() {
  if (m_leftRows.empty()) return;
  const size_t tableCount = plan().tables.size();
  const int left = leftRowCount();
  const int columns = m_data.values.columnCount();
  RowStore values(m_data.values.layout(), columns);
  GrowingArray<int64_t> rowids;
  rowids.reserve(static_cast<size_t>(left + m_data.rowCount) * tableCount);
  // Read before anything: each is read again when a move comes to it.
  constexpr ChangeStamp kNeverRead{std::numeric_limits<int64_t>::min(), 0};
  std::vector<ChangeStamp> stamps(static_cast<size_t>(left), kNeverRead);
  m_leftRows.forEachRow([&](const int64_t* keys) {
    values.appendNullRow();
    rowids.append(keys, tableCount);
  });
  for (int row = 0; row < m_data.rowCount; ++row) {
    values.appendNullRow();
    for (int column = 0; column < columns; ++column)
      if (!m_data.values.isAbsent(row, column)) values.set(left + row, column, m_data.values.bound(row, column));
    rowids.append(&m_data.rowids[static_cast<size_t>(row) * tableCount], tableCount);
    stamps.push_back(m_data.stamps.empty() ? m_data.readAt : m_data.stamps[static_cast<size_t>(row)]);
  }
  if (!m_data.deleted.empty()) m_data.deleted.insert(m_data.deleted.begin(), static_cast<size_t>(left), false);
  m_data.values = std::move(values);
  m_data.rowids.swap(rowids);
  m_data.stamps = std::move(stamps);
  m_data.rowCount += left;
  m_addedRows += left;
  if (m_position >= 0) m_position += left;
  if (m_positionBeforeAdd >= 0) m_positionBeforeAdd += left;
  m_leftRows.clear();
}

void Recordset::updateExistingRow() {
  if (m_changed.empty()) return;
  const SaveScratchHeld held;
  SaveScratch& scratch = saveScratch;  // the thread's, looked up once
  const size_t tableCount = plan().tables.size();
  const int row = m_position;
  const auto columnAt = [&](int column) -> const Column& { return plan().columns[static_cast<size_t>(column)]; };
  // The changed columns by table, in SELECT order; a table column shown twice is written once, with
  // the value given to the last of its result columns.
  std::vector<int>& columns = scratch.columns;
  columns.clear();
  for (const auto& entry : m_changed) columns.push_back(entry.first);
  const auto byTable = [&](int a, int b) { return std::pair(columnAt(a).table, a) < std::pair(columnAt(b).table, b); };
  if (!std::is_sorted(columns.begin(), columns.end(), byTable)) std::sort(columns.begin(), columns.end(), byTable);
  for (size_t i = 0; i < columns.size(); ++i)
    for (size_t j = i + 1; j < columns.size() && columnAt(columns[j]).table == columnAt(columns[i]).table; ++j)
      if (columnAt(columns[j]).originId == columnAt(columns[i]).originId) {
        columns[i] = -1;
        break;
      }
  columns.erase(std::remove(columns.begin(), columns.end(), -1), columns.end());
  // What each column is given, as the engine takes it (a value of no bindable type fails here, before
  // anything is written).
  std::vector<Statement::BoundValue>& values = scratch.values;
  values.clear();
  size_t statements = 0;
  for (size_t k = 0; k < columns.size(); ++k) {
    values.push_back(Statement::boundValue(*changedValue(columns[k])));
    if (k == 0 || columnAt(columns[k]).table != columnAt(columns[k - 1]).table) ++statements;
  }

  std::vector<std::pair<size_t, int64_t>> movedKeys;
  std::vector<int>& statementKey = scratch.statementKey;
  sqlite3* db = m_connection->handle();
  const ChangeStamp before = m_connection->changeStamp();
  const bool wasCurrent = !isStale(row, before);
  // Under the write lock the stamp is exact: a row current by it holds what the database holds, and
  // nobody else can write before this save does, so its first statement has nothing to check. The
  // statements after it are checked: the first one's triggers may have changed their rows.
  const bool currentUnderLock = wasCurrent && m_connection->stampExactUnderWriteLock();
  const int64_t changesBefore = sqlite3_total_changes64(db);
  std::optional<ChangeWatch> watch(std::in_place, *m_connection, scratch.changed);
  writeAtomically(statements, [&] {
    for (size_t first = 0; first < columns.size();) {
      const int table = columnAt(columns[first]).table;
      size_t end = first;
      while (end < columns.size() && columnAt(columns[end]).table == table) ++end;
      const TablePart& part = plan().tables[static_cast<size_t>(table)];
      const int64_t rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + static_cast<size_t>(table)];
      if (rowid == 0) throw DbError::refusal(DbError::RowNotFound, part.info->name);
      const bool checkUnchanged = first > 0 || !currentUnderLock;
      statementKey.assign({table, checkUnchanged ? 0 : 3});
      statementKey.insert(statementKey.end(), columns.begin() + static_cast<std::ptrdiff_t>(first),
                          columns.begin() + static_cast<std::ptrdiff_t>(end));
      // The row is written only where it still holds what was read in the columns written (compared
      // exactly, whatever the column's collation): otherwise another writer changed it meanwhile.
      // The columns that must still hold what was read: those written, and the declared key of a
      // table whose rowid may have been handed to another row since.
      std::vector<int>& checked = scratch.checked;
      checked.clear();
      if (checkUnchanged) {
        checked.assign(columns.begin() + static_cast<std::ptrdiff_t>(first),
                       columns.begin() + static_cast<std::ptrdiff_t>(end));
        for (int column : part.identityColumns)
          if (std::none_of(checked.begin(), checked.end(),
                           [&](int c) { return columnAt(c).originId == columnAt(column).originId; }))
            checked.push_back(column);
      }
      Statement& statement = writeStatement(statementKey, [&] {
        QStringList assignments;
        QStringList unchanged;
        const int count = static_cast<int>(end - first);
        for (size_t k = first; k < end; ++k)
          assignments << QStringLiteral("%1 = ?%2").arg(SqlQuote::name(columnAt(columns[k]).originColumn)).arg(k - first + 1);
        unchanged << QStringLiteral("rowid = ?%1").arg(count + static_cast<int>(checked.size()) + 1);
        for (size_t k = 0; k < checked.size(); ++k)
          unchanged << QStringLiteral("%1 IS ?%2 COLLATE BINARY")
                           .arg(SqlQuote::name(columnAt(checked[k]).originColumn))
                           .arg(count + static_cast<int>(k) + 1);
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(SqlQuote::name(part.info->name), assignments.join(QStringLiteral(", ")),
                 unchanged.join(QStringLiteral(" AND ")));
      });
      Statement& update = statement;
      const ResetWhenDone done(update);
      int position = 0;
      for (size_t k = first; k < end; ++k) {
        update.bind(++position, values[k]);
        if (columnAt(columns[k]).isKey) {
          const QVariant& key = *changedValue(columns[k]);
          movedKeys.emplace_back(table, VariantConvert::isNullOrEmpty(key) ? 0 : key.toLongLong());
        }
      }
      for (int column : checked) {
        if (m_data.values.isAbsent(row, column)) storedValue(row, column);
        update.bind(++position, m_data.values.bound(row, column));
      }
      update.bind(++position, Statement::BoundValue::ofInteger(rowid));
      if (runRowWrite(update) == 0) throw DbError::refusal(DbError::RowNotFound, part.info->name);
      first = end;
    }
  });
  std::vector<std::pair<const TableInfo*, int64_t>>& written = scratch.written;
  written.clear();
  for (size_t k = 0; k < columns.size(); ++k) {
    const size_t table = static_cast<size_t>(columnAt(columns[k]).table);
    const std::pair<const TableInfo*, int64_t> entry(plan().tables[table].info.get(),
                                                      m_data.rowids[static_cast<size_t>(row) * tableCount + table]);
    if (written.empty() || written.back() != entry) written.push_back(entry);  // columns come by table
  }
  for (const auto& [table, key] : movedKeys) {
    m_data.rowids[static_cast<size_t>(row) * tableCount + table] = key;
    written.emplace_back(plan().tables[table].info.get(), key);
  }
  watch.reset();
  ChangeStamp after;
  const bool rowKnown =
      accountSave({before, changesBefore, statements, wasCurrent, &scratch.changed, &written}, scratch.wholeTables, after);
  // What the database keeps may differ from what was written (conversions, defaults, triggers, also
  // on the row's other tables). When the row was current, the writes changed nothing but it, and the
  // column types tell what each value became, the row holds that; otherwise it is read again.
  std::vector<Statement::BoundValue>& kept = scratch.kept;
  kept.clear();
  bool known = rowKnown;
  for (size_t k = 0; k < columns.size() && known; ++k) {
    const Column& written = columnAt(columns[k]);
    const TableInfo& info = *plan().tables[static_cast<size_t>(written.table)].info;
    if (written.originIndex < 0) {
      known = false;
      break;
    }
    const auto index = static_cast<size_t>(written.originIndex);
    std::optional<Statement::BoundValue> stored =
        ColumnAffinity::stored(info.affinities[index], info.notNull[index], values[k]);
    if (stored)
      kept.push_back(std::move(*stored));
    else
      known = false;
  }
  // The row now holds the values written; a declared key that was among them is the row's key now.
  for (size_t k = 0; k < columns.size(); ++k) {
    const Column& written = columnAt(columns[k]);
    const TablePart& part = plan().tables[static_cast<size_t>(written.table)];
    if (!part.showsAColumnTwice) {
      m_data.values.set(row, columns[k], known ? kept[k] : values[k]);
      continue;
    }
    for (int shown : part.columns)
      if (columnAt(shown).originId == written.originId) m_data.values.set(row, shown, known ? kept[k] : values[k]);
  }
  if (!known) rereadRow(row);
  setStamp(row, after);
}

QString Recordset::ownTable() const {
  if (!m_open || plan().ownTable < 0) return {};
  return plan().tables[static_cast<size_t>(plan().ownTable)].info->name;
}

void Recordset::Delete() {
  requireUpdatable();
  if (m_editMode == EditMode::Add) {
    CancelUpdate();  // the row was never stored: dropping it is all there is to do
    return;
  }
  m_changed.clear();
  m_editMode = EditMode::None;
  requireCurrentRow();
  m_connection->requireWritable();
  const size_t tableCount = plan().tables.size();
  const size_t row = static_cast<size_t>(m_position);
  const size_t own = static_cast<size_t>(plan().ownTable);
  const TableInfo& table = *plan().tables[own].info;
  const int64_t rowid = m_data.rowids[row * tableCount + own];
  if (rowid == 0) throw DbError::refusal(DbError::RowNotFound, table.name);
  Connection::Lease remove =
      m_connection->prepareCached(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(SqlQuote::name(table.name)));
  remove->bind(1, static_cast<qlonglong>(rowid));
  const int64_t removed = runRowWrite(*remove);
  setDeleted(m_position, true);
  setStamp(m_position, m_connection->changeStamp());
  arrive();
  // Another connection deleted it first: the caller is told, as the runtime tells it.
  if (removed == 0) throw DbError::refusal(DbError::RowNotFound, table.name);
}

// ---------------------------------------------------------------------------------------------------
// Listeners

void Recordset::addListener(IRecordsetListener* listener) {
  if (listener && !isListening(listener)) m_listeners.push_back(listener);
}

void Recordset::removeListener(IRecordsetListener* listener) {
  // Kept once at most (see addListener).
  const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (found != m_listeners.end()) m_listeners.erase(found);
}

Recordset::Listeners Recordset::listenersSnapshot() const { return Listeners(m_listeners.begin(), m_listeners.end()); }

bool Recordset::isListening(IRecordsetListener* listener) const {
  return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void Recordset::arrive() {
  m_readOnce.clear();  // read for the row stood on before
  if (m_listeners.empty()) return;
  // One listener needs no copy to go through: nothing comes after it.
  if (m_listeners.size() == 1) {
    m_listeners.front()->recordsetRowChanged(*this);
    return;
  }
  for (IRecordsetListener* listener : listenersSnapshot())
    if (isListening(listener)) listener->recordsetRowChanged(*this);
}

}  // namespace platform::db
