#pragma once
// Rows known by their keys alone (one rowid per table of a row, 0 where it has no row of that table),
// kept in order as runs of rows whose keys each go up by one from the row before: rows a recordset
// saved one after another into an AUTOINCREMENT table take a run of constant size, however many.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::db {

class KeyRuns {
 public:
  explicit KeyRuns(size_t tables = 0) : m_tables(tables) {}

  size_t tableCount() const { return m_tables; }
  // The rows kept, and the runs they take.
  size_t rowCount() const { return m_rows; }
  size_t runCount() const { return m_counts.size(); }
  bool empty() const { return m_rows == 0; }
  // Appends a row after the last; `rowids` holds one key per table.
  void append(const int64_t* rowids);
  // Each row's keys in order, `tableCount()` of them.
  template <typename Visit>
  void forEachRow(Visit&& visit) const {
    std::vector<int64_t> row(m_tables);
    for (size_t run = 0; run < m_counts.size(); ++run) {
      const int64_t* first = &m_firsts[run * m_tables];
      for (size_t step = 0; step < m_counts[run]; ++step) {
        for (size_t t = 0; t < m_tables; ++t) row[t] = first[t] == 0 ? 0 : first[t] + static_cast<int64_t>(step);
        visit(row.data());
      }
    }
  }
  void clear();

 private:
  size_t m_tables;
  size_t m_rows = 0;
  std::vector<int64_t> m_firsts;  // per run, the keys of its first row
  std::vector<size_t> m_counts;   // per run, its rows
};

}  // namespace platform::db
