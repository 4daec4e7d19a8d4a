#pragma once
// The number of the next demonstration run, from everything the data folder holds: the samples of its
// main database, the run logs of runs/ (those kept as "earlier" too) and the LIS line's log (the
// accession numbers sent). A folder whose databases were put back from older copies, or whose run
// logs were cleared, goes on after the highest number any of them has seen: a number the LIS has
// received is never played again.
#include "host/datafolder.h"

#include <QString>
#include <cstdint>

namespace host {

class RunNumbers {
 public:
  // The error raised when a log that may hold run numbers cannot be read.
  static constexpr int32_t LogUnreadable = 75;  // the runtime's "Path/File access error"

  // The highest run each place has seen (0: none).
  struct Seen {
    int database = 0;
    int runLogs = 0;
    int lisLog = 0;
    int highest() const;
    // The places, in words, for the line that gives the number.
    QString text() const;
  };

  // The LIS log is the one the settings store in use names (PATHS/PATH_TO_LISLOG) and the folder's own
  // LIS.log. Raises LogUnreadable naming the file when one of them is there and cannot be read.
  static Seen seen(const DataFolder& folder);
  static int next(const DataFolder& folder) { return seen(folder).highest() + 1; }

  // The highest run named in a run log's file name (run-N-....log) in the folder `runs`.
  static int highestInRunLogs(const QString& runs);
  // The highest run whose accession numbers the file holds; 0 when it is not there.
  static int highestInFile(const QString& path);
};

}  // namespace host
