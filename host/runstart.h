#pragma once
// Where the main database stood when a run started, read through its keys and the status indexes so
// that it costs the same however many results years of work have stored: the last result and sample
// made, and the results and samples not finished yet. At the run's end it counts what the run
// finished: the results and samples made since, or open at the start, that are finished now. A row
// finished before the start is never counted, whatever the run did to it. Of those, the samples an
// earlier run had loaded and left in process (a stop) and their results are counted apart as well: this
// run closed them, they are not its own.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace host {

class RunStart {
 public:
  // The start of a run on the main database; read() is false when it could not be read (why() says so).
  static RunStart of(const QString& mainDatabasePath);

  struct Finished {
    int results = 0;
    int samples = 0;
    // Of those, the ones an earlier run left in process (a sample loaded, not finished) and their results.
    int earlierResults = 0;
    int earlierSamples = 0;
    bool read = false;  // false when the database could not be read; `why` says so
    QString why;
  };
  // What was finished in the main database since this start.
  Finished finishedSince(const QString& mainDatabasePath) const;

  bool read() const { return m_read; }
  // The samples open at the start that an earlier run had loaded (left in process by a stop).
  const std::vector<int64_t>& earlierSamples() const { return m_earlierSamples; }
  // The texts it runs (their plans are checked by the tests).
  static QStringList queries();
  const QString& why() const { return m_why; }

 private:
  int64_t m_lastResult = 0;
  int64_t m_lastSample = 0;
  std::vector<int64_t> m_openResults;
  std::vector<int64_t> m_openSamples;
  std::vector<int64_t> m_earlierResults;  // open results of the samples in m_earlierSamples
  std::vector<int64_t> m_earlierSamples;  // open samples an earlier run had loaded (in process)
  bool m_read = false;
  QString m_why;
};

}  // namespace host
