/*
 * Binds both members by column name, so a fetch through InstrumentSlopeData fills the average
 * first slope and the number of those slopes.
 */
#include "results/instrumentslopedata.h"

#include "platform/db/bindingcollection.h"

namespace reckoner {

void InstrumentSlopeData::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_InstrumentSlope, QStringLiteral("InstrumentSlope"), QStringLiteral("Avg of FirstOfAdjHist_Slope"));
  binding.Add(&m_NumInstrumentDataPoints, QStringLiteral("NumInstrumentDataPoints"), QStringLiteral("Count of qryAllFirstSlopes"));
}

}  // namespace reckoner
