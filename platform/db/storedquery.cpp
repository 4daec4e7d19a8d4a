/*
 * Looks up a named query's text in the StoredQueries table and runs it through a Recordset or a
 * Connection. A query's parameter names are read by compiling its translated text and asking the
 * engine for each position's name.
 */
#include "platform/db/storedquery.h"

#include "platform/db/dberror.h"
#include "platform/db/sqltranslator.h"

#include <sqlite3.h>

namespace platform::db {

QString StoredQuery::sqlText(Connection& connection, const QString& name) {
  // A missing row and a value that is not text both fail the type check below and raise the same
  // "cannot find" error.
  const QVariant text = connection.scalar(QStringLiteral("SELECT SqlText FROM StoredQueries WHERE Name = ?"), {name});
  if (text.typeId() != QMetaType::QString)
    throw DbError::fromEngineMessage(SQLITE_ERROR,
                                     QStringLiteral("cannot find the input table or query '%1'").arg(name));
  return text.toString();
}

QStringList StoredQuery::parameterNames(Connection& connection, const QString& name) {
  return parameterNamesOfText(connection, sqlText(connection, name));
}

QStringList StoredQuery::parameterNamesOfText(Connection& connection, const QString& sqlText) {
  // The stored text is in the old dialect, so it is translated before the engine compiles it. The
  // cached preparation is leased, not run.
  Connection::Lease statement = connection.prepareCached(SqlTranslator::translate(sqlText));
  QStringList names;
  for (int i = 1; i <= statement->parameterCount(); ++i) {
    const char* parameter = sqlite3_bind_parameter_name(statement->handle(), i);
    // `parameter + 1` skips the leading mark, so ":RecordID" gives "RecordID". A nameless "?"
    // gives an empty string, which keeps the list aligned with the positions.
    names << (parameter ? QString::fromUtf8(parameter + 1) : QString());
  }
  return names;
}

std::shared_ptr<Recordset> StoredQuery::open(const std::shared_ptr<Connection>& connection, const QString& name,
                                             const QVariantList& parameters, CursorType cursor, LockType lock) {
  auto recordset = std::make_shared<Recordset>(connection);
  // The stored text is handed to Open as read, with the parameters in position order.
  recordset->Open(sqlText(*connection, name), cursor, lock, parameters);
  return recordset;
}

int StoredQuery::execute(Connection& connection, const QString& name, const QVariantList& parameters) {
  return connection.Execute(sqlText(connection, name), parameters);
}

}  // namespace platform::db
