#include "platform/db/queryplan.h"

#include "platform/db/dberror.h"
#include "platform/db/learnedcolumns.h"
#include "platform/db/sqlquote.h"
#include "platform/db/sqltranslator.h"

#include <sqlite3.h>

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <optional>

namespace platform::db {

namespace {

// How the engine means to go through the tables for a text (EXPLAIN QUERY PLAN), an index read in
// place of its table ("COVERING") counted as the same way: rows found the same way come in the same
// order.
QStringList accessPath(Connection& connection, const QString& sql) {
  QStringList steps;
  Statement explain(connection.handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
  while (explain.step()) steps << explain.value(3).toString().remove(QStringLiteral("COVERING "));
  return steps;
}

// The expression that reads a table's row key in a select list: its rowid alias, else the rowid.
QString keyExpression(const QString& alias, const TableInfo& table) {
  return SqlQuote::name(alias) + QLatin1Char('.') +
         (table.rowidAlias.isEmpty() ? QStringLiteral("rowid") : SqlQuote::name(table.rowidAlias));
}

}  // namespace

QueryPlan::Prepared QueryPlan::prepare(Connection& connection, const QString& sql, bool withKeys, bool keptColumnsOnly) {
  return prepare(connection, HashedText(sql), withKeys, keptColumnsOnly);
}

QueryPlan::Prepared QueryPlan::prepare(Connection& connection, const HashedText& key, bool withKeys, bool keptColumnsOnly) {
  const QString& sql = key.text;
  if (std::shared_ptr<const QueryPlan> kept = connection.plan(key, withKeys)) {
    const HashedText* narrow = keptColumnsOnly ? kept->keptColumnsSql() : nullptr;
    if (narrow) {
      std::optional<Connection::Lease> statement;
      try {
        statement.emplace(connection.prepareCached(*narrow));
      } catch (const platform::Error&) {
        // A column it names is gone (renamed or dropped elsewhere): the whole text is planned anew.
        connection.clearSchemaCache();
        return prepare(connection, sql, withKeys, keptColumnsOnly);
      }
      // A statement never run was prepared now: the plan must still be the schema's, and the engine
      // must mean to go through the tables as for the whole text (without an ORDER BY, that is what
      // decides the order of the rows: an index holding every column read would be walked instead
      // of its table). A change of schema before the rows are read is seen by the caller.
      const bool neverRan = statement && sqlite3_stmt_status((*statement)->handle(), SQLITE_STMTSTATUS_RUN, 0) == 0;
      if (neverRan && connection.schemaVersion() != kept->m_schemaVersion) {
        statement.reset();
        connection.clearSchemaCache();
        return prepare(connection, sql, withKeys, keptColumnsOnly);
      }
      if (neverRan && accessPath(connection, narrow->text) != accessPath(connection, kept->m_runSql.text)) {
        statement.reset();
        kept->m_keptColumnsAllowed = false;
      }
      if (statement) return {std::move(kept), std::move(*statement), true};
    }
    Connection::Lease statement = connection.prepareCached(kept->m_runSql);
    return {std::move(kept), std::move(statement)};
  }
  std::optional<Connection::Lease> run;
  const int64_t schemaVersion = connection.schemaVersion();  // before: a change meanwhile is seen later
  std::shared_ptr<QueryPlan> plan = build(connection, SqlTranslator::translate(sql), withKeys, run);
  plan->m_schemaVersion = schemaVersion;
  if (plan->tracked)
    plan->m_learnedKey = LearnedColumns::key(
        QString::fromUtf8(sqlite3_db_filename(connection.handle(), "main")), sql, withKeys);
  const bool learned = plan->takeLearned();
  connection.keepPlan(key, withKeys, plan);
  // Narrowed from the start: the statement reading only those columns is the one to run.
  if (learned && keptColumnsOnly && plan->keptColumnsSql()) {
    run.reset();
    return prepare(connection, sql, withKeys, keptColumnsOnly);
  }
  return {std::move(plan), std::move(*run)};
}

const HashedText* QueryPlan::keptColumnsSql() const {
  if (!m_keptColumnsAllowed || m_learning) return nullptr;
  if (m_keptColumnsSqlFor != m_copied.size() || m_keptColumnsSql.text.isEmpty()) {
    QStringList items;
    for (int index : m_copied) {
      const Column& column = columns[static_cast<size_t>(index)];
      if (column.table < 0 || column.originColumn.isEmpty()) {
        m_keptColumnsAllowed = false;
        return nullptr;
      }
      items << SqlQuote::name(tables[static_cast<size_t>(column.table)].alias) + QLatin1Char('.') +
                   SqlQuote::name(column.originColumn);
    }
    for (const TablePart& part : tables) items << keyExpression(part.alias, *part.info);
    m_keptColumnsSql = HashedText(QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) + QLatin1Char(' ') + m_fromOn);
    m_keptColumnsSqlFor = m_copied.size();
  }
  return &m_keptColumnsSql;
}

const std::shared_ptr<const QueryPlan>& QueryPlan::none() {
  static const std::shared_ptr<const QueryPlan> empty = std::make_shared<QueryPlan>();
  return empty;
}

std::shared_ptr<QueryPlan> QueryPlan::build(Connection& connection, const QString& translated, bool withKeys,
                                            std::optional<Connection::Lease>& run, bool appendEveryKey) {
  auto shape = std::make_shared<QueryPlan>();
  // The key of every table the FROM clause names is read beside the row, through the name the query
  // knows the table by, unless the select list shows the table whole ("*", "X.*") and with it its
  // INTEGER key column, which is the rowid itself. One statement is prepared, and it is the one run.
  // When the engine cannot reach a key (a grouping it did not see coming), the rows are read as they
  // are and cannot be written.
  std::optional<QueryShape> query = withKeys ? QueryShape::parse(translated) : std::nullopt;
  std::vector<int> partOfSource;
  QString runSql = translated;
  int appendedKeys = 0;
  if (query) {
    QStringList keys;
    partOfSource.assign(query->sources().size(), -1);
    for (size_t s = 0; s < query->sources().size(); ++s) {
      const QueryShape::Source& source = query->sources()[s];
      if (source.table.isEmpty()) continue;
      auto info = connection.tableInfo(source.table);
      if (!info || !info->hasRowid) continue;
      TablePart part;
      part.alias = source.alias;
      part.optional = source.optional;
      const bool shownWhole = std::any_of(query->items().begin(), query->items().end(), [&](const QueryShape::Item& item) {
        return item.star && (item.qualifier.isEmpty() || query->sourceByName(item.qualifier) == static_cast<int>(s));
      });
      if (appendEveryKey || !shownWhole || info->rowidAlias.isEmpty()) {
        keys << keyExpression(source.alias, *info);
        part.rowidColumn = appendedKeys++;  // counted from the first key read beside the row, until known
      }
      part.info = std::move(info);
      partOfSource[s] = static_cast<int>(shape->tables.size());
      shape->tables.push_back(std::move(part));
    }
    if (!keys.isEmpty())
      runSql = translated.left(query->fromPosition()) + QStringLiteral(", ") + keys.join(QStringLiteral(", ")) +
               QLatin1Char(' ') + translated.mid(query->fromPosition());
  }
  try {
    run.emplace(connection.prepareCached(runSql));
  } catch (const platform::Error&) {
    if (runSql == translated) throw;
    shape->tables.clear();
    query.reset();
    runSql = translated;
    appendedKeys = 0;
    run.emplace(connection.prepareCached(translated));
  }
  shape->m_runSql = HashedText(runSql);
  if (query) {
    // Without an ORDER BY the engine may answer the narrower text from an index in its own order,
    // which with a LIMIT or OFFSET would even be other rows.
    shape->m_fromOn = translated.mid(query->fromPosition());
    shape->m_keptColumnsAllowed =
        !query->items().empty() &&
        std::all_of(query->items().begin(), query->items().end(), [](const QueryShape::Item& item) { return item.star; }) &&
        !query->ordered() && !query->limited();
  }
  shape->m_statementColumns = (*run)->columnCount();
  const int columnCount = shape->m_statementColumns - appendedKeys;
  for (TablePart& part : shape->tables)
    if (part.rowidColumn >= 0) part.rowidColumn += columnCount;
  shape->analyse(query ? &*query : nullptr, partOfSource, **run, columnCount);
  // A table shown whole reads its rowid from its key column, wherever the select list put it.
  for (size_t t = 0; t < shape->tables.size(); ++t) {
    TablePart& part = shape->tables[t];
    if (part.rowidColumn >= 0) continue;
    for (int column : part.columns)
      if (shape->columns[static_cast<size_t>(column)].isKey) part.rowidColumn = column;
    if (part.rowidColumn < 0) {
      // The select list shows it in a way the columns could not be told apart: read the keys beside.
      run.reset();
      return build(connection, translated, withKeys, run, true);
    }
  }
  for (Column& column : shape->columns)
    if (column.table >= 0)
      column.originIndex = static_cast<int>(shape->tables[static_cast<size_t>(column.table)].info->columns.indexOf(
          column.originColumn, Qt::CaseInsensitive));
  for (TablePart& part : shape->tables)
    part.rereadSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(part.columnList, SqlQuote::name(part.info->name));

  // What an open always copies: what cannot be read again by key (expressions), and the declared
  // keys that tell a row from another one given its rowid since.
  shape->m_isCopied.assign(static_cast<size_t>(columnCount), false);
  for (int i = 0; i < columnCount; ++i)
    if (shape->columns[static_cast<size_t>(i)].table < 0) shape->m_isCopied[static_cast<size_t>(i)] = true;
  for (const TablePart& part : shape->tables)
    for (int column : part.identityColumns) shape->m_isCopied[static_cast<size_t>(column)] = true;
  for (int i = 0; i < columnCount; ++i)
    if (shape->m_isCopied[static_cast<size_t>(i)]) shape->m_copied.push_back(i);
  return shape;
}

void QueryPlan::markCopied(int column) const {
  m_isCopied[static_cast<size_t>(column)] = true;
  m_copied.insert(std::upper_bound(m_copied.begin(), m_copied.end(), column), column);
  m_copiedLayout.reset();  // stores made before keep theirs
}

std::shared_ptr<const RowStore::Layout> QueryPlan::copiedLayout() const {
  if (m_learning) return nullptr;
  if (!m_copiedLayout) m_copiedLayout = RowStore::layoutOf(columnCount(), m_copied);
  return m_copiedLayout;
}

void QueryPlan::learnRead(int column) const {
  markCopied(column);
  LearnedColumns::note(m_learnedKey, m_schemaVersion, column);
}

void QueryPlan::noteSize(Size size) const {
  // Told to the other connections only when it moved, so that opens of a steady size take no lock.
  if (size.rows != m_lastSize.rows || size.bytes != m_lastSize.bytes)
    LearnedColumns::noteSize(m_learnedKey, m_schemaVersion, size.rows, size.bytes);
  m_lastSize = size;
}

bool QueryPlan::takeLearned() {
  const LearnedColumns::Learnt learned = LearnedColumns::find(m_learnedKey, m_schemaVersion);
  m_lastSize = {learned.rows, learned.bytes};
  if (learned.columns.empty()) return false;
  for (int column : learned.columns)
    if (column >= 0 && column < static_cast<int>(m_isCopied.size()) && !m_isCopied[static_cast<size_t>(column)])
      markCopied(column);
  m_learning = false;
  return true;
}

void QueryPlan::noteOpened() const {
  if (tracked) m_learning = false;
}

bool QueryPlan::learnFromFirstRows(Connection& connection) const {
  if (!m_learning || !tracked || !m_keptColumnsAllowed) return false;
  m_learning = false;
  // Only where the keys alone go through the tables as the whole text does (an index holding them
  // would give the rows in another order); the narrowed text may still do so once columns are learnt.
  const HashedText* narrow = keptColumnsSql();
  if (narrow && accessPath(connection, narrow->text) == accessPath(connection, m_runSql.text)) return true;
  m_learning = true;
  return false;
}

void QueryPlan::analyse(const QueryShape* query, const std::vector<int>& partOfSource, const Statement& run, int n) {
  QueryPlan& shape = *this;
  for (int i = 0; i < n; ++i) {
    Column column;
    column.name = run.columnName(i);
    shape.m_shownNames.emplace_back(sqlite3_column_name(run.handle(), i));
    shape.addName(column.name, i);
    shape.columns.push_back(column);
  }
  if (!query || shape.tables.empty()) {
    shape.tables.clear();
    return;
  }
  const auto& sources = query->sources();
  const Statement& plain = run;

  // Which appearance each result column comes from, as the select list says: "*" lists every table
  // in FROM order, "X.*" the columns of X, "X.column" one column of X. A bare column, or any column
  // when the list cannot be counted (a sub-query under "*"), belongs to its table only where that
  // table appears once. An expression is no table's column, even where the engine names one as its
  // origin (a sub-query showing a column): it is neither read again by key nor written.
  constexpr int kExpression = -3;
  std::vector<int> sourceOfColumn;
  bool counted = true;
  bool anyExpression = false;
  for (const auto& item : query->items()) {
    if (!item.star) {
      anyExpression = anyExpression || !item.column;
      sourceOfColumn.push_back(!item.column               ? kExpression
                               : item.qualifier.isEmpty() ? -1
                                                          : query->sourceByName(item.qualifier));
      continue;
    }
    std::vector<int> starSources;
    if (item.qualifier.isEmpty())
      for (size_t s = 0; s < sources.size(); ++s) starSources.push_back(static_cast<int>(s));
    else
      starSources.push_back(query->sourceByName(item.qualifier));
    for (int s : starSources) {
      const int part = s < 0 ? -1 : partOfSource[static_cast<size_t>(s)];
      if (part < 0) {
        counted = false;
        break;
      }
      sourceOfColumn.insert(sourceOfColumn.end(), static_cast<size_t>(shape.tables[static_cast<size_t>(part)].info->columns.size()), s);
    }
    if (!counted) break;
  }
  if (static_cast<int>(sourceOfColumn.size()) != n) counted = false;
  // A view or sub-query may show a column of a table that also appears itself: then only the select
  // list can tell where a column comes from.
  const bool opaqueSources = std::find(partOfSource.begin(), partOfSource.end(), -1) != partOfSource.end();

  // Uncounted, the columns of expressions cannot be told from the others: none is taken as a table's.
  for (int i = 0; i < n && (counted || !anyExpression); ++i) {
    const QString table = plain.originTable(i);
    if (table.isEmpty()) continue;
    int part = -1;
    const int s = counted ? sourceOfColumn[static_cast<size_t>(i)] : -1;
    if (s == kExpression) continue;
    if (s >= 0) {
      part = partOfSource[static_cast<size_t>(s)];
    } else if (!opaqueSources) {
      for (size_t t = 0; t < shape.tables.size(); ++t) {
        if (shape.tables[t].info->name.compare(table, Qt::CaseInsensitive) != 0) continue;
        part = part < 0 ? static_cast<int>(t) : -2;  // a second appearance: cannot tell which
      }
    }
    if (part < 0 || shape.tables[static_cast<size_t>(part)].info->name.compare(table, Qt::CaseInsensitive) != 0)
      continue;
    Column& column = shape.columns[static_cast<size_t>(i)];
    column.table = part;
    column.originColumn = plain.originColumn(i);
    shape.tables[static_cast<size_t>(part)].columns.push_back(i);
  }

  // Tables none of whose columns are shown are nothing to read or write; the numbering closes up.
  std::vector<int> renumber(shape.tables.size(), -1);
  std::vector<TablePart> shown;
  for (size_t t = 0; t < shape.tables.size(); ++t) {
    if (shape.tables[t].columns.empty()) continue;
    renumber[t] = static_cast<int>(shown.size());
    shown.push_back(std::move(shape.tables[t]));
  }
  shape.tables = std::move(shown);
  for (auto& column : shape.columns)
    if (column.table >= 0) column.table = renumber[static_cast<size_t>(column.table)];
  if (shape.tables.empty()) return;

  for (auto& part : shape.tables) {
    QStringList names;
    QHash<QString, int> originIds;  // a table column shown twice is one column to write
    for (int index : part.columns) {
      Column& column = shape.columns[static_cast<size_t>(index)];
      names << SqlQuote::name(column.originColumn);
      auto id = originIds.find(column.originColumn.toLower());
      if (id == originIds.end()) id = originIds.insert(column.originColumn.toLower(), originIds.size());
      column.originId = *id;
      column.isKey = column.originColumn.compare(part.info->rowidAlias, Qt::CaseInsensitive) == 0;
    }
    part.columnList = names.join(QStringLiteral(", "));
    part.showsAColumnTwice = static_cast<size_t>(originIds.size()) < part.columns.size();
    if (part.info->rowidAlias.isEmpty() && !part.info->primaryKey.isEmpty()) {
      for (const QString& keyColumn : part.info->primaryKey)
        for (int index : part.columns)
          if (shape.columns[static_cast<size_t>(index)].originColumn.compare(keyColumn, Qt::CaseInsensitive) == 0) {
            part.identityColumns.push_back(index);
            break;
          }
      if (part.identityColumns.size() != static_cast<size_t>(part.info->primaryKey.size())) part.identityColumns.clear();
    }
  }

  // The own table: the first whose key no join condition points to from another table's column.
  const auto isKeyOf = [&](size_t t, const QString& qualifier, const QString& column) {
    const TablePart& part = shape.tables[t];
    return part.alias.compare(qualifier, Qt::CaseInsensitive) == 0 && !part.info->rowidAlias.isEmpty() &&
           part.info->rowidAlias.compare(column, Qt::CaseInsensitive) == 0;
  };
  for (size_t t = 0; t < shape.tables.size() && shape.ownTable < 0; ++t) {
    bool pointedTo = false;
    for (const auto& e : query->equalities()) {
      const bool left = isKeyOf(t, e.leftQualifier, e.leftColumn);
      const bool right = isKeyOf(t, e.rightQualifier, e.rightColumn);
      if (left != right && e.leftQualifier.compare(e.rightQualifier, Qt::CaseInsensitive) != 0) pointedTo = true;
    }
    if (!pointedTo) shape.ownTable = static_cast<int>(t);
  }
  if (shape.ownTable < 0) shape.ownTable = 0;

  shape.tracked = true;
  for (int i = 0; i < n; ++i) {
    const Column& column = shape.columns[static_cast<size_t>(i)];
    if (column.table < 0) continue;
    const TablePart& part = shape.tables[static_cast<size_t>(column.table)];
    for (const QString& qualifier : {part.alias, part.info->name})
      shape.addName(qualifier + QLatin1Char('.') + column.originColumn, i);
  }
}

bool QueryPlan::describes(const Statement& run) const {
  if (run.columnCount() != m_statementColumns) return false;
  // Asked at every open: the engine's own bytes are compared, without making a text of each name.
  for (int i = 0; i < columnCount(); ++i) {
    const char* name = sqlite3_column_name(run.handle(), i);
    if (!name || std::strcmp(name, m_shownNames[static_cast<size_t>(i)].constData()) != 0) return false;
  }
  return true;
}

void QueryPlan::addName(const QString& name, int column) {
  const QString key = name.toLower();
  if (!byName.contains(key)) byName.insert(key, column);
  if (!m_bySpelling.contains(name)) m_bySpelling.insert(name, byName.value(key));
}

int QueryPlan::columnIndex(const QString& name) const {
  // Callers nearly always spell a name as the query shows it: found so without making a text.
  const auto spelled = m_bySpelling.constFind(name);
  if (spelled != m_bySpelling.constEnd()) return *spelled;
  // Names are nearly always ASCII: lowered here without the general case tables, which cost more
  // than the look-up itself.
  QString lowered(name.size(), Qt::Uninitialized);
  QChar* out = lowered.data();
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (c >= 0x80) return byName.value(name.toLower(), -1);
    out[i] = QChar(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c);
  }
  return byName.value(lowered, -1);
}

}  // namespace platform::db
