#include "host/databasetally.h"

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"

namespace host {

DatabaseTally DatabaseTally::of(const QString& mainDatabasePath) {
  DatabaseTally tally;
  try {
    const auto db = platform::db::Connection::open(mainDatabasePath);
    const int finished = globals::STATUS_FINISHED;
    tally.finishedResults = db->scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= ?"), {finished}).toInt();
    tally.finishedSamples = db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = ?"), {finished}).toInt();
    tally.waitingForLis = db->scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0")).toInt();
    tally.read = true;
  } catch (const platform::Error& e) {
    tally.why = QStringLiteral("cannot read %1: %2").arg(mainDatabasePath, e.description());
  }
  return tally;
}

}  // namespace host
