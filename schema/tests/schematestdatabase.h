#pragma once
// The three databases made by DatabaseCreator in a temporary folder, with the clock fixed, and small
// helpers to read them back for the schema tests.
#include "platform/db/connection.h"
#include "schema/databasecreator.h"

#include <QList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace schema::testing {

class SchemaTestDatabase {
 public:
  // A whole day count on purpose: creation times must stay real numbers even at midnight.
  static constexpr double kFixedNow = 45950.0;

  explicit SchemaTestDatabase(DatabaseCreator::Catalogue catalogue = DatabaseCreator::Catalogue::Demo);
  ~SchemaTestDatabase();

  QString path(DatabaseKind kind) const;
  platform::db::Connection& open(DatabaseKind kind);
  platform::db::Connection& main() { return open(DatabaseKind::Main); }

  // Every row of a query, its values in column order.
  static QList<QVariantList> rows(platform::db::Connection& connection, const QString& sql,
                                  const QVariantList& parameters = {});
  static QVariant scalar(platform::db::Connection& connection, const QString& sql, const QVariantList& parameters = {});
  // The result column names of a statement, in order.
  static QStringList columnNames(platform::db::Connection& connection, const QString& sql);
  // A table's columns in table order, and their declared types.
  static QStringList tableColumns(platform::db::Connection& connection, const QString& table);
  static QStringList declaredTypes(platform::db::Connection& connection, const QString& table);
  static QStringList tableNames(platform::db::Connection& connection);
  // The SQL of a stored query as the database keeps it.
  static QString storedQuerySql(platform::db::Connection& connection, const QString& name);

 private:
  QTemporaryDir m_dir;
  std::shared_ptr<platform::db::Connection> m_connections[3];
};

}  // namespace schema::testing
