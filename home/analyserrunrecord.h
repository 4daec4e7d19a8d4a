#pragma once
// The analyser's runs as the host tells them apart, and the sample cups each loaded (AnalyserRuns,
// RunCups), kept in the main database so that they hold across a host restart. A run begins with its
// first sample cup; a cup numbered 1 after later samples of the run begins the next one (the rule of
// StoppedRun::beginsNewRun); a new run proved while samples of the run were in process (the analyser
// switched off and on) begins a run that follows the one it interrupted. Only such a run changes what a
// cup is: a cup number the interrupted run loaded, which this run has not loaded yet and for which no
// sample waits on the worklist, is that run's sample played again, not a new patient. A later run that
// follows no interrupted one takes its cups as the lab's next tray.
#include <QString>
#include <cstdint>
#include <optional>

namespace platform::db {
class Connection;
}

namespace frontdesk {

class AnalyserRunRecord {
 public:
  // The sample of an interrupted run that a cup played again stands for.
  struct PlayedAgain {
    int32_t sampleId = 0;
    int32_t kind = 0;  // globals::enumSampleType
    QString accession;
    QString name;  // a patient's name; empty for other kinds or none entered
    int measured = 0;      // its results measured before
    int interrupted = 0;   // its results closed as interrupted (never measured)
    // "sample 12 (PAT-1-3, patient Moreau, Demo)"
    QString described() const;
  };

  // Begins the run that follows the current one, which a new run interrupted (none current: nothing to
  // follow). Raises the database's failure; in the caller's transaction.
  static void beginAfterInterrupted(platform::db::Connection& db, int64_t nowUtc);
  // The run that loads a sample cup the analyser numbers `sequence`: the current one, or a new one when
  // there is none or the number begins one. Raises the database's failure.
  static int64_t runLoading(platform::db::Connection& db, int sequence, int64_t nowUtc);
  // The sample whose cup `cup` is played again by `run`: only where `run` follows an interrupted run that
  // loaded that cup, `run` has not loaded it yet, and the sample is finished (measured, or closed as
  // interrupted); a sample that waits again for its cup is found on the worklist instead. Raises the
  // database's failure.
  static std::optional<PlayedAgain> playedAgain(platform::db::Connection& db, int64_t run, int cup);
  // Notes that `run` loaded cup `cup` numbered `sequence` for `sampleId`; `held`: played again and not
  // measured. Raises the database's failure.
  static void cupLoaded(platform::db::Connection& db, int64_t run, int32_t sampleId, int cup, int sequence, bool held);
  // The cup the current run holds that a reading of cup `cup` numbered `sequence` comes from, with the
  // sample it was played again for. Raises the database's failure.
  static std::optional<PlayedAgain> heldCup(platform::db::Connection& db, int cup, int sequence);
  // Whether sample `sampleId`, which an earlier run loaded (it waits again measured in part), holds a
  // measured result of test `testId`: its tube of that test played again is not measured twice. Raises
  // the database's failure.
  static bool measuredBefore(platform::db::Connection& db, int32_t sampleId, int testId);
  // The sample in process whose cup `cup` numbered `sequence` a reading of test `testId` comes from,
  // where that test was measured before (measuredBefore) and none of its results waits for a reading.
  // Raises the database's failure.
  static std::optional<PlayedAgain> readingMeasuredBefore(platform::db::Connection& db, int cup, int sequence, int testId);

 private:
  static std::optional<int64_t> currentRun(platform::db::Connection& db);
  static int64_t begin(platform::db::Connection& db, int64_t interrupted, int64_t nowUtc);
  static std::optional<PlayedAgain> sample(platform::db::Connection& db, int32_t sampleId);
};

}  // namespace frontdesk
