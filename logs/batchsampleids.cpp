/*
 * Binds the SamplesID field to the Sam_ID column of the batch non-adjustment results row.
 */
#include "logs/batchsampleids.h"

#include "platform/db/bindingcollection.h"

namespace bulkfeeder {

void BatchSampleIDs::addBindings(platform::db::BindingCollection& binding) {
  binding.Add(&m_SamplesID, QStringLiteral("SamplesID"), QStringLiteral("Sam_ID"));
}

}  // namespace bulkfeeder
