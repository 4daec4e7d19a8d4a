#pragma once
// The batch print program's access to the main database: the finished samples of one type
// (BATCH_NONADJ_RESULTS, 106) and the finished adjustments (BATCH_ADJ_RESULTS, 107) whose ids
// BatchSampleIDs and BatchAdjustmentIDs bind to.
#include "logs/dawrapperbase.h"

#include <QVariantList>

namespace bulkfeeder {

class BatchDAWrapper : public logs::DAWrapperBase {
 public:
  BatchDAWrapper() : DAWrapperBase(QStringLiteral("BatchDAWrapper")) {}
  using DAWrapperBase::Fetch;
  // The condition's ? placeholders bound to the values, in order: dates go in as day counts, never as
  // text.
  bool Fetch(const QString& sWhere, const QVariantList& values, int32_t enDataMember);
};

}  // namespace bulkfeeder
