#include "schema/tests/schematestdatabase.h"

#include "platform/core/clock.h"
#include "platform/db/statement.h"

namespace schema::testing {

using platform::db::Connection;
using platform::db::Statement;

SchemaTestDatabase::SchemaTestDatabase(DatabaseCreator::Catalogue catalogue) {
  platform::Clock::setFixed(kFixedNow);
  const DatabaseCreator creator(catalogue);
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Errors, DatabaseKind::Languages})
    creator.create(kind, path(kind));
}

SchemaTestDatabase::~SchemaTestDatabase() { platform::Clock::reset(); }

QString SchemaTestDatabase::path(DatabaseKind kind) const {
  switch (kind) {
    case DatabaseKind::Main: return m_dir.filePath(QStringLiteral("main.db"));
    case DatabaseKind::Errors: return m_dir.filePath(QStringLiteral("errors.db"));
    case DatabaseKind::Languages: return m_dir.filePath(QStringLiteral("languages.db"));
  }
  return {};
}

Connection& SchemaTestDatabase::open(DatabaseKind kind) {
  auto& connection = m_connections[static_cast<int>(kind)];
  if (!connection) {
    connection = Connection::open(path(kind));
    // Throw-away files: no need to wait for the disk after every statement.
    connection->executeScript(QStringLiteral("PRAGMA synchronous=OFF"));
  }
  return *connection;
}

QList<QVariantList> SchemaTestDatabase::rows(Connection& connection, const QString& sql,
                                             const QVariantList& parameters) {
  Statement statement(connection.handle(), sql);
  statement.bindAll(parameters);
  QList<QVariantList> result;
  while (statement.step()) {
    QVariantList row;
    for (int i = 0; i < statement.columnCount(); ++i) row << statement.value(i);
    result << row;
  }
  return result;
}

QVariant SchemaTestDatabase::scalar(Connection& connection, const QString& sql, const QVariantList& parameters) {
  const QList<QVariantList> all = rows(connection, sql, parameters);
  return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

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
