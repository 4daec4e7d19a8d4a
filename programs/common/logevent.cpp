/*
 * Builds one error-log row from the arguments plus the current account name and clock time, and
 * writes it through an archive object set up anew on each call.
 */
#include "programs/common/logevent.h"

#include "database/emsupportarchive.h"
#include "platform/core/accountname.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"

namespace common {

void LogEvent(int32_t lNumber, int16_t nSeverity, const QString& sSource, const QString& sAdditionalString) {
  strongbox::EMSupportArchive log;
  // A missing setting gives an empty path here instead of stopping.
  log.Setup(platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB")).value_or(QString()),
            QString(), QStringLiteral("English"));
  strongbox::typeErrorLogData row;
  row.lNumber = lNumber;
  row.nSeverity = nSeverity;
  row.sSource = sSource;
  row.sAdditionalString = sAdditionalString;
  row.sUserID = platform::AccountName::current();
  row.dtDate = platform::Clock::now();
  log.LogError(row);
}

}  // namespace common
