#pragma once
// The end signals (SIGTERM, SIGINT, SIGHUP) of `vl-backup --run` while its purge goes on: caught, they stop
// the purge before its next batch (each batch is a transaction of about 50 ms), so that the run says how
// far the purge went and ends as a finished run does; a second one ends the program at once. Outside the
// purge (a copy, a compaction) the signals end the program at once, the compaction's unfinished image
// removed (platform::db::UnfinishedFile). A signal ignored when the program started stays ignored.
#include <QString>

namespace safekeep {

class PurgeEndSignals {
 public:
  // From the purge's start: a signal stops it at its next step.
  static void catchDuringPurge();
  // After the purge: a signal ends the program at once.
  static void endAtOnce();
  // The signal caught (0 for none).
  static int caught();
  // "SIGTERM", "SIGINT", "SIGHUP".
  static QString name(int signal);
};

}  // namespace safekeep
