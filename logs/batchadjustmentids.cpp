/*
 * Binds the AdjHistID field to the AdjHist_ID column of the batch adjustment results row.
 */
#include "logs/batchadjustmentids.h"

#include "platform/db/bindingcollection.h"

namespace bulkfeeder {

void BatchAdjustmentIDs::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_AdjHistID, QStringLiteral("AdjHistID"), QStringLiteral("AdjHist_ID"));
}

}  // namespace bulkfeeder
