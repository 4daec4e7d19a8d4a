/*
 * Binds an order's five columns and builds its display name.
 */
#include "lis/screen/lisscreenordereddata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

// Emptiness is tested before trimming. LastName "  " with FirstName "Ann" gives ", Ann", while an
// empty LastName gives "Ann".
QString LISScreenOrderedData::Name() const {
  if (!m_LastName.isEmpty() && !m_FirstName.isEmpty())
    return m_LastName.trimmed() + QStringLiteral(", ") + m_FirstName.trimmed();
  return m_LastName.trimmed() + m_FirstName.trimmed();
}

void LISScreenOrderedData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_LastName, QStringLiteral("LastName"), QStringLiteral("LISTst_LastName"));
  b.Add(&m_FirstName, QStringLiteral("FirstName"), QStringLiteral("LISTst_FirstName"));
  b.Add(&m_AccessionNumber, QStringLiteral("AccessionNumber"), QStringLiteral("LISTst_AccessionNum"));
  b.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("LISTst_TestName"));
  // ResultsID is the only one of these columns whose setter marks it, so it is the only one
  // written back.
  b.Add(&m_ResultsID, QStringLiteral("ResultsID"), QStringLiteral("LISTst_ResultsID"));
}

}  // namespace hostpanel
