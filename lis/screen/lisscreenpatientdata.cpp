/*
 * Binds the patient's two name columns and joins them for display.
 */
#include "lis/screen/lisscreenpatientdata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

// The parts are trimmed before testing, so "  " with "Ann" gives "Ann", where
// LISScreenOrderedData::Name gives ", Ann".
QString LISScreenPatientData::Name() const {
  const QString last = m_LastName.trimmed();
  const QString first = m_FirstName.trimmed();
  if (last.isEmpty() || first.isEmpty()) return last + first;
  return last + QStringLiteral(", ") + first;
}

void LISScreenPatientData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_LastName, QStringLiteral("LastName"), QStringLiteral("PS_LName"));
  b.Add(&m_FirstName, QStringLiteral("FirstName"), QStringLiteral("PS_FName"));
}

}  // namespace hostpanel
