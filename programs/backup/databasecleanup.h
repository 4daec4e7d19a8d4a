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
//
// The stamps follow the clock that made them, the keys the order the rows were made in (they only grow).
// So the dates choose what the retention would take, and the keys hold back what no clock may take:
// - a row made since the folder's previous backup run (a key above the one that run recorded) stays;
//   with no run recorded (the first, or a main database restored since) this run purges nothing and
//   records where the next one starts;
// - a row made after a row the retention keeps stays (it was stamped by a clock that was behind);
// - a purge far larger than usual (more than kFarLarger times the rows made since the previous run, or a
//   day's share of the rows the table holds when that is more) is held back, as a clock set ahead asks;
//   held on kHeldRunsBeforePurge runs in a row, the purge goes ahead (a long pause of the lab, or a
//   shorter retention, asks it again on every run).
// What was held back is in held(); recordRun() records the keys this run started from, after its purge,
// in the file beside the main database named by its base name and ".purge" (VARENLUX1000.purge), a line
// table=key for each table and HeldRuns=n.
#include <QHash>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <map>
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

// What a purge held back, of every table.
struct HeldRows {
  int madeSince = 0;     // stamped older than the retention, made since the previous backup run
  int madeAfterKept = 0; // stamped older than the retention, made after rows it keeps
  int beyondShare = 0;   // of a purge far larger than usual
  int heldRuns = 0;      // runs in a row, this one included, that held a purge far larger than usual
  bool noPreviousRun = false;
};

class DatabaseCleanup {
 public:
  static constexpr int kRunningAdjustmentHours = 24;
  // A clock more days than this past the newest moment stored is said to be far ahead.
  static constexpr int kClockFarAheadDays = 7;
  // A purge of more than this many times the usual share is far larger than usual.
  static constexpr int kFarLarger = 7;
  static constexpr int kHeldRunsBeforePurge = 7;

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
  const HeldRows& held() const { return m_held; }
  // Records the keys this run started from, for the next run; after the purges. Raises a path/file
  // access error naming the file when it cannot be written (as the constructor does when it cannot be read).
  void recordRun() const;
  QString recordPath() const;

  // One table's purge: its rows of a kind, chosen by their stamps.
  struct Purge {
    const char* table;
    const char* key;
    const char* kind;     // the rows of the table it is about
    const char* stamp;
    const char* olderOp;  // "<=" or "<" against the cut-off
    bool usualShare;      // held back when far larger than usual
  };

 private:
  int DeleteRecords(const QString& table, const QString& key, const QString& orphanQuery);
  // A deletion of the main database, after the step check.
  int deleteRows(const QString& statement, const QVariantList& values = {});
  // The rows of the purge stamped before the cut-off that no clock's say holds back, deleted (after the
  // step check in the main database); the held ones counted.
  int purgeOlder(platform::db::Connection& database, const Purge& purge, double cutOff, int16_t days);
  // The highest key a table has given (0 for none), and the one the previous run recorded for it (0 when
  // it recorded none, or one this table never reached: a database restored since).
  static qint64 highestKey(platform::db::Connection& database, const char* table, const char* key);
  qint64 previousKey(const char* table, qint64 highest);
  void readRecord();

  platform::db::Connection& m_main;
  QString m_errorsPath;
  RetentionDays m_days;
  StepCheck m_beforeStep;
  PurgedRows m_purged;
  HeldRows m_held;
  double m_clock = 0;
  double m_newestStored = 0;
  int m_previousHeldRuns = 0;
  bool m_heldBeyondShare = false;
  // Each table's highest key when the run began, and the previous run's.
  std::map<QString, qint64> m_startKeys;
  std::map<QString, qint64> m_previousKeys;
  QHash<QString, QString> m_previousRecord;
};

}  // namespace safekeep
