#include "programs/export/exportrow.h"

#include <algorithm>
#include <numeric>
#include <string>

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
  // The rows' places are sorted, then the rows moved once: a row is 17 texts. When every key is ASCII
  // (dates, times, most names) case folding is lower-casing, and the lower-cased bytes compare in the
  // same order as the texts with case ignored.
  std::vector<size_t> order(m_rows.size());
  std::iota(order.begin(), order.end(), size_t(0));
  const bool ascii = std::all_of(m_rows.begin(), m_rows.end(), [column](const ExportRow& row) {
    const QString& key = row[column];
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; });
  });
  if (ascii) {
    std::vector<std::string> keys;
    keys.reserve(m_rows.size());
    for (const ExportRow& row : m_rows) {
      std::string& key = keys.emplace_back(static_cast<size_t>(row[column].size()), '\0');
      std::transform(row[column].begin(), row[column].end(), key.begin(), [](QChar c) {
        const char ch = static_cast<char>(c.unicode());
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
      });
    }
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  } else {
    std::stable_sort(order.begin(), order.end(), [this, column](size_t a, size_t b) {
      return QString::compare(m_rows[a][column], m_rows[b][column], Qt::CaseInsensitive) < 0;
    });
  }
  std::vector<ExportRow> sorted;
  sorted.reserve(m_rows.size());
  for (const size_t place : order) sorted.push_back(std::move(m_rows[place]));
  m_rows.swap(sorted);
}

}  // namespace outfeed
