/*
 * Binds a result's id, LIS send tag and send count to Results columns; ResultQueueManager reads
 * the id and rewrites the other two.
 */
#include "lis/screen/lisscreenresultsonlydata.h"

#include "platform/db/bindingcollection.h"

namespace hostpanel {

void LISScreenResultsOnlyData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_PrimaryKey, QStringLiteral("PrimaryKey"), QStringLiteral("Res_ID"));
  b.Add(&m_SendTag, QStringLiteral("SendTag"), QStringLiteral("Res_LISSendTag"));
  b.Add(&m_SendCount, QStringLiteral("SendCount"), QStringLiteral("Res_LISSendCount"));
}

}  // namespace hostpanel
