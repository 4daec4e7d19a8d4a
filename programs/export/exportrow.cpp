#include "programs/export/exportrow.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace outfeed {

int SortColumnFor(int nSortBy) {
  switch (nSortBy) {
    case 0: return COL_NAME;
    case 1: return COL_ACC;
    default: return COL_DATETIME;
  }
}

void ExportList::Clear() {
  m_blocks.clear();
  m_count = 0;
}

ExportRow& ExportList::Add() {
  if (m_count == static_cast<int>(m_blocks.size()) * kRowsPerBlock)
    m_blocks.push_back(std::make_unique<ExportRow[]>(static_cast<size_t>(kRowsPerBlock)));
  return row(m_count++);
}

void ExportList::Reserve(int count) {
  if (count > 0) m_blocks.reserve(static_cast<size_t>((count + kRowsPerBlock - 1) / kRowsPerBlock));
}

ExportRow& ExportList::At(int index) {
  if (index < 0 || index >= m_count) throw std::out_of_range("ExportList::At: no row " + std::to_string(index));
  return row(index);
}

const ExportRow& ExportList::At(int index) const {
  if (index < 0 || index >= m_count) throw std::out_of_range("ExportList::At: no row " + std::to_string(index));
  return row(index);
}

int ExportList::IncompleteCount() const {
  const RowRange rows = Rows();
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ExportRow& row) { return row.bIncomplete; }));
}

void ExportList::Sort(int column) {
  // The rows' places are sorted, then the rows moved into their places where they stand, one cycle of
  // places at a time: a row is 17 texts, and no second list is made. When every key is ASCII (dates,
  // times, most names) case folding is lower-casing, and the lower-cased bytes compare in the same
  // order as the texts with case ignored.
  const RowRange rows = Rows();
  std::vector<int> order(static_cast<size_t>(m_count));
  std::iota(order.begin(), order.end(), 0);
  const bool ascii = std::all_of(rows.begin(), rows.end(), [column](const ExportRow& row) {
    const QString& key = row[column];
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; });
  });
  if (ascii) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(m_count));
    for (const ExportRow& row : rows) {
      std::string& key = keys.emplace_back(static_cast<size_t>(row[column].size()), '\0');
      std::transform(row[column].begin(), row[column].end(), key.begin(), [](QChar c) {
        const char ch = static_cast<char>(c.unicode());
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
      });
    }
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
  } else {
    std::stable_sort(order.begin(), order.end(), [this, column](int a, int b) {
      return QString::compare(row(a)[column], row(b)[column], Qt::CaseInsensitive) < 0;
    });
  }
  // Place p takes the row that stood at order[p]; a place done is marked by its own number in order.
  for (int start = 0; start < m_count; ++start) {
    if (order[static_cast<size_t>(start)] == start) continue;
    ExportRow held = std::move(row(start));
    int place = start;
    for (int from = order[static_cast<size_t>(place)]; from != start; from = order[static_cast<size_t>(place)]) {
      row(place) = std::move(row(from));
      order[static_cast<size_t>(place)] = place;
      place = from;
    }
    row(place) = std::move(held);
    order[static_cast<size_t>(place)] = place;
  }
}

}  // namespace outfeed
