#pragma once
// The plain side of the result-road benchmarks: what a careful program storing one instrument result
// with the sqlite3 C API alone does, on its own connection.
#include <sqlite3.h>

#include <QString>

#include "bench/plainstatements.h"
#include "bench/resultroad.h"
#include "database/lastkitadjustment.h"
#include "platform/core/clock.h"
#include "platform/db/connection.h"

namespace resultroad {

// What a careful plain program storing one result does, on a connection of its own opened with the
// sqlite3 C API alone (none of the data layer's hooks, the same durability: WAL, synchronous FULL),
// with statements prepared once, reading only the columns it uses: it finds the tube's sample by
// sequence, cup and state, the active kit of the test and lots, the sample's first pending result of
// that kit and the kit's adjustment in use (the dose needs its slope and intercept, the flags the
// kit's curve and expiry); it writes what the result road writes in the fewest statements: the
// matched result's reagent lot, count, time, dilution, in-control state, adjustment, dose, flag and
// final status in one UPDATE, and the sample's state in one UPDATE that applies only when the sample
// has no result still open. One transaction per result. The writes go to a sample and result made
// pending beforehand on the same connection, outside the timing, with the columns the road's sample
// and result creation write, so both sides move the same kind of rows from in process to finished
// (and their entries in the status indexes with them). A look-up that finds nothing is counted
// (`misses`): the figures then mean nothing.
class PlainResultWrites {
 public:
  explicit PlainResultWrites(const QString& path)
      : m_db(openPlain(path)),
        m_newSample(m_db, {"INSERT INTO Samples (Sam_CupNum, Sam_SeqNum, Sam_Type, Sam_Status) VALUES (?1, ?2, 1, 1)"}),
        m_newResult(m_db, {"INSERT INTO Results (Res_Status, Res_SamplesID, Res_Type, Res_KitsID, Res_TestUnitLot, "
                           "Res_ReplicateNum) VALUES (1, ?1, 1, 1, 11, 1)"}),
        m_begin(m_db, {"BEGIN IMMEDIATE"}),
        m_sample(prepare("SELECT Sam_ID, Sam_Type FROM Samples WHERE Sam_SeqNum = ?1 AND Sam_CupNum = ?2 AND Sam_Status = 1")),
        m_kit(prepare("SELECT Kits_ID, Kits_ExpDate, Kits_P1, Kits_P2, Kits_P3, Kits_P4 FROM Kits WHERE Kits_TestsID = ?1 "
                      "AND Kits_TestUnitLotNum = ?2 AND Kits_ReagentLotNum = ?3 AND Kits_Active = -1")),
        m_result(prepare("SELECT Res_ID, Res_ReplicateNum FROM Results WHERE Res_SamplesID = ?1 AND Res_TestUnitLot = ?2 "
                         "AND Res_KitsID = ?3 AND Res_Status < 20 AND Res_Status <> 3 "
                         "ORDER BY Res_ReplicateNum, Res_TimeCreated, Res_ID LIMIT 1")),
        // The kit's adjustment made last, by the one rule the result road chooses it with.
        m_adjustment(prepare(QStringLiteral("SELECT AdjHist_ID, AdjHist_Slope, AdjHist_Intercept FROM AdjustmentHistories "
                                            "WHERE %1")
                                 .arg(strongbox::LastKitAdjustment::condition(strongbox::LastKitAdjustment::Among::AcceptedOrNew))
                                 .toUtf8()
                                 .constData())),
        m_resultWrite(m_db, {"UPDATE Results SET Res_ReagentLot = 21, Res_CorrectedCPS = 60000, Res_TimeAnalyzed = 45950.25, "
                             "Res_TotalDilution = 1, Res_InControl = 0, Res_AdjustmentHistoriesID = ?2, Res_CalcAnswer = 2.5, "
                             "Res_RatioFlag = 255, Res_Status = 20 WHERE Res_ID = ?1"}),
        m_sampleWrite(m_db, {"UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?1 AND NOT EXISTS "
                             "(SELECT 1 FROM Results WHERE Res_SamplesID = ?1 AND Res_Status < 20)"}),
        m_commit(m_db, {"COMMIT"}) {}
  ~PlainResultWrites() {
    for (sqlite3_stmt* statement : {m_sample, m_kit, m_result, m_adjustment}) sqlite3_finalize(statement);
    // The statements still held by the members are finalised after this: the engine closes then.
    sqlite3_close_v2(m_db);
  }
  PlainResultWrites(const PlainResultWrites&) = delete;
  PlainResultWrites& operator=(const PlainResultWrites&) = delete;

  // The sample and its pending result, before the timing.
  void makePending(int n) {
    aimAt(n);
    m_newSample.run({m_cup, m_sequence});
    m_newResult.run({sqlite3_last_insert_rowid(m_db)});
  }
  // The next store() goes to the sample of tube n, made pending beforehand (by makePending or otherwise).
  void aimAt(int n) {
    m_sequence = sequenceOf(n);
    m_cup = cupOf(n);
  }
  // Kept out of line, so that a profiler can tell it from the rest.
  [[gnu::noinline]] void store() {
    m_begin.run({});
    const int64_t sampleId = firstRow(m_sample, {m_sequence, m_cup}, 2);
    const int64_t kitId = firstRow(m_kit, {1, 11, 21}, 6);
    const int64_t resultId = firstRow(m_result, {sampleId, 11, kitId}, 2);
    const int64_t adjustmentId = firstRow(m_adjustment, {kitId}, 3);
    m_resultWrite.run({resultId, adjustmentId});
    m_sampleWrite.run({sampleId});
    if (sqlite3_changes(m_db) != 1) ++misses;  // every sample here has the one result: it must finish
    m_commit.run({});
  }
  int misses = 0;

 private:
  // The creation times the schema's defaults ask for (the function every program on these files has).
  static void now(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_double(context, platform::Clock::now()); }
  static void utcNow(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int64(context, platform::Clock::utcSeconds()); }
  static sqlite3* openPlain(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, platform::db::Connection::kDefaultBusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, &now, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "vl_utc_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, &utcNow, nullptr, nullptr, nullptr);
    return db;
  }
  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db, text, -1, &statement, nullptr);
    return statement;
  }
  // Runs a query with the values bound and reads the first `columns` columns of its first row, as a
  // program using them would; answers the first column as a number (0 when there is no row).
  int64_t firstRow(sqlite3_stmt* query, std::initializer_list<int64_t> values, int columns) {
    int index = 1;
    for (int64_t value : values) sqlite3_bind_int64(query, index++, value);
    int64_t first = 0;
    if (sqlite3_step(query) == SQLITE_ROW) {
      first = sqlite3_column_int64(query, 0);
      for (int column = 1; column < columns; ++column) m_read += sqlite3_column_double(query, column);
    } else {
      ++misses;
    }
    sqlite3_reset(query);
    return first;
  }

  sqlite3* m_db;
  benchsupport::PlainStatements m_newSample;
  benchsupport::PlainStatements m_newResult;
  benchsupport::PlainStatements m_begin;
  sqlite3_stmt* m_sample;
  sqlite3_stmt* m_kit;
  sqlite3_stmt* m_result;
  sqlite3_stmt* m_adjustment;
  benchsupport::PlainStatements m_resultWrite;
  benchsupport::PlainStatements m_sampleWrite;
  benchsupport::PlainStatements m_commit;
  int16_t m_sequence = 0;
  int16_t m_cup = 0;
  double m_read = 0;  // what was read goes somewhere, so that no read is left out
};

}  // namespace resultroad
