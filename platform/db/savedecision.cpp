#include "platform/db/savedecision.h"

#include "platform/core/invariant.h"

#include <algorithm>

namespace platform::db {

SaveDecision::SaveDecision(const Report& report, std::vector<QString>& wholeTables) {
  VL_INVARIANT(report.reportedTables && report.reportedRows && report.written);
  const auto& tables = *report.reportedTables;
  const auto& rows = *report.reportedRows;
  const auto& written = *report.written;
  wholeTables.clear();
  m_onlyThisRow = report.changeCount == static_cast<int64_t>(report.statements);
  m_allReported = static_cast<int64_t>(rows.size()) == report.changeCount;
  m_rowUntouchedByOthers = m_onlyThisRow;
  // Rows the engine reported beyond this row's own (its triggers' writes) make their whole tables
  // count as written. The row itself holds what was written only when no such write reached one of
  // its tables.
  if (m_allReported && !m_onlyThisRow) {
    m_rowUntouchedByOthers = true;
    std::vector<bool> others(tables.size(), false);
    size_t ownReports = 0;
    for (const auto& [table, rowid] : rows) {
      VL_INVARIANT(table < tables.size());
      const bool own = std::any_of(written.begin(), written.end(), [&](const auto& entry) {
        return entry.second == rowid && tables[table].compare(entry.first->name.toUtf8(), Qt::CaseInsensitive) == 0;
      });
      if (own)
        ++ownReports;
      else
        others[table] = true;
    }
    if (ownReports != report.statements) m_rowUntouchedByOthers = false;
    for (size_t t = 0; t < tables.size(); ++t) {
      if (!others[t]) continue;
      const QString name = QString::fromUtf8(tables[t]);
      wholeTables.push_back(name);
      if (report.isRowTable && report.isRowTable(name)) m_rowUntouchedByOthers = false;
    }
  }
  // A save whose changes the engine did not all report, or that met another connection's commit, goes
  // unaccounted.
  m_accountable = (m_onlyThisRow || m_allReported) && !report.othersCommitted;
  m_rowKnown = report.wasCurrent && m_rowUntouchedByOthers && !report.othersCommitted;

  VL_INVARIANT(!m_rowKnown || m_rowUntouchedByOthers);
  VL_INVARIANT(!m_rowKnown || m_accountable);
  VL_INVARIANT(wholeTables.empty() || (m_allReported && !m_onlyThisRow));
  VL_INVARIANT(!m_rowUntouchedByOthers || m_onlyThisRow || m_allReported);
}

}  // namespace platform::db
