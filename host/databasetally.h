#pragma once
// What the main database holds of a run's outcome, read from the database itself: the end message
// counts these, not the events the host heard, so that it agrees with the database whatever a stop
// left unannounced.
#include <QString>

namespace host {

struct DatabaseTally {
  int finishedResults = 0;
  int finishedSamples = 0;
  // Finished results tagged for the LIS and not yet acknowledged by it.
  int waitingForLis = 0;
  bool read = false;  // false when the database could not be read; `why` says so

  QString why;

  static DatabaseTally of(const QString& mainDatabasePath);
};

}  // namespace host
