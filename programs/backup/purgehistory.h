#pragma once
// The backup runs' record of the order of making, kept beside the main database under its base name and
// ".purge" (VARENLUX1000.purge). Each run adds a line when its purge is done: the clock's moment of the
// run, and for each table the purge goes by the highest key the table had given when the run began with
// the stamp of that key's row ("run <moment> <doubted|confirmed> Results=1234@46001.5 RawData=..."). A
// record of an earlier build (lines table=key only) reads as one run at the file's modification time.
//
// The keys only grow, so a row's key places it between two runs: made after the run whose mark is
// below it and before the next. The runs' moments then tell, whatever the rows' own stamps say, how
// long ago a row was made at the least, as long as the clock's story holds: the moment of each run after
// the one before it by no more than a day (kLongestDayStepDays) is taken as the time that passed. A
// step further ahead, up to kTrustedStepDays (a long weekend), counts its day at once and the rest only
// once a later run finds the clock went on from there (a day worked ahead and put right is no time
// passed; a real weekend purges one run later). A step further ahead (a clock set ahead, or a lab that
// did not run a backup for that long) or back by more than kSmallBackStepDays (a clock set back) is in
// doubt: it counts as no time at all. A step back is also owed: the steps after it count only what is
// left once the clock has made up what it went back, unless it undoes a step ahead not confirmed or in
// doubt (a clock that was ahead, put right); and what a step ahead of more than a day puts right of a
// clock that was behind (or whose place a step in doubt left unknown) is no time passed either: a clock
// put right after days behind steps ahead by those days, which did not pass. A person who lets a held
// purge go on confirms what that run was shown; no step becomes time that passed by it. allowance()
// answers, of a table, the rows a purge may take by this story; the stamps choose among them.
#include "platform/core/timesync.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace safekeep {

class PurgeHistory {
 public:
  // The longest step between two runs taken as the time that passed.
  static constexpr double kTrustedStepDays = 4;
  // The longest step back not in doubt: a time sync, summer time's repeated hour (the runs' moments are
  // local stamps). It is owed all the same.
  static constexpr double kSmallBackStepDays =
      static_cast<double>(platform::TimeSync::kLargestLocalStepBackSeconds) / 86400.0;
  // The longest step ahead taken at once as the time that passed: a day, and summer time's hour or a run
  // made an hour later.
  static constexpr double kLongestDayStepDays = 1 + 1.0 / 24;
  // The runs kept in the record (the oldest go first): three years of daily runs, past the longest
  // retention that can be set. A run that went only makes a purge wait longer.
  static constexpr int kRunsKept = 1100;

  // The highest key a table had given when a run began, and the stamp of that key's row (none when the
  // row was gone, or in an earlier build's record).
  struct Mark {
    qint64 key = 0;
    std::optional<double> stamp;
  };
  struct Run {
    double moment = 0;
    bool confirmed = false;  // a person let this run's held purge go on
    std::map<QString, Mark> marks;
  };
  // A step between two runs (or the last run and now): from the run's moment to the next one's, or to
  // the stamp of a row made after it that showed the clock went back.
  struct Step {
    double from = 0;
    double to = 0;
  };
  // What a purge of a table may take, besides its stamps being older than the cut-off: every row with a
  // key up to `key`; and, where the story since is whole, the rows with a key up to `stampedKey` whose
  // stamp lies after `stampedFrom` (the moment of the run before them; none before the first run,
  // where the order of the stamps themselves decides).
  struct Allowance {
    qint64 key = 0;
    qint64 stampedKey = 0;
    std::optional<double> stampedFrom;
    bool beforeFirstRun = false;
    std::optional<Step> doubt;  // the latest step in doubt that holds the purge back
    // The step ahead of more than a day from the last run that no run has confirmed yet (it counts its
    // day only): what it would take besides goes at the next run that finds the clock went on.
    std::optional<Step> unconfirmed;
    // What a person who let the held purge go on may take besides, by the stamps alone: the rows with
    // a key up to `letGoKey`, made before the run at `letGoBefore` (none: before this run). Never a row
    // the runs place after a run that the steps taken as time passed place within the retention.
    qint64 letGoKey = 0;
    std::optional<double> letGoBefore;
    // And, where no run is placed before the cut-off, the rows made before the first run stamped up to
    // `letGoFirstStamp`: older than the retention by that run's own clock and the time counted since.
    qint64 letGoFirstKey = 0;
    double letGoFirstStamp = 0;
  };

  // Reads the record; raises a path/file access error naming the file when it cannot be read.
  explicit PurgeHistory(QString path);

  const QString& path() const { return m_path; }
  const std::vector<Run>& runs() const { return m_runs; }
  // What a purge of `table` may take at the clock `clock` with the cut-off `cutOff` (its rows stamped
  // older go), by the first `validRuns` runs (the later ones are not of this database: restored since);
  // `highest` is the table's highest key now.
  Allowance allowance(const QString& table, int validRuns, double clock, double cutOff, qint64 highest) const;
  // Adds this run and writes the record whole; `letGo`: a person let this run's held purge go on;
  // `validRuns`: of a table, the runs recorded of its database's state (the later ones lose its mark).
  // Raises a path/file access error naming the file.
  void record(double clock, std::map<QString, Mark> marks, bool letGo, const std::map<QString, int>& validRuns = {});

 private:
  void read();
  // The earliest of the stamps of the newest rows that the run after `run` found made since `run`
  // (the next run's moment when none): a clock behind shows in them.
  double newestStampAfter(int run) const;

  QString m_path;
  std::vector<Run> m_runs;
};

}  // namespace safekeep
