#pragma once
// The adjustment history id of the current row of "BatchAdjResults".
#include "logs/logboundrecord.h"

#include <cstdint>

namespace bulkfeeder {

class BatchAdjustmentIDs : public logs::LogBoundRecord {
 public:
  BatchAdjustmentIDs()
      : LogBoundRecord(QStringLiteral("BatchAdjResults"), QStringLiteral("BatchAdjustmentIDs"), Kind::BoundOnce) {}

  int32_t AdjHistID() const { return m_AdjHistID; }
  void setAdjHistID(int32_t value) { m_AdjHistID = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_AdjHistID = 0;
};

}  // namespace bulkfeeder
