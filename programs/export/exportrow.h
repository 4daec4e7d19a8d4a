#pragma once
// The export list: one row per exported result, 17 text columns in a fixed order. The paged view
// shows the first eleven; the others carry what sorting, the export file and the printed export need.
// The list is sorted as a whole on one column (ascending text order, blanks of case ignored) and keeps
// rows with equal keys in the order they were gathered.
#include <QString>
#include <array>
#include <vector>

namespace outfeed {

enum ExportColumn : int {
  COL_CUP = 0,
  COL_TEST = 1,
  COL_ACC = 2,
  COL_NAME = 3,
  COL_RESULT = 4,
  COL_UNIT = 5,
  COL_DIL = 6,
  COL_CPS = 7,
  COL_KITLOT = 8,
  COL_DATE = 9,
  COL_TIME = 10,
  COL_DATETIME = 11,
  COL_UNFORMATTED_RESULTS = 12,
  COL_UNFORMATTED_CPS = 13,
  COL_PREFIX = 14,
  COL_FLAGS = 15,
  COL_SORT_ACCESSION = 16,
  EXPORT_COLUMN_COUNT = 17
};

struct ExportRow {
  std::array<QString, EXPORT_COLUMN_COUNT> columns;
  // The displayed result is not a formatted value (empty or a fixed text): shown in red.
  bool bResultRed = false;
  // A step of the row could not be done (its value could not be read); the row is marked wherever it
  // goes and counted, instead of passing as complete.
  bool bIncomplete = false;

  const QString& operator[](int column) const { return columns.at(static_cast<size_t>(column)); }
  QString& operator[](int column) { return columns.at(static_cast<size_t>(column)); }
};

// The sort column of the patient sort choice: 0 name, 1 accession number, anything else analysis time.
int SortColumnFor(int nSortBy);

class ExportList {
 public:
  void Clear() { m_rows.clear(); }
  ExportRow& Add() { return m_rows.emplace_back(); }
  // Room for this many rows in all, so that adding them moves none.
  void Reserve(int count) { m_rows.reserve(static_cast<size_t>(count)); }
  const std::vector<ExportRow>& Rows() const { return m_rows; }
  ExportRow& At(int index) { return m_rows.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(m_rows.size()); }
  int IncompleteCount() const;
  // Ascending on the column's text, case ignored, equal keys in gathering order.
  void Sort(int column);

 private:
  std::vector<ExportRow> m_rows;
};

}  // namespace outfeed
