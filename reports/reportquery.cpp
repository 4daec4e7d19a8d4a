#include "reports/reportquery.h"

#include "platform/core/error.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

namespace docuforge {

std::shared_ptr<reporting::DataTable> ReportQuery::run(const std::shared_ptr<platform::db::Connection>& connection,
                                                       const QString& name, const QVariantHash& parameters) {
  const QStringList names = platform::db::StoredQuery::parameterNames(*connection, name);
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
    if (!names.contains(it.key(), Qt::CaseInsensitive))
      throw platform::Error(platform::RuntimeError::ItemNotFound, QStringLiteral("ReportQuery"),
                            QStringLiteral("Query %1 has no parameter %2").arg(name, it.key()));
  QVariantList values;
  for (const QString& parameter : names) {
    QVariant value;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
      if (it.key().compare(parameter, Qt::CaseInsensitive) == 0) value = it.value();
    values << value;
  }
  const auto recordset = platform::db::StoredQuery::open(connection, name, values, platform::db::CursorType::ForwardOnly,
                                                         platform::db::LockType::ReadOnly);
  auto rows = std::make_shared<reporting::DataTable>(recordset->fieldNames());
  const int columns = recordset->fieldCount();
  while (!recordset->IsEOF()) {
    QVariantList row;
    row.reserve(columns);
    for (int column = 0; column < columns; ++column) row << recordset->value(column);
    rows->appendRow(std::move(row));
    recordset->MoveNext();
  }
  rows->MoveFirst();
  return rows;
}

}  // namespace docuforge
