#pragma once
// Rows held in memory with named columns and a current row: what a data control reads a bound report
// from, and what report owners keep as a disconnected recordset. Column names are found without regard
// to case. Moving works as on a recordset: BOF before the first row, EOF after the last, both on an
// empty table.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace reporting {

class DataTable {
 public:
  DataTable() = default;
  explicit DataTable(QStringList columns);

  const QStringList& columns() const { return m_columns; }
  int columnIndex(const QString& name) const;  // -1 when there is none
  int rowCount() const { return static_cast<int>(m_rows.size()); }
  const QVariantList& row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
  // Appends a row (missing values are Null) and makes it current.
  void appendRow(QVariantList values);

  bool IsBOF() const { return m_position < 0 || m_rows.empty(); }
  bool IsEOF() const { return m_position >= rowCount() || m_rows.empty(); }
  bool hasCurrentRow() const { return !IsBOF() && !IsEOF(); }
  int position() const { return m_position; }
  void MoveFirst() { m_position = 0; }
  void MoveNext();
  // The current row's value; raises "Either BOF or EOF" (3021) off the rows and Item not found (327)
  // for a column the table lacks.
  QVariant value(const QString& column) const;
  void setValue(const QString& column, const QVariant& value);

 private:
  int requireColumn(const QString& name) const;
  void requireRow() const;

  QStringList m_columns;
  QHash<QString, int> m_byName;  // lower-case name -> first column of that name
  std::vector<QVariantList> m_rows;
  int m_position = 0;
};

}  // namespace reporting
