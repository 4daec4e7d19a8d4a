/*
 * Stores rows in memory with a current-row index, and looks up column names through a lower-cased
 * map built once at construction. value and setValue check the column before the row. So a missing
 * column raises Item not found even on an empty table, and only after that is a current row
 * required.
 */
#include "platform/reporting/datatable.h"

#include "platform/core/error.h"

namespace reporting {

namespace {
constexpr int32_t kNoCurrentRecord = 3021;
}

// Only the first of several names differing in case is mapped: with columns Id and ID, "id" finds
// column 0.
DataTable::DataTable(QStringList columns) : m_columns(std::move(columns)) {
  m_byName.reserve(m_columns.size());
  for (int i = 0; i < m_columns.size(); ++i) {
    QString name = m_columns.at(i).toLower();
    if (!m_byName.contains(name)) m_byName.insert(std::move(name), i);
  }
}

int DataTable::columnIndex(const QString& name) const { return m_byName.value(name.toLower(), -1); }

void DataTable::appendRow(QVariantList values) {
  while (values.size() < m_columns.size()) values << QVariant();
  values.resize(m_columns.size());
  m_rows.push_back(std::move(values));
  m_position = rowCount() - 1;
}

void DataTable::MoveNext() {
  if (IsEOF()) throw platform::Error(kNoCurrentRecord, QStringLiteral("DataTable"),
                                     QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
  // From the last row this reaches rowCount, which IsEOF reports; a further call raises.
  ++m_position;
}

int DataTable::requireColumn(const QString& name) const {
  const int column = columnIndex(name);
  if (column < 0) throw platform::Error::runtime(platform::RuntimeError::ItemNotFound, QStringLiteral("DataTable"));
  return column;
}

void DataTable::requireRow() const {
  if (!hasCurrentRow()) throw platform::Error(kNoCurrentRecord, QStringLiteral("DataTable"),
                                              QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}

QVariant DataTable::value(const QString& column) const {
  const int index = requireColumn(column);
  requireRow();
  return m_rows[static_cast<size_t>(m_position)].at(index);
}

void DataTable::setValue(const QString& column, const QVariant& value) {
  const int index = requireColumn(column);
  requireRow();
  m_rows[static_cast<size_t>(m_position)][index] = value;
}

}  // namespace reporting
