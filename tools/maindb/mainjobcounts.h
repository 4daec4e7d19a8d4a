#pragma once
// What the main job's summary counts in the main database, read in one snapshot: the results stored and
// finished, the samples, the demonstration runs whose samples the data holds, the reports owed, and of
// this run's results (those after a given key) the finished and the sent ones, the results waiting for
// the LIS, those automatic sending owes a judgement, and the last result's key (where the next run's
// results begin).
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace platform::db {
class Connection;
}

namespace maindb {

class MainJobCounts {
 public:
  struct Count {
    const char* key;       // the name it is printed under: KEY=value
    QString sql;           // one value; a `?` stands for the key after which this run's results are
    bool ofThisRun = false;  // takes that key
  };
  static const std::vector<Count>& counts();
  // The condition on Results of this run's finished results (a `?` for the key after which they begin):
  // measured, not closed as interrupted (never measured: the analyser began a new run).
  static QString thisRunsFinished();

  // Each count in the order of counts(), in one read transaction; raises the engine's error (a full disk
  // named as one) when the database cannot be read.
  static std::vector<std::pair<QString, qlonglong>> read(platform::db::Connection& database, qlonglong afterResult);
};

}  // namespace maindb
