#pragma once
// The schema tests' data folder (demo catalogue unless told otherwise, clock fixed at midnight) and
// small helpers to read the databases' structure back.
#include "schema/testing/testdatafolder.h"

#include <QStringList>

namespace schema::testing {

class SchemaTestDatabase : public TestDataFolder {
 public:
  // A whole day count on purpose: creation times must stay real numbers even at midnight.
  static constexpr double kFixedNow = 45950.0;

  explicit SchemaTestDatabase(DatabaseCreator::Catalogue catalogue = DatabaseCreator::Catalogue::Demo)
      : TestDataFolder(catalogue, kFixedNow) {}

  platform::db::Connection& main() { return open(DatabaseKind::Main); }

  // The result column names of a statement, in order.
  static QStringList columnNames(platform::db::Connection& connection, const QString& sql);
  // A table's columns in table order, and their declared types.
  static QStringList tableColumns(platform::db::Connection& connection, const QString& table);
  static QStringList declaredTypes(platform::db::Connection& connection, const QString& table);
  static QStringList tableNames(platform::db::Connection& connection);
  // The SQL of a stored query as the database keeps it.
  static QString storedQuerySql(platform::db::Connection& connection, const QString& name);
};

}  // namespace schema::testing
