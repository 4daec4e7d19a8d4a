/*
 * Binds the averaged slope and its data-point count to the columns AvgOfAdjHist_Slope and
 * CountOfAdjHist_TimeCreated.
 */
#include "results/assayslopedata.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void AssaySlopeData::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_AssaySlope, QStringLiteral("AssaySlope"), QStringLiteral("AvgOfAdjHist_Slope"));
  binding.Add(&m_NumAssayDataPoints, QStringLiteral("NumAssayDataPoints"), QStringLiteral("CountOfAdjHist_TimeCreated"));
}

}  // namespace reckoner
