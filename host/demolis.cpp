/*
 * Gives a data folder the demonstration's LIS configuration unless the lab already has one on
 * record, and sets the LIS log beside the main database when the settings store names none.
 * configure writes through both the settings store and the main database; logPath reads back the
 * same setting.
 */
#include "host/demolis.h"

#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFileInfo>

namespace host {

using platform::SettingsStore;

QStringList DemoLis::configure(const QString& mainDatabasePath) {
  QStringList done;
  // Set only when missing: for a main database at /x/Main.db the log becomes /x/LIS.log, and an
  // existing value is never overwritten.
  if (!SettingsStore::value("Paths", "PATH_TO_LISLOG"))
    SettingsStore::setValue("Paths", "PATH_TO_LISLOG", QFileInfo(mainDatabasePath).dir().filePath("LIS.log"));
  const auto db = platform::db::Connection::open(mainDatabasePath);
  // A lab's choice, on or off, is on the record of its choices; a LIS already on is kept too.
  if (db->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM LISChoices)")).toInt() != 0 ||
      db->scalar(QStringLiteral("SELECT IC_LISMode FROM VarenluxConfiguration")).toInt() != 0) {
    done << QStringLiteral("LIS configuration of the lab kept");
    return done;
  }
  // The UPDATE has no WHERE, so it sets every row of VarenluxConfiguration to the demonstration's
  // values.
  db->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISMode = 1, IC_LISActive = -1, IC_LISDiagnostics = -1, "
                             "IC_LISConnStr = 'N81', IC_LISBaudRate = 9600, "
                             "IC_LISAutoSendPat = -1, IC_LISAutoSendCtl = -1, IC_LISAutoSendAdj = -1, "
                             "IC_LISAutoSendVer = -1"));
  done << QStringLiteral("LIS turned on for the demonstration (IC_LISMode 1, IC_LISActive, automatic sending of "
                         "every sample type)");
  return done;
}

QString DemoLis::logPath() { return SettingsStore::value("Paths", "PATH_TO_LISLOG", QString()); }

}  // namespace host
