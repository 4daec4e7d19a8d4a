#pragma once
// The purge of a backup run: results, raw data and stale unfinished adjustments older than the
// retention settings, then the rows those deletions leave without their parent; then the old rows of the
// event log. Cut-off dates are bound as day counts (midnight of the clock's day less the days kept),
// never written as text. Every deletion goes in short transactions (BatchedDeletion), so that a host
// writing its analyser's results meanwhile is never kept waiting long: a purge stopped or failed part-way
// keeps what it deleted, and the next run goes on from there.
//
// An unfinished adjustment (calibration status 1 to 9) is purged only when it was created more than
// kRunningAdjustmentHours before the clock: one that is still being measured while the backup runs stays.
//
// The stamps follow the clock that made them, the keys the order the rows were made in (they only grow).
// So the stamps choose what the retention would take, and the backup runs' record of the keys
// (PurgeHistory) holds back what no clock may take: a row goes only when the runs, by the time that
// certainly passed since the run before which it was made, say it is older than the retention too. When
// the clock's story is in doubt (it stepped far ahead or back between runs, or rows are stamped before a
// run made before them) the rows it cannot place are held back, for as long as it is in doubt, and
// held() says so and why. A person who has checked the clock lets a held purge go on (letHeldGo()): the
// stamps then also decide of the rows the runs cannot place on either side of the cut-off, and of the
// rows made before the first run recorded; never of a row made after a run that the steps taken as time
// passed place within the retention. What such a run takes beyond the record is said before it goes
// (letGoTaking()). With no run recorded (the first, or a main database restored to before every run
// recorded) nothing made before this run goes unless it was let go; a record of runs made after the
// database's state (a restore) is not taken for them.
//
// Another program that holds the main database's write lock past the connection's wait (a host on a
// slow disk) stops the purge where it is: lockHeld() says so, and the next run goes on from there.
#include "programs/backup/batcheddeletion.h"
#include "programs/backup/purgehistory.h"
#include "platform/core/timesync.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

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
  int rows = 0;  // stamped older than the retention, not placed so by the backup runs
  // The latest step of the clock in doubt between two runs (or the last run and now) that held rows.
  std::optional<PurgeHistory::Step> clockStep;
  bool noPreviousRun = false;  // a table had no run recorded of its database
  QStringList noPreviousRunTables;
  int noPreviousRunRows = 0;   // of `rows`, those of such tables
  int noPreviousRunTaken = 0;  // rows of such tables a person let go
  bool restoredSince = false;  // runs recorded after its database's state were not taken
  // A step ahead of more than a day since the last run that no run has confirmed yet, that held rows.
  std::optional<PurgeHistory::Step> unconfirmedStep;
  // Of `rows` (less those of tables with no run recorded), those a person who let the purge go on would
  // take; and the rows a let-go run took beyond what the record placed past the retention.
  int letGoWouldTake = 0;
  int letGoTaken = 0;
};

class DatabaseCleanup {
 public:
  static constexpr int kRunningAdjustmentHours = 24;
  // A clock more days than this past the newest moment stored is said to be far ahead.
  static constexpr int kClockFarAheadDays = 7;

  // Called before each batch of deletions, and before the event log's purge: it raises to stop the
  // purge there (the batches deleted so far stay deleted).
  using StepCheck = std::function<void()>;
  DatabaseCleanup(platform::db::Connection& mainDatabase, QString errorsDatabasePath, RetentionDays days,
                  StepCheck beforeStep = {});

  // The clock as the clean-up read it; the newest moment the main database holds (0 when it holds none).
  double clock() const { return m_clock; }
  double newestStored() const { return m_newestStored; }
  // Behind by more than a time sync and summer time's repeated hour step a right clock back between two
  // local stamps: a run in the hour after summer time ends is no clock to check.
  bool clockBehind() const {
    return m_newestStored > 0 && platform::TimeSync::clearlyLaterLocal(m_newestStored - m_clock);
  }
  bool clockFarAhead() const { return m_newestStored > 0 && m_clock - m_newestStored > kClockFarAheadDays; }

  // Midnight at the start of the clock's day less `days` days.
  double cutOff(int16_t days) const;

  // A person checked the clock: what the purge would hold back by the clock's story and the runs cannot
  // place within the retention goes too.
  void letHeldGo() { m_letGo = true; }
  // Told, before a purge of a let-go run deletes, the rows it takes beyond what the record places past
  // the retention, of `table`: made before the run at `madeBefore` (none: before this run).
  using LetGoTaking = std::function<void(const QString& table, int rows, std::optional<double> madeBefore)>;
  void setLetGoTaking(LetGoTaking taking) { m_letGoTaking = std::move(taking); }
  // Told after each batch of a table's purge: the rows it deleted so far of the rows it chose.
  using PurgeProgress = std::function<void(const QString& table, int done, int total)>;
  void setProgress(PurgeProgress progress) { m_progress = std::move(progress); }
  // Told when a table's purge (of a kind of its rows, or of its rows left without their parent) is
  // done and took rows: the rows it took, so that each is said as it ends, not all at the end.
  using TableDone = std::function<void(const QString& table, int purged)>;
  void setTableDone(TableDone done) { m_tableDone = std::move(done); }
  // Why another program's hold of the write lock stopped the purge (empty when it did not).
  const QString& lockHeld() const { return m_lockHeld; }
  const QString& lockHeldFile() const { return m_lockHeldFile; }
  // The rows deleted so far, of every table.
  int64_t rowsPurged() const { return m_rowsPurged; }
  // The longest any transaction of the purge held a database's write lock (ms).
  qint64 longestLockHeldMs() const { return std::max(m_deletion.longestHeldMs(), m_eventsLockHeldMs); }
  bool heldLetGo() const { return m_letGo; }

  void CleanUpVarenluxDB();
  void CleanUpErrorLogDB();
  // The rows removed so far.
  const PurgedRows& purged() const { return m_purged; }
  const HeldRows& held() const { return m_held; }
  // Records this run (the keys it started from) for the next ones; after the purges. Raises a path/file
  // access error naming the file when it cannot be written (as the constructor does when it cannot be read).
  void recordRun();
  QString recordPath() const { return m_history.path(); }

  // One table's purge: its rows of a kind, chosen by their stamps.
  struct Purge {
    const char* table;
    const char* key;
    const char* kind;     // the rows of the table it is about
    const char* stamp;
    const char* olderOp;  // "<=" or "<" against the cut-off
    // The engine gives the next row the highest key there plus one (no AUTOINCREMENT): the row of the
    // highest key stays, so that no key is given again after a purge that took every row.
    bool keepsHighest = false;
  };

 private:
  // The rows of the purge stamped before the cut-off that the runs place before it too, deleted and
  // added to `purged` batch by batch (the held ones counted).
  void purgeOlder(platform::db::Connection& database, BatchedDeletion& deletion, const Purge& purge, double cutOff,
                  int& purged);
  int deleteOrphans(const char* table, const char* key, const char* condition);
  // Runs a step of the purge; another program's hold of the write lock past the wait ends the purge
  // there (lockHeld()), any other failure is raised.
  void whileLockHad(const std::function<void()>& step);
  // A table's highest key given (0 for none), the stamp of its row, and how many of the recorded runs
  // are of this database's state.
  void markTable(platform::db::Connection& database, const Purge& purge);

  platform::db::Connection& m_main;
  QString m_errorsPath;
  RetentionDays m_days;
  StepCheck m_beforeStep;
  PurgedRows m_purged;
  HeldRows m_held;
  double m_clock = 0;
  double m_newestStored = 0;
  bool m_letGo = false;
  LetGoTaking m_letGoTaking;
  PurgeProgress m_progress;
  TableDone m_tableDone;
  QString m_lockHeld;
  QString m_lockHeldFile;
  int64_t m_rowsPurged = 0;
  qint64 m_eventsLockHeldMs = 0;
  PurgeHistory m_history;
  // The main database's deletions, one after the other (each lets the lock rest after it).
  BatchedDeletion m_deletion;
  // Each table's mark when the run began, and the runs recorded of its database.
  std::map<QString, PurgeHistory::Mark> m_marks;
  std::map<QString, int> m_validRuns;
};

}  // namespace safekeep
