/*
 * Runs a stored query by name. It fetches the SQL text, checks the given named parameters against
 * the names that text declares and puts their values in that order. It then copies the
 * forward-only, read-only recordset row by row into a DataTable that no longer needs the
 * connection.
 */
#include "reports/reportquery.h"

#include "platform/core/error.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

namespace docuforge {

std::shared_ptr<reporting::DataTable> ReportQuery::run(const std::shared_ptr<platform::db::Connection>& connection,
                                                       const QString& name, const QVariantHash& parameters) {
  // The query's text is read once, for its parameters and its rows.
  const QString text = platform::db::StoredQuery::sqlText(*connection, name);
  const QStringList names = platform::db::StoredQuery::parameterNamesOfText(*connection, text);
  // Keys match without regard to case, so a key "sampleid" fits a parameter "SampleID". The first
  // key the query lacks stops the run before any recordset is opened.
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
    if (!names.contains(it.key(), Qt::CaseInsensitive))
      throw platform::Error(platform::RuntimeError::ItemNotFound, QStringLiteral("ReportQuery"),
                            QStringLiteral("Query %1 has no parameter %2").arg(name, it.key()));
  QVariantList values;
  for (const QString& parameter : names) {
    // This stays an invalid QVariant when no key matches. If two keys differ only in case, the one
    // met last in the hash's order wins.
    QVariant value;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
      if (it.key().compare(parameter, Qt::CaseInsensitive) == 0) value = it.value();
    values << value;
  }
  const auto recordset = std::make_shared<platform::db::Recordset>(connection);
  recordset->Open(text, platform::db::CursorType::ForwardOnly, platform::db::LockType::ReadOnly, values);
  auto rows = std::make_shared<reporting::DataTable>(recordset->fieldNames());
  const int columns = recordset->fieldCount();
  while (!recordset->IsEOF()) {
    QVariantList row;
    row.reserve(columns);
    for (int column = 0; column < columns; ++column) row << recordset->value(column);
    rows->appendRow(std::move(row));
    recordset->MoveNext();
  }
  // The table is rewound so the caller reads from its first row.
  rows->MoveFirst();
  return rows;
}

}  // namespace docuforge
