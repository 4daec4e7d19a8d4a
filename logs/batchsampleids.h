#pragma once
// The sample id of the current row of "BatchNonAdjResults".
#include "logs/logboundrecord.h"

#include <cstdint>

namespace bulkfeeder {

class BatchSampleIDs : public logs::LogBoundRecord {
 public:
  BatchSampleIDs() : LogBoundRecord(QStringLiteral("BatchNonAdjResults"), QStringLiteral("BatchSampleIDs"), Kind::BoundOnce) {}

  int32_t SamplesID() const { return m_SamplesID; }
  void setSamplesID(int32_t value) { m_SamplesID = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_SamplesID = 0;
};

}  // namespace bulkfeeder
