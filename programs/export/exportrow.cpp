#include "programs/export/exportrow.h"

#include <algorithm>

namespace outfeed {

int SortColumnFor(int nSortBy) {
  switch (nSortBy) {
    case 0: return COL_NAME;
    case 1: return COL_ACC;
    default: return COL_DATETIME;
  }
}

int ExportList::IncompleteCount() const {
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const ExportRow& row) { return row.bIncomplete; }));
}

void ExportList::Sort(int column) {
  std::stable_sort(m_rows.begin(), m_rows.end(), [column](const ExportRow& a, const ExportRow& b) {
    return QString::compare(a[column], b[column], Qt::CaseInsensitive) < 0;
  });
}

}  // namespace outfeed
