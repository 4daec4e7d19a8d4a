#include "schema/tests/schematestdatabase.h"

#include "platform/db/statement.h"

namespace schema::testing {

using platform::db::Connection;
using platform::db::Statement;

// The statement is only prepared and never stepped, so the names come without reading a row. A
// statement with no result columns gives an empty list.
QStringList SchemaTestDatabase::columnNames(Connection& connection, const QString& sql) {
  Statement statement(connection.handle(), sql);
  QStringList names;
  for (int i = 0; i < statement.columnCount(); ++i) names << statement.columnName(i);
  return names;
}

namespace {
// One field (name, type, ...) of every column of a table, in table order.
QStringList tableInfoField(Connection& connection, const QString& table, const QString& field) {
  QStringList values;
  // The field is spliced into the text because a column name cannot be bound, while the table name
  // is bound as a parameter. `ORDER BY cid` keeps declaration order. An unknown table gives an
  // empty list.
  for (const QVariantList& row : SchemaTestDatabase::rows(
           connection, QStringLiteral("SELECT %1 FROM pragma_table_info(?) ORDER BY cid").arg(field), {table}))
    values << row.first().toString();
  return values;
}
}  // namespace

QStringList SchemaTestDatabase::tableColumns(Connection& connection, const QString& table) {
  return tableInfoField(connection, table, QStringLiteral("name"));
}

QStringList SchemaTestDatabase::declaredTypes(Connection& connection, const QString& table) {
  return tableInfoField(connection, table, QStringLiteral("type"));
}

QStringList SchemaTestDatabase::tableNames(Connection& connection) {
  QStringList names;
  // Leaves out SQLite's own tables, such as `sqlite_sequence`, and `StoredQueries`, which hold no
  // application data. The names come back sorted.
  for (const QVariantList& row :
       rows(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%' AND name <> 'StoredQueries' ORDER BY name")))
    names << row.first().toString();
  return names;
}

QString SchemaTestDatabase::storedQuerySql(Connection& connection, const QString& name) {
  return scalar(connection, QStringLiteral("SELECT SqlText FROM StoredQueries WHERE Name = ?"), {name}).toString();
}

}  // namespace schema::testing
