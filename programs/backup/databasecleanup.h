#pragma once
// The purge of a backup run: results, raw data and stale unfinished adjustments older than the
// retention settings, then the rows those deletions leave without their parent, all in one
// transaction of the main database; then the old rows of the event log. Cut-off dates are bound as
// day counts (midnight of the reference day less the days kept), never written as text.
//
// The reference is the earlier of the clock and the newest moment the main database holds (the newest
// sample, result, raw data row or adjustment created), both read when the clean-up is made: a clock set
// far ahead then purges nothing made since the newest row, and a clock that went back counts from
// itself. clockBehind() and clockFarAhead() say when the two differ so that the run can say so.
//
// An unfinished adjustment (calibration status 1 to 9) is purged only when it was created more than
// kRunningAdjustmentHours before the reference: one that is still being measured while the backup runs
// stays.
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::db {
class Connection;
}

namespace safekeep {

struct RetentionDays {
  int16_t patientResults = 0;
  int16_t otherResults = 0;
  int16_t rawData = 0;
  int16_t errors = 0;
};

// What a purge removed, for the people who follow the run.
struct PurgedRows {
  int patientResults = 0;
  int otherResults = 0;
  int rawData = 0;
  int staleAdjustments = 0;
  int orphanRows = 0;         // rows left without their parent (samples, their link rows, LIS tests, ratios)
  int unusedKitLots = 0;      // inactive kit lots (with their parameters) that no result uses any more
  int unusedControlLots = 0;  // inactive control lots that no control sample uses any more
  int events = 0;
};

class DatabaseCleanup {
 public:
  static constexpr int kRunningAdjustmentHours = 24;
  // A clock more days than this past the newest moment stored is said to be far ahead.
  static constexpr int kClockFarAheadDays = 7;

  // Called before each deletion, and before the event log's purge: it raises to stop the purge there (the
  // main database's deletions made so far are rolled back, so its rows go all or none).
  using StepCheck = std::function<void()>;
  DatabaseCleanup(platform::db::Connection& mainDatabase, QString errorsDatabasePath, RetentionDays days,
                  StepCheck beforeStep = {});

  // The clock as the clean-up read it; the newest moment the main database holds (0 when it holds none).
  double clock() const { return m_clock; }
  double newestStored() const { return m_newestStored; }
  // The earlier of the two (the clock when nothing is stored): what the retention counts back from.
  double reference() const;
  bool clockBehind() const { return m_newestStored > 0 && m_clock < m_newestStored; }
  bool clockFarAhead() const { return m_newestStored > 0 && m_clock - m_newestStored > kClockFarAheadDays; }

  // Midnight at the start of the reference day less `days` days.
  double cutOff(int16_t days) const;

  // Every deletion of the main database, or none of them.
  void CleanUpVarenluxDB();
  void CleanUpErrorLogDB();
  // The rows removed so far (those of a purge that was rolled back are not counted).
  const PurgedRows& purged() const { return m_purged; }

 private:
  int DeleteRecords(const QString& table, const QString& key, const QString& orphanQuery);
  // A deletion of the main database, after the step check.
  int deleteRows(const QString& statement, const QVariantList& values = {});

  platform::db::Connection& m_main;
  QString m_errorsPath;
  RetentionDays m_days;
  StepCheck m_beforeStep;
  PurgedRows m_purged;
  double m_clock = 0;
  double m_newestStored = 0;
};

}  // namespace safekeep
