#pragma once
// The adjustor worklist: the unfinished adjustor samples (data member 6, an AdjustorSamples row joined
// to its Samples row) with their adjustor, and the look-ups that entering an adjustor sample needs.
#include "collaborators/worklist/worklistcollab.h"

namespace collaborators {

class AdjWLCollab : public WorklistCollab {
 public:
  AdjWLCollab();
  ~AdjWLCollab() override;

  int32_t AdjustorsID() const { return m_AdjustorsID; }
  void setAdjustorsID(int32_t value);

  // Every test that has an active kit.
  strongbox::LookupDictionary TestCodes();
  strongbox::LookupDictionary KitLotNums(int32_t lTestID);
  strongbox::LookupDictionary AdjustorLotNums(int32_t lKitID);
  strongbox::LookupDictionary AdjustorLevels(int32_t lKitID);
  // The pending samples (status 0), narrowed to one cup when it is not 0.
  bool FetchBySearch(int16_t nSampleCupNumber = 0);
  void SetupAWLC();

 private:
  int32_t m_AdjustorsID = 0;
};

}  // namespace collaborators
