#pragma once
// Named queries kept in the database itself, in the table
//   StoredQueries(Name TEXT PRIMARY KEY COLLATE NOCASE, SqlText TEXT NOT NULL).
// Their text names its parameters (:RecordID); callers give the values by position, in the order in
// which the names first appear. A parameterless SELECT that other text selects FROM also exists as a
// view of the same name.
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace platform::db {

class StoredQuery {
 public:
  // The query's text; a name the table does not hold raises DbError::Engine.
  static QString sqlText(Connection& connection, const QString& name);
  // The parameter names in position order, without their leading mark.
  static QStringList parameterNames(Connection& connection, const QString& name);
  // The same for a query's text as sqlText() answered it.
  static QStringList parameterNamesOfText(Connection& connection, const QString& sqlText);
  // A recordset over the query's rows.
  static std::shared_ptr<Recordset> open(const std::shared_ptr<Connection>& connection, const QString& name,
                                         const QVariantList& parameters = {},
                                         CursorType cursor = CursorType::Static, LockType lock = LockType::ReadOnly);
  // Runs an action query; answers the rows it changed.
  static int execute(Connection& connection, const QString& name, const QVariantList& parameters = {});
};

}  // namespace platform::db
