#include "platform/db/recordset.h"

#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"
#include "platform/db/findcriterion.h"
#include "platform/db/sqltranslator.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

namespace platform::db {

namespace {

QString quotedName(const QString& name) {
  QString doubled = name;
  doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

// Words at parenthesis depth 0 of engine-dialect text, outside quotes and comments.
struct TopLevelWord {
  int start;
  QString upper;
};

std::vector<TopLevelWord> topLevelWords(const QString& sql) {
  std::vector<TopLevelWord> words;
  int depth = 0;
  const int n = static_cast<int>(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      int j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      const int end = sql.indexOf(QLatin1Char('\n'), i);
      i = end < 0 ? n : end;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const int end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c == QLatin1Char('(')) {
      ++depth;
      ++i;
    } else if (c == QLatin1Char(')')) {
      --depth;
      ++i;
    } else if (c.isLetter() || c == QLatin1Char('_')) {
      int j = i;
      while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
      if (depth == 0 && (i == 0 || sql[i - 1] != QLatin1Char('.'))) words.push_back({i, sql.mid(i, j - i).toUpper()});
      i = j;
    } else {
      ++i;
    }
  }
  return words;
}

// The place before the top-level FROM of a plain SELECT whose rows are rows of its tables (no
// DISTINCT, grouping or compound); -1 otherwise.
int plainSelectFromPosition(const QString& sql) {
  const auto words = topLevelWords(sql);
  if (words.empty() || words[0].upper != QLatin1String("SELECT")) return -1;
  if (words.size() > 1 && words[1].upper == QLatin1String("DISTINCT")) return -1;
  int from = -1;
  for (const auto& word : words) {
    if (word.upper == QLatin1String("GROUP") || word.upper == QLatin1String("HAVING") ||
        word.upper == QLatin1String("UNION") || word.upper == QLatin1String("INTERSECT") ||
        word.upper == QLatin1String("EXCEPT") || word.upper == QLatin1String("WINDOW"))
      return -1;
    if (from < 0 && word.upper == QLatin1String("FROM")) from = word.start;
  }
  return from;
}

QSet<QString> outerJoinedTables(const QString& sql) {
  static const QRegularExpression leftJoin(
      QStringLiteral(R"re(\bLEFT\s+(?:OUTER\s+)?JOIN\s+(?:"((?:[^"]|"")+)"|([A-Za-z_][A-Za-z0-9_]*)))re"),
      QRegularExpression::CaseInsensitiveOption);
  QSet<QString> tables;
  auto it = leftJoin.globalMatch(sql);
  while (it.hasNext()) {
    const auto match = it.next();
    const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    tables.insert(name.toLower());
  }
  return tables;
}

}  // namespace

void Recordset::storeCell(Cell& cell, std::string& bytes, sqlite3_stmt* stmt, int column) {
  // One API call per column; the value accessors below take no locks.
  sqlite3_value* value = sqlite3_column_value(stmt, column);
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      cell.type = Cell::Integer;
      cell.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      cell.type = Cell::Real;
      cell.real = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool text = sqlite3_value_type(value) == SQLITE_TEXT;
      const char* data = text ? reinterpret_cast<const char*>(sqlite3_value_text(value))
                              : static_cast<const char*>(sqlite3_value_blob(value));
      const int length = sqlite3_value_bytes(value);
      cell.type = text ? Cell::Text : Cell::Blob;
      cell.offset = bytes.size();
      cell.length = static_cast<uint32_t>(length);
      bytes.append(data ? data : "", static_cast<size_t>(length));
      break;
    }
    default: cell = Cell();
  }
}

Recordset::Recordset(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {
  if (!m_connection) throw DbError::refusal(DbError::ObjectClosed, QStringLiteral("no connection"));
}

Recordset::~Recordset() = default;

// ---------------------------------------------------------------------------------------------------
// Opening

void Recordset::Open(const QString& sql, CursorType cursor, LockType lock, const QVariantList& parameters) {
  Snapshot loaded = load(sql, cursor, lock, parameters);
  m_data = std::move(loaded);
  m_sql = sql;
  m_parameters = parameters;
  m_cursor = cursor;
  m_lock = lock;
  m_open = true;
  resetEdit();
  m_position = seekLive(0, +1);
  arrive();
}

void Recordset::Requery() {
  requireOpen();
  leaveRow();
  Snapshot loaded = load(m_sql, m_cursor, m_lock, m_parameters);
  m_data = std::move(loaded);
  resetEdit();
  m_position = seekLive(0, +1);
  arrive();
}

void Recordset::Close() {
  m_open = false;
  m_data = Snapshot();
  m_position = -1;
  resetEdit();
}

Recordset::Snapshot Recordset::load(const QString& sql, CursorType cursor, LockType lock,
                                    const QVariantList& parameters) {
  Snapshot shape;
  const QString translated = SqlTranslator::translate(sql);
  const bool wantRowids =
      cursor == CursorType::Keyset || cursor == CursorType::Dynamic || lock != LockType::ReadOnly;
  QString runSql;
  {
    Connection::Lease plain = m_connection->prepareCached(translated);
    runSql = analyse(shape, translated, *plain, wantRowids);
  }
  const int columnCount = static_cast<int>(shape.columns.size());
  const int tableCount = static_cast<int>(shape.tables.size());

  const ChangeStamp stamp = m_connection->changeStamp();  // before reading: a later change re-reads
  Connection::Lease run = m_connection->prepareCached(runSql);
  run->bindAll(parameters);
  sqlite3_stmt* stmt = run->handle();
  // A re-query usually finds about as many rows as the last run did.
  shape.values.reserve(static_cast<size_t>(std::max(m_data.rowCount, 64)) * static_cast<size_t>(columnCount));
  while (run->step()) {
    const size_t first = shape.values.size();
    shape.values.resize(first + static_cast<size_t>(columnCount));
    Cell* cells = shape.values.data() + first;
    for (int c = 0; c < columnCount; ++c) storeCell(cells[c], shape.bytes, stmt, c);
    for (int t = 0; t < tableCount; ++t)
      shape.rowids.push_back(sqlite3_value_int64(sqlite3_column_value(stmt, columnCount + t)));  // Null reads 0
    ++shape.rowCount;
  }
  shape.stamps.assign(static_cast<size_t>(shape.rowCount), stamp);
  shape.deleted.assign(static_cast<size_t>(shape.rowCount), false);
  return shape;
}

QString Recordset::analyse(Snapshot& shape, const QString& translated, Statement& plain, bool wantRowids) {
  const int n = plain.columnCount();
  QHash<QString, int> tableByName;
  for (int i = 0; i < n; ++i) {
    Column column;
    column.name = plain.columnName(i);
    const QString table = plain.originTable(i);
    if (wantRowids && !table.isEmpty()) {
      auto found = tableByName.find(table.toLower());
      if (found == tableByName.end()) {
        auto info = m_connection->tableInfo(table);
        int index = -1;
        if (info && info->hasRowid) {
          index = static_cast<int>(shape.tables.size());
          TablePart part;
          part.info = info;
          shape.tables.push_back(part);
        }
        found = tableByName.insert(table.toLower(), index);
      }
      column.table = *found;
      column.originColumn = plain.originColumn(i);
      if (column.table >= 0) shape.tables[static_cast<size_t>(column.table)].columns.push_back(i);
    }
    const QString key = column.name.toLower();
    if (!shape.byName.contains(key)) shape.byName.insert(key, i);
    shape.columns.push_back(column);
  }

  const int from = plainSelectFromPosition(translated);
  shape.tracked = !shape.tables.empty() && from >= 0;
  QString runSql = translated;
  if (shape.tracked) {
    // The rowid of each table must be reachable from the outer query (no view, alias or sub-query
    // in between); when it is not, the rows are read as they are and cannot be written.
    // A table's key column where it has one: unlike rowid it stays visible through bracketed joins.
    QStringList rowids;
    for (const auto& part : shape.tables)
      rowids << quotedName(part.info->name) + QLatin1Char('.') +
                    (part.info->rowidAlias.isEmpty() ? QStringLiteral("rowid") : quotedName(part.info->rowidAlias));
    runSql = translated.left(from) + QStringLiteral(", ") + rowids.join(QStringLiteral(", ")) + QLatin1Char(' ') +
             translated.mid(from);
    try {
      Connection::Lease check = m_connection->prepareCached(runSql);
    } catch (const platform::Error&) {
      shape.tracked = false;
      runSql = translated;
    }
  }
  if (!shape.tracked) {
    shape.tables.clear();
    for (auto& column : shape.columns) column.table = -1;
  } else {
    const QSet<QString> outer = outerJoinedTables(translated);
    for (auto& part : shape.tables) {
      part.optional = outer.contains(part.info->name.toLower());
      QStringList names;
      for (int column : part.columns) names << quotedName(shape.columns[static_cast<size_t>(column)].originColumn);
      part.rereadSql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                       quotedName(part.info->name) + QStringLiteral(" WHERE rowid = ?1");
    }
    for (int i = 0; i < n; ++i) {
      const Column& column = shape.columns[static_cast<size_t>(i)];
      if (column.table < 0) continue;
      const QString qualified = (shape.tables[static_cast<size_t>(column.table)].info->name + QLatin1Char('.') +
                                 column.originColumn)
                                    .toLower();
      if (!shape.byName.contains(qualified)) shape.byName.insert(qualified, i);
    }
  }
  return runSql;
}

// ---------------------------------------------------------------------------------------------------
// Position

void Recordset::requireOpen() const {
  if (!m_open) throw DbError::refusal(DbError::ObjectClosed);
}

bool Recordset::hasCurrentRow() const {
  if (!m_open) return false;
  if (m_editMode == EditMode::Add) return true;
  return m_position >= 0 && m_position < m_data.rowCount && !m_data.deleted[static_cast<size_t>(m_position)];
}

void Recordset::requireCurrentRow() const {
  requireOpen();
  if (!hasCurrentRow()) throw DbError::refusal(DbError::NoCurrentRecord);
}

bool Recordset::onDeletedRow() const {
  return m_open && m_editMode != EditMode::Add && m_position >= 0 && m_position < m_data.rowCount &&
         m_data.deleted[static_cast<size_t>(m_position)];
}

void Recordset::requireFieldAccess() const {
  if (onDeletedRow()) throw DbError::refusal(DbError::DeletedRow);
  requireCurrentRow();
}

void Recordset::requireUpdatable() const {
  requireOpen();
  if (m_lock == LockType::ReadOnly || !m_data.tracked) throw DbError::refusal(DbError::UpdateNotSupported);
}

bool Recordset::rereadsRows() const {
  return m_data.tracked && (m_cursor == CursorType::Keyset || m_cursor == CursorType::Dynamic);
}

bool Recordset::hasLiveRows() const { return m_data.rowCount > m_data.deletedCount; }

bool Recordset::IsBOF() const {
  requireOpen();
  if (m_editMode == EditMode::Add || onDeletedRow()) return false;
  return !hasLiveRows() || m_position < 0;
}

bool Recordset::IsEOF() const {
  requireOpen();
  if (m_editMode == EditMode::Add || onDeletedRow()) return false;
  return !hasLiveRows() || m_position >= m_data.rowCount;
}

int Recordset::RecordCount() const {
  requireOpen();
  return m_data.rowCount - m_data.deletedCount;
}

int Recordset::seekLive(int from, int step) {
  ChangeStamp now;
  bool haveNow = false;
  for (int row = from; row >= 0 && row < m_data.rowCount; row += step) {
    if (!rereadsRows()) {
      if (m_data.deleted[static_cast<size_t>(row)]) continue;
      return row;
    }
    if (!haveNow) {
      now = m_connection->changeStamp();
      haveNow = true;
    }
    if (refreshRow(row, now)) return row;
  }
  return step > 0 ? m_data.rowCount : -1;
}

bool Recordset::isStale(int row, const ChangeStamp& now) const {
  const ChangeStamp& then = m_data.stamps[static_cast<size_t>(row)];
  if (then.otherConnections != now.otherConnections) return true;
  if (then.ownWrites == now.ownWrites) return false;
  const size_t tableCount = m_data.tables.size();
  for (size_t t = 0; t < tableCount; ++t) {
    const int64_t rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + t];
    if (rowid != 0 && m_connection->rowChangedSince(then.ownWrites, m_data.tables[t].info->id, rowid)) return true;
  }
  return false;
}

bool Recordset::refreshRow(int row, const ChangeStamp& now) {
  const auto index = static_cast<size_t>(row);
  // A row deleted earlier is looked at again too: a rollback may have brought it back.
  if (isStale(row, now)) rereadRow(row);
  m_data.stamps[index] = now;
  return !m_data.deleted[index];
}

void Recordset::setDeleted(int row, bool deleted) {
  const auto index = static_cast<size_t>(row);
  if (m_data.deleted[index] == deleted) return;
  m_data.deleted[index] = deleted;
  m_data.deletedCount += deleted ? 1 : -1;
}

bool Recordset::rereadPart(int row, size_t table) {
  const size_t tableCount = m_data.tables.size();
  const size_t columnCount = m_data.columns.size();
  int64_t& rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + table];
  if (rowid == 0) return true;
  const TablePart& part = m_data.tables[table];
  Connection::Lease read = m_connection->prepareCached(part.rereadSql);
  read->bind(1, static_cast<qlonglong>(rowid));
  if (read->step()) {
    for (size_t k = 0; k < part.columns.size(); ++k) {
      Cell& cell = m_data.values[static_cast<size_t>(row) * columnCount + static_cast<size_t>(part.columns[k])];
      if (cell.type == Cell::Text || cell.type == Cell::Blob) m_data.unusedBytes += cell.length;
      storeCell(cell, m_data.bytes, read->handle(), static_cast<int>(k));
    }
    if (m_data.unusedBytes > 1024 * 1024 && m_data.unusedBytes > m_data.bytes.size() / 2) compactBytes();
    return true;
  }
  if (!part.optional) return false;
  // The outer side's row went: the joined row stays and shows Null there, as a new query would.
  rowid = 0;
  for (int column : part.columns) {
    Cell& cell = m_data.values[static_cast<size_t>(row) * columnCount + static_cast<size_t>(column)];
    if (cell.type == Cell::Text || cell.type == Cell::Blob) m_data.unusedBytes += cell.length;
    cell = Cell();
  }
  return true;
}

void Recordset::compactBytes() {
  // Texts read again leave their old bytes behind; a recordset walked for days must not grow for it.
  std::string kept;
  kept.reserve(m_data.bytes.size() - m_data.unusedBytes);
  for (Cell& cell : m_data.values) {
    if (cell.type != Cell::Text && cell.type != Cell::Blob) continue;
    const uint64_t offset = kept.size();
    kept.append(m_data.bytes, cell.offset, cell.length);
    cell.offset = offset;
  }
  m_data.bytes.swap(kept);
  m_data.unusedBytes = 0;
}

void Recordset::rereadRow(int row) {
  bool present = true;
  for (size_t t = 0; t < m_data.tables.size() && present; ++t) present = rereadPart(row, t);
  setDeleted(row, !present);
}

void Recordset::leaveRow() {
  if (!m_open) return;
  for (IRecordsetListener* listener : listenersSnapshot())
    if (isListening(listener)) listener->recordsetWillLeaveRow(*this);
  if (m_editMode != EditMode::None) saveCurrent();
}

void Recordset::MoveFirst() {
  requireOpen();
  leaveRow();
  if (!hasLiveRows()) throw DbError::refusal(DbError::NoCurrentRecord);
  m_position = seekLive(0, +1);
  arrive();
}

void Recordset::MoveLast() {
  requireOpen();
  leaveRow();
  if (!hasLiveRows()) throw DbError::refusal(DbError::NoCurrentRecord);
  m_position = seekLive(m_data.rowCount - 1, -1);
  arrive();
}

void Recordset::MoveNext() {
  requireOpen();
  leaveRow();
  if (IsEOF()) throw DbError::refusal(DbError::NoCurrentRecord);
  m_position = seekLive(m_position + 1, +1);
  arrive();
}

void Recordset::MovePrevious() {
  requireOpen();
  leaveRow();
  if (IsBOF()) throw DbError::refusal(DbError::NoCurrentRecord);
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
  const FindCriterion parsed = FindCriterion::parse(criterion);
  const int column = columnOrThrow(parsed.column());
  leaveRow();
  if (IsEOF()) return false;
  const bool reread = rereadsRows();
  const ChangeStamp now = reread ? m_connection->changeStamp() : ChangeStamp();
  for (int row = std::max(m_position, 0); row < m_data.rowCount; ++row) {
    if (reread ? !refreshRow(row, now) : m_data.deleted[static_cast<size_t>(row)]) continue;
    if (parsed.matches(storedValue(row, column))) {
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
  return static_cast<int>(m_data.columns.size());
}

QStringList Recordset::fieldNames() const {
  requireOpen();
  QStringList names;
  for (const auto& column : m_data.columns) names << column.name;
  return names;
}

QString Recordset::fieldName(int column) const { return m_data.columns[static_cast<size_t>(columnOrThrow(column))].name; }

int Recordset::fieldIndex(const QString& name) const {
  requireOpen();
  return m_data.byName.value(name.toLower(), -1);
}

int Recordset::columnOrThrow(const QString& name) const {
  const int column = fieldIndex(name);
  if (column < 0) throw DbError::refusal(DbError::ItemNotFound, name);
  return column;
}

int Recordset::columnOrThrow(int column) const {
  requireOpen();
  if (column < 0 || column >= static_cast<int>(m_data.columns.size()))
    throw DbError::refusal(DbError::ItemNotFound, QString::number(column));
  return column;
}

QVariant Recordset::storedValue(int row, int column) const {
  const Cell& cell = m_data.values[static_cast<size_t>(row) * m_data.columns.size() + static_cast<size_t>(column)];
  switch (cell.type) {
    case Cell::Integer:
      if (cell.integer >= std::numeric_limits<int>::min() && cell.integer <= std::numeric_limits<int>::max())
        return QVariant(static_cast<int>(cell.integer));
      return QVariant(static_cast<qlonglong>(cell.integer));
    case Cell::Real: return QVariant(cell.real);
    case Cell::Text:
      return QVariant(QString::fromUtf8(m_data.bytes.data() + cell.offset, static_cast<qsizetype>(cell.length)));
    case Cell::Blob: return QVariant(QByteArray(m_data.bytes.data() + cell.offset, static_cast<qsizetype>(cell.length)));
    case Cell::Null: break;
  }
  return VariantConvert::null();
}

QVariant Recordset::value(int column) const {
  columnOrThrow(column);
  if (m_editMode == EditMode::Add) return m_newValues[static_cast<size_t>(column)];
  requireFieldAccess();
  if (m_editMode == EditMode::InProgress) {
    if (const QVariant* changed = changedValue(column)) return *changed;
  }
  return storedValue(m_position, column);
}

QVariant Recordset::value(const QString& name) const { return value(columnOrThrow(name)); }

bool Recordset::isFieldUpdatable(int column) const {
  columnOrThrow(column);
  return m_lock != LockType::ReadOnly && m_data.columns[static_cast<size_t>(column)].table >= 0;
}

void Recordset::setValue(const QString& name, const QVariant& value) { setValue(columnOrThrow(name), value); }

void Recordset::setValue(int column, const QVariant& value) {
  columnOrThrow(column);
  requireUpdatable();
  const Column& target = m_data.columns[static_cast<size_t>(column)];
  if (target.table < 0) throw DbError::refusal(DbError::FieldNotUpdatable, target.name);
  if (m_editMode == EditMode::Add) {
    m_newValues[static_cast<size_t>(column)] = value;
    m_newSet[static_cast<size_t>(column)] = true;
    const int table = target.table;
    if (std::find(m_newTableOrder.begin(), m_newTableOrder.end(), table) == m_newTableOrder.end()) {
      m_newTableOrder.push_back(table);
      giveNewRowKey(table);
    }
    return;
  }
  requireFieldAccess();
  auto changed = std::find_if(m_changed.begin(), m_changed.end(), [&](const auto& entry) { return entry.first == column; });
  if (changed != m_changed.end())
    changed->second = value;
  else
    m_changed.emplace_back(column, value);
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
  m_newValues.assign(m_data.columns.size(), VariantConvert::null());
  m_newSet.assign(m_data.columns.size(), false);
  m_newKeys.assign(m_data.tables.size(), 0);
  arrive();
}

void Recordset::Update() {
  requireOpen();
  if (m_editMode == EditMode::None) requireCurrentRow();
  leaveRow();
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
  const TablePart& part = m_data.tables[static_cast<size_t>(table)];
  const TableInfo& info = *part.info;
  if (!info.autoIncrement || m_newKeys[static_cast<size_t>(table)] != 0) return;
  std::vector<int> keyColumns;
  for (int column : part.columns) {
    if (m_data.columns[static_cast<size_t>(column)].originColumn.compare(info.rowidAlias, Qt::CaseInsensitive) != 0)
      continue;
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
  m_connection->runAtomically([&] {
    {
      Connection::Lease next = m_connection->prepareCached(
          QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                         "coalesce((SELECT max(rowid) FROM %1), 0)) + 1")
              .arg(quotedName(table.name)));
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
  return key;
}

void Recordset::writeAtomically(size_t statements, const std::function<void()>& work) {
  if (statements > 1)
    m_connection->runAtomically(work);
  else
    work();
}

void Recordset::saveCurrent() {
  requireUpdatable();
  if (m_editMode == EditMode::Add)
    insertNewRow();
  else if (m_editMode == EditMode::InProgress)
    updateExistingRow();
  resetEdit();
}

void Recordset::insertNewRow() {
  const size_t tableCount = m_data.tables.size();
  const size_t columnCount = m_data.columns.size();
  std::vector<int> order = m_newTableOrder;
  if (order.empty()) order.push_back(0);  // a row given no value at all: the first table's defaults
  std::vector<int64_t> rowids(tableCount, 0);
  sqlite3* db = m_connection->handle();
  writeAtomically(order.size(), [&] {
    for (int table : order) {
      const TablePart& part = m_data.tables[static_cast<size_t>(table)];
      QStringList names;
      QVariantList values;
      QSet<QString> seen;
      for (int column : part.columns) {
        if (!m_newSet[static_cast<size_t>(column)]) continue;
        const QString& origin = m_data.columns[static_cast<size_t>(column)].originColumn;
        if (seen.contains(origin.toLower())) continue;
        seen.insert(origin.toLower());
        names << quotedName(origin);
        values << m_newValues[static_cast<size_t>(column)];
      }
      const int64_t key = m_newKeys[static_cast<size_t>(table)];
      if (key != 0 && !seen.contains(part.info->rowidAlias.toLower())) {
        names << quotedName(part.info->rowidAlias);
        values << static_cast<qlonglong>(key);
      }
      QString sql;
      if (names.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedName(part.info->name));
      } else {
        QStringList placeholders;
        for (int i = 1; i <= names.size(); ++i) placeholders << QStringLiteral("?%1").arg(i);
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quotedName(part.info->name), names.join(QStringLiteral(", ")),
                       placeholders.join(QStringLiteral(", ")));
      }
      Connection::Lease insert = m_connection->prepareCached(sql);
      insert->bindAll(values);
      insert->step();
      rowids[static_cast<size_t>(table)] = sqlite3_last_insert_rowid(db);
      m_connection->noteRowWrite(part.info->id, rowids[static_cast<size_t>(table)]);
    }
  });
  // The saved row joins the keyset at its end and stays current.
  const int row = m_data.rowCount;
  m_data.values.insert(m_data.values.end(), columnCount, Cell());
  m_data.rowids.insert(m_data.rowids.end(), rowids.begin(), rowids.end());
  m_data.stamps.push_back(ChangeStamp());
  m_data.deleted.push_back(false);
  ++m_data.rowCount;
  rereadRow(row);
  m_data.stamps.back() = m_connection->changeStamp();
  m_position = row;
}

void Recordset::updateExistingRow() {
  if (m_changed.empty()) return;
  const size_t tableCount = m_data.tables.size();
  const int row = m_position;
  // Per table the changed columns in SELECT order; a table column shown twice is written once.
  std::vector<std::vector<int>> byTable(tableCount);
  for (const auto& [column, value] : m_changed)
    byTable[static_cast<size_t>(m_data.columns[static_cast<size_t>(column)].table)].push_back(column);
  size_t statements = 0;
  for (auto& columns : byTable) {
    std::sort(columns.begin(), columns.end());
    for (size_t i = 0; i < columns.size(); ++i)
      for (size_t j = i + 1; j < columns.size(); ++j)
        if (m_data.columns[static_cast<size_t>(columns[i])].originColumn.compare(
                m_data.columns[static_cast<size_t>(columns[j])].originColumn, Qt::CaseInsensitive) == 0)
          columns[i] = -1;
    columns.erase(std::remove(columns.begin(), columns.end(), -1), columns.end());
    if (!columns.empty()) ++statements;
  }

  const ChangeStamp before = m_connection->changeStamp();
  const bool wasFresh = !isStale(row, before);
  std::vector<std::pair<size_t, int64_t>> movedKeys;
  sqlite3* db = m_connection->handle();
  writeAtomically(statements, [&] {
    for (size_t table = 0; table < tableCount; ++table) {
      const std::vector<int>& columns = byTable[table];
      if (columns.empty()) continue;
      const TablePart& part = m_data.tables[table];
      const int64_t rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + table];
      if (rowid == 0) throw DbError::refusal(DbError::RowNotFound, part.info->name);
      Connection::Lease update = m_connection->prepareCached(updateSql(table, columns));
      int position = 0;
      for (int column : columns) {
        const QVariant& value = *changedValue(column);
        update->bind(++position, value);
        if (m_data.columns[static_cast<size_t>(column)].originColumn.compare(part.info->rowidAlias,
                                                                              Qt::CaseInsensitive) == 0)
          movedKeys.emplace_back(table, VariantConvert::isNullOrEmpty(value) ? 0 : value.toLongLong());
      }
      update->bind(++position, static_cast<qlonglong>(rowid));
      update->step();
      if (sqlite3_changes(db) == 0) throw DbError::refusal(DbError::RowNotFound, part.info->name);
      m_connection->noteRowWrite(part.info->id, rowid);
    }
  });
  for (const auto& [table, key] : movedKeys) {
    m_data.rowids[static_cast<size_t>(row) * tableCount + table] = key;
    m_connection->noteRowWrite(m_data.tables[table].info->id, key);
  }
  // When nobody else wrote since the row was read, only the written tables can show anything new.
  const ChangeStamp after = m_connection->changeStamp();
  if (wasFresh && after.otherConnections == before.otherConnections) {
    for (size_t table = 0; table < tableCount; ++table)
      if (!byTable[table].empty()) rereadPart(row, table);
  } else {
    rereadRow(row);
  }
  m_data.stamps[static_cast<size_t>(row)] = after;
}

const QString& Recordset::updateSql(size_t table, const std::vector<int>& columns) {
  std::vector<int> key(columns);
  key.push_back(-1 - static_cast<int>(table));
  auto found = m_data.updateSql.find(key);
  if (found != m_data.updateSql.end()) return found->second;
  QStringList assignments;
  for (int column : columns)
    assignments << QStringLiteral("%1 = ?%2")
                       .arg(quotedName(m_data.columns[static_cast<size_t>(column)].originColumn))
                       .arg(assignments.size() + 1);
  const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                          .arg(quotedName(m_data.tables[table].info->name), assignments.join(QStringLiteral(", ")))
                          .arg(columns.size() + 1);
  return m_data.updateSql.emplace(std::move(key), sql).first->second;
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
  const size_t tableCount = m_data.tables.size();
  const size_t row = static_cast<size_t>(m_position);
  std::vector<size_t> targets;
  for (size_t t = 0; t < tableCount; ++t) {
    const int64_t rowid = m_data.rowids[row * tableCount + t];
    if (rowid == 0) continue;
    bool shared = false;
    for (size_t other = 0; other < static_cast<size_t>(m_data.rowCount) && !shared; ++other)
      shared = other != row && !m_data.deleted[other] && m_data.rowids[other * tableCount + t] == rowid;
    if (!shared) targets.push_back(t);
  }
  if (targets.empty())
    throw DbError::refusal(DbError::NotAllowedInContext, QStringLiteral("every table row of it is shown by other rows"));
  writeAtomically(targets.size(), [&] {
    for (size_t t : targets) {
      Connection::Lease remove = m_connection->prepareCached(
          QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quotedName(m_data.tables[t].info->name)));
      const int64_t rowid = m_data.rowids[row * tableCount + t];
      remove->bind(1, static_cast<qlonglong>(rowid));
      remove->step();
      m_connection->noteRowWrite(m_data.tables[t].info->id, rowid);
    }
  });
  setDeleted(m_position, true);
  m_data.stamps[row] = m_connection->changeStamp();
  arrive();
}

// ---------------------------------------------------------------------------------------------------
// Listeners

void Recordset::addListener(IRecordsetListener* listener) {
  if (listener && !isListening(listener)) m_listeners.push_back(listener);
}

void Recordset::removeListener(IRecordsetListener* listener) {
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

std::vector<IRecordsetListener*> Recordset::listenersSnapshot() const { return m_listeners; }

bool Recordset::isListening(IRecordsetListener* listener) const {
  return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void Recordset::arrive() {
  for (IRecordsetListener* listener : listenersSnapshot())
    if (isListening(listener)) listener->recordsetRowChanged(*this);
}

}  // namespace platform::db
