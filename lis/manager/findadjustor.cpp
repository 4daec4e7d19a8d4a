/*
 * Builds the FindAdjustor record over "TestsKitsAdjustors", binding only AdjustorsID, from Adj_ID.
 */
#include "lis/manager/findadjustor.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

FindAdjustor::FindAdjustor() : LISRecord(QStringLiteral("TestsKitsAdjustors"), QStringLiteral("FindAdjustor")) {}

void FindAdjustor::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_AdjustorsID, QStringLiteral("AdjustorsID"), QStringLiteral("Adj_ID"));
}

}  // namespace hostlink
