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
#include <optional>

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

// Puts a statement the recordset keeps back to its start when its use ends, so that it holds no lock
// or snapshot between uses.
class ResetWhenDone {
 public:
  explicit ResetWhenDone(Statement& statement) : m_statement(statement) {}
  ~ResetWhenDone() { m_statement.reset(); }
  ResetWhenDone(const ResetWhenDone&) = delete;
  ResetWhenDone& operator=(const ResetWhenDone&) = delete;

 private:
  Statement& m_statement;
};

}  // namespace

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
  shape.values = RowStore(columnCount);
  // A re-query usually finds about as many rows as the last run did.
  shape.rowids.reserve(static_cast<size_t>(std::max(m_data.rowCount, 64)) * static_cast<size_t>(tableCount));
  while (run->step()) {
    shape.values.appendRow(stmt);
    for (int t = 0; t < tableCount; ++t) {
      const int source = shape.tables[static_cast<size_t>(t)].rowidColumn;
      shape.rowids.push_back(source < columnCount ? shape.values.integer(shape.rowCount, source)
                                                  : sqlite3_column_int64(stmt, source));  // Null reads 0
    }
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
          shape.tables.push_back(std::move(part));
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
      QHash<QString, int> originIds;  // a table column shown twice is one column to write
      for (int index : part.columns) {
        Column& column = shape.columns[static_cast<size_t>(index)];
        names << quotedName(column.originColumn);
        auto id = originIds.find(column.originColumn.toLower());
        if (id == originIds.end()) id = originIds.insert(column.originColumn.toLower(), originIds.size());
        column.originId = *id;
        column.isKey = column.originColumn.compare(part.info->rowidAlias, Qt::CaseInsensitive) == 0;
        for (size_t k = 0; k < part.info->affinities.size(); ++k) {
          if (part.info->columns[static_cast<qsizetype>(k)].compare(column.originColumn, Qt::CaseInsensitive) != 0)
            continue;
          column.affinity = part.info->affinities[k];
          column.notNull = part.info->notNull[k];
          break;
        }
      }
      part.columnList = names.join(QStringLiteral(", "));
    }
    runSql = readShownKeys(shape, translated, from);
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

QString Recordset::readShownKeys(Snapshot& shape, const QString& translated, int from) {
  // A table shown with its key column needs no column of its own for its rowid, provided the key
  // shown is that of the table's one appearance in the query: counted over all columns of the FROM
  // clause, it is there once.
  const int n = static_cast<int>(shape.columns.size());
  std::vector<int> shownKey(shape.tables.size(), -1);
  bool anyShown = false;
  for (size_t t = 0; t < shape.tables.size(); ++t)
    for (int column : shape.tables[t].columns)
      if (shape.columns[static_cast<size_t>(column)].isKey) {
        shownKey[t] = column;
        anyShown = true;
        break;
      }
  if (anyShown) {
    std::vector<int> keysInFrom(shape.tables.size(), 0);
    try {
      Connection::Lease everything = m_connection->prepareCached(QStringLiteral("SELECT * ") + translated.mid(from));
      for (int i = 0; i < everything->columnCount(); ++i) {
        const QString table = everything->originTable(i);
        for (size_t t = 0; t < shape.tables.size(); ++t) {
          const TableInfo& info = *shape.tables[t].info;
          if (!info.rowidAlias.isEmpty() && table.compare(info.name, Qt::CaseInsensitive) == 0 &&
              everything->originColumn(i).compare(info.rowidAlias, Qt::CaseInsensitive) == 0)
            ++keysInFrom[t];
        }
      }
    } catch (const platform::Error&) {
      keysInFrom.assign(shape.tables.size(), 0);  // not told: every table gets a column of its own
    }
    for (size_t t = 0; t < shape.tables.size(); ++t)
      if (keysInFrom[t] != 1) shownKey[t] = -1;
  }
  QStringList rowids;
  for (size_t t = 0; t < shape.tables.size(); ++t) {
    TablePart& part = shape.tables[t];
    part.rowidColumn = shownKey[t];
    if (part.rowidColumn >= 0) continue;
    part.rowidColumn = n + static_cast<int>(rowids.size());
    rowids << quotedName(part.info->name) + QLatin1Char('.') +
                  (part.info->rowidAlias.isEmpty() ? QStringLiteral("rowid") : quotedName(part.info->rowidAlias));
  }
  if (rowids.isEmpty()) return translated;
  return translated.left(from) + QStringLiteral(", ") + rowids.join(QStringLiteral(", ")) + QLatin1Char(' ') +
         translated.mid(from);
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
  return m_data.rowCount - m_data.deletedCount;
}

int Recordset::seekLive(int from, int step) {
  if (!rereadsRows()) {
    for (int row = from; row >= 0 && row < m_data.rowCount; row += step)
      if (!m_data.deleted[static_cast<size_t>(row)]) return row;
  } else if (from >= 0 && from < m_data.rowCount) {
    const ChangeStamp now = m_connection->changeStamp();
    for (int row = from; row >= 0 && row < m_data.rowCount; row += step)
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
  int64_t& rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + table];
  if (rowid == 0) return true;
  TablePart& part = m_data.tables[table];
  if (!part.reread)
    part.reread = std::make_unique<Statement>(
        m_connection->handle(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                    .arg(part.columnList, quotedName(part.info->name)));
  const ResetWhenDone done(*part.reread);
  part.reread->bind(1, static_cast<qlonglong>(rowid));
  if (part.reread->step()) {
    m_data.values.setColumns(row, part.columns, part.reread->handle());
    return true;
  }
  if (!part.optional) return false;
  // The outer side's row went: the joined row stays and shows Null there, as a new query would.
  rowid = 0;
  for (int column : part.columns) m_data.values.setNull(row, column);
  return true;
}

void Recordset::rereadRow(int row) {
  bool present = true;
  for (size_t t = 0; t < m_data.tables.size() && present; ++t) present = rereadPart(row, t);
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

QVariant Recordset::value(int column) const {
  // The usual case first: a column of a row that is there, nothing pending.
  if (m_open && m_editMode == EditMode::None && column >= 0 && column < static_cast<int>(m_data.columns.size()) &&
      m_position >= 0 && m_position < m_data.rowCount && !m_data.deleted[static_cast<size_t>(m_position)])
    return storedValue(m_position, column);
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
    if (!m_data.columns[static_cast<size_t>(column)].isKey) continue;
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

Statement& Recordset::writeStatement(const std::vector<int>& key, const std::function<QString()>& text) {
  auto found = m_data.writes.find(key);
  if (found == m_data.writes.end())
    found = m_data.writes.emplace(key, std::make_unique<Statement>(m_connection->handle(), text())).first;
  return *found->second;
}

int64_t Recordset::runRowWrite(Statement& write) {
  sqlite3* db = m_connection->handle();
  const sqlite3_int64 before = sqlite3_total_changes64(db);
  while (write.step()) {
  }
  const int64_t changed = sqlite3_total_changes64(db) - before;
  // A trigger wrote as well: rows this connection's recordsets read may have changed with it.
  if (changed > 1) m_connection->noteWrite();
  return changed;
}

void Recordset::insertNewRow() {
  const size_t tableCount = m_data.tables.size();
  std::vector<int> order = m_newTableOrder;
  if (order.empty()) order.push_back(0);  // a row given no value at all: the first table's defaults
  std::vector<int64_t> rowids(tableCount, 0);
  sqlite3* db = m_connection->handle();
  writeAtomically(order.size(), [&] {
    for (int table : order) {
      const TablePart& part = m_data.tables[static_cast<size_t>(table)];
      std::vector<int> given;  // the columns named; a table column shown twice is named once
      std::vector<int> seen;
      bool keyGiven = false;
      for (int column : part.columns) {
        const Column& shown = m_data.columns[static_cast<size_t>(column)];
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
      Statement& insert = writeStatement(statementKey, [&] {
        QStringList names;
        for (int column : given) names << quotedName(m_data.columns[static_cast<size_t>(column)].originColumn);
        if (addKey) names << quotedName(part.info->rowidAlias);
        if (names.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedName(part.info->name));
        QStringList placeholders;
        for (int i = 1; i <= names.size(); ++i) placeholders << QStringLiteral("?%1").arg(i);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quotedName(part.info->name), names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
      });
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
      m_connection->noteRowWrite(part.info->id, rowids[static_cast<size_t>(table)]);
    }
  });
  // The saved row joins the keyset at its end and stays current, read back for what the database
  // gave it (defaults, keys).
  const int row = m_data.rowCount;
  m_data.values.appendNullRow();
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
  const size_t tableCount = m_data.tables.size();  // at most 64: the engine joins no more
  const int row = m_position;
  const auto columnAt = [&](int column) -> const Column& { return m_data.columns[static_cast<size_t>(column)]; };
  // The changed columns by table, in SELECT order; a table column shown twice is written once, with
  // the value given to the last of its result columns.
  std::vector<int> columns;
  columns.reserve(m_changed.size());
  for (const auto& entry : m_changed) columns.push_back(entry.first);
  std::sort(columns.begin(), columns.end(),
            [&](int a, int b) { return std::pair(columnAt(a).table, a) < std::pair(columnAt(b).table, b); });
  for (size_t i = 0; i < columns.size(); ++i)
    for (size_t j = i + 1; j < columns.size() && columnAt(columns[j]).table == columnAt(columns[i]).table; ++j)
      if (columnAt(columns[j]).originId == columnAt(columns[i]).originId) {
        columns[i] = -1;
        break;
      }
  columns.erase(std::remove(columns.begin(), columns.end(), -1), columns.end());
  // What each column is given, as the engine takes it (a value of no bindable type fails here, before
  // anything is written).
  std::vector<Statement::BoundValue> values;
  values.reserve(columns.size());
  size_t statements = 0;
  for (size_t k = 0; k < columns.size(); ++k) {
    values.push_back(Statement::boundValue(*changedValue(columns[k])));
    if (k == 0 || columnAt(columns[k]).table != columnAt(columns[k - 1]).table) ++statements;
  }

  const ChangeStamp before = m_connection->changeStamp();
  const bool wasFresh = !isStale(row, before);
  std::vector<std::pair<size_t, int64_t>> movedKeys;
  uint64_t notAlone = 0;  // tables whose write changed more than the row: a trigger wrote as well
  sqlite3* db = m_connection->handle();
  std::vector<int> statementKey;
  writeAtomically(statements, [&] {
    for (size_t first = 0; first < columns.size();) {
      const int table = columnAt(columns[first]).table;
      size_t end = first;
      while (end < columns.size() && columnAt(columns[end]).table == table) ++end;
      const TablePart& part = m_data.tables[static_cast<size_t>(table)];
      const int64_t rowid = m_data.rowids[static_cast<size_t>(row) * tableCount + static_cast<size_t>(table)];
      if (rowid == 0) throw DbError::refusal(DbError::RowNotFound, part.info->name);
      statementKey.assign({table, 0});
      statementKey.insert(statementKey.end(), columns.begin() + static_cast<std::ptrdiff_t>(first),
                          columns.begin() + static_cast<std::ptrdiff_t>(end));
      Statement& update = writeStatement(statementKey, [&] {
        QStringList assignments;
        for (size_t k = first; k < end; ++k)
          assignments << QStringLiteral("%1 = ?%2").arg(quotedName(columnAt(columns[k]).originColumn)).arg(k - first + 1);
        return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
            .arg(quotedName(part.info->name), assignments.join(QStringLiteral(", ")))
            .arg(end - first + 1);
      });
      const ResetWhenDone done(update);
      int position = 0;
      for (size_t k = first; k < end; ++k) {
        update.bind(++position, values[k]);
        if (columnAt(columns[k]).isKey) {
          const QVariant& key = *changedValue(columns[k]);
          movedKeys.emplace_back(table, VariantConvert::isNullOrEmpty(key) ? 0 : key.toLongLong());
        }
      }
      Statement::BoundValue where;
      where.kind = Statement::BoundValue::Integer;
      where.integer = rowid;
      update.bind(++position, where);
      const int64_t changed = runRowWrite(update);
      if (sqlite3_changes(db) == 0) throw DbError::refusal(DbError::RowNotFound, part.info->name);
      if (changed != 1) notAlone |= uint64_t{1} << table;
      m_connection->noteRowWrite(part.info->id, rowid);
      first = end;
    }
  });
  for (const auto& [table, key] : movedKeys) {
    m_data.rowids[static_cast<size_t>(row) * tableCount + table] = key;
    m_connection->noteRowWrite(m_data.tables[table].info->id, key);
  }
  // The row as stored is known without reading it when nothing but this save changed it since it was
  // read: the values written, as their columns keep them, beside the values read before. Otherwise
  // (another writer, a trigger, a value only the engine can convert) its tables are read again:
  // those written, and when another may have written, all of them.
  const ChangeStamp after = m_connection->changeStamp();
  const bool othersMayHaveWritten = !wasFresh || after.otherConnections != before.otherConnections;
  uint64_t readAgain = othersMayHaveWritten ? ~uint64_t{0} : notAlone;
  const auto mustRead = [&](int table) { return (readAgain >> table & 1) != 0; };
  for (size_t k = 0; k < columns.size(); ++k) {
    const Column& written = columnAt(columns[k]);
    if (mustRead(written.table)) continue;
    std::optional<Statement::BoundValue> stored = ColumnAffinity::stored(written.affinity, written.notNull, values[k]);
    if (stored)
      values[k] = std::move(*stored);
    else
      readAgain |= uint64_t{1} << written.table;
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    const Column& written = columnAt(columns[k]);
    if (mustRead(written.table)) continue;
    // every result column showing that table column shows the new value
    for (int shown : m_data.tables[static_cast<size_t>(written.table)].columns)
      if (columnAt(shown).originId == written.originId) m_data.values.set(row, shown, values[k]);
  }
  bool present = true;
  bool looked = false;
  for (size_t table = 0; table < tableCount; ++table) {
    if (!mustRead(static_cast<int>(table))) continue;
    present = rereadPart(row, table) && present;
    looked = true;
  }
  if (looked) setDeleted(row, !present);
  m_data.stamps[static_cast<size_t>(row)] = after;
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
  if (m_listeners.empty()) return;
  for (IRecordsetListener* listener : listenersSnapshot())
    if (isListening(listener)) listener->recordsetRowChanged(*this);
}

}  // namespace platform::db
