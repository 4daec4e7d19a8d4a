#pragma once
// The bookkeeping of kit adjustments: one adjustment row per adjustment of a kit and one adjustor sample
// row per measured adjustor, each with its status. No operation checks that a transition is allowed;
// the callers make the transitions. A row that is not found is an answer, not an error.
#include "results/maincontext.h"

#include "globals/varenluxglobals.h"

#include <cstdint>

namespace reckoner {

class AdjustmentRecords {
 public:
  explicit AdjustmentRecords(MainContext& context) : m_context(context) {}

  globals::typeAdjustorLevel RetrieveAdjustorLevel(int32_t lSampleID, int32_t lKitID);
  bool KillAdjustment(int32_t lSampleID);
  globals::typeAdjustmentStatus RetrieveAdjustmentStatus(int32_t lKitID, bool bInProgress,
                                                         int32_t lAdjustmentHistoriesID);
  int32_t CreateAdjustment(int32_t lKitID, int32_t enStatus);
  bool UpdateAdjustmentStatus(int32_t lAdjustmentHistoriesID, int32_t enStatus);
  bool UpdateAdjustorStatus(int32_t lAdjustorSamplesID, int32_t enStatus, int32_t lSampleID,
                            int32_t lAdjustmentHistoriesID);

 private:
  MainContext& m_context;
};

}  // namespace reckoner
