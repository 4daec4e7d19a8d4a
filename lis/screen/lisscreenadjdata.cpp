/*
 * Binds the adjustment record's calibration status and date to the AdjHist_ columns under the
 * names CalibStatus and CalibDate.
 */
#include "lis/screen/lisscreenadjdata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

void LISScreenAdjData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_CalibStatus, QStringLiteral("CalibStatus"), QStringLiteral("AdjHist_CalibrationStatus"));
  b.Add(&m_CalibDate, QStringLiteral("CalibDate"), QStringLiteral("AdjHist_CalibrationDate"));
}

}  // namespace hostpanel
