/*
 * Reads and writes single rows of the demo database through plain SQL for the property checks.
 */
#include "configuration/tests/configfixture.h"

#include "platform/db/statement.h"

#include <QStringList>

namespace setupdesk::testing {

ConfigFixture::ConfigFixture() : wrapper(std::make_unique<DataWrapper>()) {}

QVariantMap ConfigFixture::row(const QString& table, const QString& condition) {
  // Table and condition are pasted into the statement text, so the condition must be valid SQL for
  // that table.
  platform::db::Statement statement(db.main().handle(),
                                    QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, condition));
  QVariantMap values;
  // No matching row gives an empty map; only the first matching row is read.
  if (!statement.step()) return values;
  for (int i = 0; i < statement.columnCount(); ++i) values.insert(statement.columnName(i), statement.value(i));
  return values;
}

void ConfigFixture::setColumns(const QString& table, const QString& condition, const QVariantMap& values) {
  QStringList assignments;
  // QVariantMap keeps its keys sorted, so the assignments and values.values() come out in the same
  // key order and each ? meets its own value: {B: 2, A: 1} gives A = ?, B = ? bound to 1, 2.
  for (auto value = values.cbegin(); value != values.cend(); ++value) assignments << value.key() + QStringLiteral(" = ?");
  db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments.join(QStringLiteral(", ")), condition),
             values.values());
}

}  // namespace setupdesk::testing
