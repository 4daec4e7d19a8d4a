// What a row's save concludes from the engine's report, without a database: a table of saves, each
// with what the engine counted and reported, and what must follow for the row, for the tables that
// count as written whole, and for the connection's account of its own writes.
#include "platform/db/savedecision.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace platform::db {
namespace {

TEST(SaveDecisionTest, ConcludesFromWhatTheEngineCountedAndReported) {
  TableInfo samples;
  samples.name = QStringLiteral("Samples");
  TableInfo results;
  results.name = QStringLiteral("Results");
  // The row is a join of Samples (rowid 7) and Results (rowid 70).
  const std::vector<std::pair<const TableInfo*, int64_t>> oneTable{{&samples, 7}};
  const std::vector<std::pair<const TableInfo*, int64_t>> twoTables{{&samples, 7}, {&results, 70}};
  // The match ignores case, so the reported "SAMPLES" still counts as the row's own table.
  const auto isRowTable = [](const QString& name) {
    return name.compare(QStringLiteral("samples"), Qt::CaseInsensitive) == 0 ||
           name.compare(QStringLiteral("results"), Qt::CaseInsensitive) == 0;
  };

  struct Case {
    const char* name;
    int64_t changeCount;
    size_t statements;
    std::vector<QByteArray> tables;
    // Each reported row pairs an index into tables with a rowid; {1, 3} means rowid 3 of the
    // second reported table.
    std::vector<std::pair<size_t, int64_t>> rows;
    const std::vector<std::pair<const TableInfo*, int64_t>>* written;
    bool wasCurrent;
    bool othersCommitted;
    // what follows
    bool untouched;
    // accountable is whether the connection can account for all its writes. It is false when
    // another connection committed meanwhile or when the engine counted a change it did not
    // report.
    bool accountable;
    bool known;
    QStringList wholeTables;
  };
  // Take "a trigger wrote a row of another table": the count is 2, and the extra row is in
  // AuditTrail, which is no row table. AuditTrail is therefore listed whole, while the row stays
  // untouched and known.
  const Case cases[] = {
      {"one statement, its row reported", 1, 1, {"Samples"}, {{0, 7}}, &oneTable, true, false, true, true, true, {}},
      {"one statement, the hook saw nothing (a view)", 1, 1, {}, {}, &oneTable, true, false, true, true, true, {}},
      {"a row read stale is read again", 1, 1, {"Samples"}, {{0, 7}}, &oneTable, false, false, true, true, false, {}},
      {"another connection committed meanwhile", 1, 1, {"Samples"}, {{0, 7}}, &oneTable, true, true, true, false, false, {}},
      {"a trigger wrote a row of another table", 2, 1, {"Samples", "AuditTrail"}, {{0, 7}, {1, 3}}, &oneTable, true, false,
       true, true, true, {"AuditTrail"}},
      {"a trigger wrote another row of the row's own table", 2, 1, {"Samples"}, {{0, 7}, {0, 8}}, &oneTable, true, false,
       false, true, false, {"Samples"}},
      {"a trigger wrote the row's other table", 3, 2, {"Samples", "Results"}, {{0, 7}, {1, 70}, {1, 71}}, &twoTables,
       true, false, false, true, false, {"Results"}},
      {"the tables' names differ in case only", 2, 1, {"SAMPLES", "audittrail"}, {{0, 7}, {1, 3}}, &oneTable, true, false,
       true, true, true, {"audittrail"}},
      {"a trigger rewrote the row itself, no other row", 2, 1, {"Samples"}, {{0, 7}, {0, 7}}, &oneTable, true, false,
       false, true, false, {}},
      {"the engine counted a change it did not report", 2, 1, {"Samples"}, {{0, 7}}, &oneTable, true, false, false, false,
       false, {}},
      {"two statements, both rows reported", 2, 2, {"Samples", "Results"}, {{0, 7}, {1, 70}}, &twoTables, true, false,
       true, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveDecision::Report report;
    report.changeCount = c.changeCount;
    report.statements = c.statements;
    report.reportedTables = &c.tables;
    report.reportedRows = &c.rows;
    report.written = c.written;
    report.isRowTable = isRowTable;
    report.wasCurrent = c.wasCurrent;
    report.othersCommitted = c.othersCommitted;
    // The list starts with a leftover entry that no expected list contains, so each decision must
    // replace the list rather than add to it.
    std::vector<QString> wholeTables{QStringLiteral("left from an earlier save")};
    const SaveDecision decision(report, wholeTables);
    EXPECT_EQ(decision.rowUntouchedByOthers(), c.untouched);
    EXPECT_EQ(decision.accountable(), c.accountable);
    EXPECT_EQ(decision.rowKnown(), c.known);
    // The whole tables are kept in the case the engine reported them, as "audittrail" shows.
    EXPECT_EQ(QStringList(wholeTables.begin(), wholeTables.end()), c.wholeTables);
  }
}

}  // namespace
}  // namespace platform::db
