/*
 * Binds the four fields of one QC run row by address, with their names, so that the getters follow
 * the bound data member's current row.
 */
#include "logs/qclogdata.h"

#include "platform/db/bindingcollection.h"

namespace tallybook {

void QCLogData::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_RunID, QStringLiteral("RunID"), QStringLiteral("QCRun_ID"));
  binding.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("Tests_Name"));
  binding.Add(&m_RunStatus, QStringLiteral("RunStatus"), QStringLiteral("QCRun_Status"));
  binding.Add(&m_RunDate, QStringLiteral("RunDate"), QStringLiteral("QCRun_TimeCompleted"));
}

}  // namespace tallybook
