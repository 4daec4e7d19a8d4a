#pragma once
// The purge of a backup run: results, raw data and stale unfinished adjustments older than the
// retention settings, then the rows those deletions leave without their parent, all in one
// transaction of the main database; then the old rows of the event log. Cut-off dates are bound as
// day counts (midnight of today, by the system clock, less the days kept), never written as text.
//
// An unfinished adjustment (calibration status 1 to 9) is purged only when it was created more than
// kRunningAdjustmentHours ago: one that is still being measured while the backup runs stays.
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

  // Called before each deletion, and before the event log's purge: it raises to stop the purge there (the
  // main database's deletions made so far are rolled back, so its rows go all or none).
  using StepCheck = std::function<void()>;
  DatabaseCleanup(platform::db::Connection& mainDatabase, QString errorsDatabasePath, RetentionDays days,
                  StepCheck beforeStep = {});

  // Midnight at the start of today less `days` days.
  static double cutOff(int16_t days);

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
};

}  // namespace safekeep
