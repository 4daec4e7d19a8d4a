/*
 * append extends the last run when each table's key is the run's first key plus its row count, or
 * stays 0 where the first was 0; otherwise it starts a run. Keys 7, 8, 9, 20 make runs of 3 and 1.
 */
#include "platform/db/keyruns.h"

namespace platform::db {

void KeyRuns::append(const int64_t* rowids) {
  ++m_rows;
  if (!m_counts.empty()) {
    const int64_t* first = &m_firsts[(m_counts.size() - 1) * m_tables];
    const auto step = static_cast<int64_t>(m_counts.back());
    bool follows = true;
    for (size_t t = 0; t < m_tables && follows; ++t)
      follows = first[t] == 0 ? rowids[t] == 0 : rowids[t] == first[t] + step;
    if (follows) {
      ++m_counts.back();
      return;
    }
  }
  m_firsts.insert(m_firsts.end(), rowids, rowids + m_tables);
  m_counts.push_back(1);
}

void KeyRuns::clear() {
  m_rows = 0;
  m_firsts.clear();
  m_counts.clear();
}

}  // namespace platform::db
