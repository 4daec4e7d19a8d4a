#pragma once
// What the main job's summary counts in the main database, read in one snapshot: the results stored and
// finished, the samples, the demonstration runs whose samples the data holds, the reports owed, and of
// this run's results (those after a given key) the finished and the sent ones, the results waiting for
// the LIS, those automatic sending owes a judgement, and the last result's key (where the next run's
// results begin); the samples left in process (loaded, not all their results measured) and this run's
// results never measured, with the first of those samples named.
#include <QString>
#include <QStringList>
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
  // The statement that names the samples in process (loaded, not finished), oldest first, at most `?` of them.
  static QString samplesInProcessNamed();

  // What the summary reads, in one snapshot: each count, and the first samples in process by name.
  struct Snapshot {
    std::vector<std::pair<QString, qlonglong>> counts;  // in the order of counts()
    QStringList inProcess;  // "sample ACCESSION (record N)", oldest first
  };

  // Each count in the order of counts() and at most `namedAtMost` samples in process by name, in one read
  // transaction; raises the engine's error (a full disk named as one) when the database cannot be read.
  static Snapshot read(platform::db::Connection& database, qlonglong afterResult, int namedAtMost);
};

}  // namespace maindb
