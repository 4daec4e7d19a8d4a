#pragma once
// What the save of one row may conclude from what the engine reported while it ran: which tables
// count as written whole (a trigger's write elsewhere; a REPLACE there may have pushed out a row the
// engine does not report), whether the row itself was touched by anything but the save's own
// statements, whether the connection may note the save as its own writes (so that rows read before
// it stay current), and whether the row holds what was written without being read again.
//
// No database here: the recordset gathers the counts and the reported rows, this decides.
#include "platform/db/connection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform::db {

class SaveDecision {
 public:
  struct Report {
    int64_t changeCount = 0;  // rows the engine counted as changed during the save, triggers' included
    size_t statements = 0;    // the save's own statements, one row each
    // The rows the engine reported (its update hook): the tables, each once, and (table index, rowid).
    const std::vector<QByteArray>* reportedTables = nullptr;
    const std::vector<std::pair<size_t, int64_t>>* reportedRows = nullptr;
    // The rows the save wrote: its own tables' rows, a moved key's new row included.
    const std::vector<std::pair<const TableInfo*, int64_t>>* written = nullptr;
    // Whether a table (by name, any case) is one of the row's own tables.
    std::function<bool(const QString&)> isRowTable;
    bool wasCurrent = false;       // the row held what the database held when the save began
    bool othersCommitted = false;  // another connection committed while the save ran
  };

  // Decides; `wholeTables` is emptied and given the tables that count as written whole.
  SaveDecision(const Report& report, std::vector<QString>& wholeTables);

  // The save's own statements were all the engine changed.
  bool onlyThisRow() const { return m_onlyThisRow; }
  // The engine reported every row it changed.
  bool allReported() const { return m_allReported; }
  // Nothing but the save's own statements wrote to the row's tables.
  bool rowUntouchedByOthers() const { return m_rowUntouchedByOthers; }
  // The connection may note the save as its own writes; otherwise every row read before it is stale.
  bool accountable() const { return m_accountable; }
  // The row holds what was written, as far as the writes tell (the column types have the last word).
  bool rowKnown() const { return m_rowKnown; }

 private:
  bool m_onlyThisRow = false;
  bool m_allReported = false;
  bool m_rowUntouchedByOthers = false;
  bool m_accountable = false;
  bool m_rowKnown = false;
};

}  // namespace platform::db
