#pragma once
// The control worklist: the unfinished control samples (data member 5, a ControlLevelSamples row
// joined to its Samples row) with their control lot and level, and the look-ups a control entry needs.
#include "collaborators/worklist/worklistcollab.h"

namespace collaborators {

class CtlWLCollab : public WorklistCollab {
 public:
  CtlWLCollab();
  ~CtlWLCollab() override;

  int32_t ControlsID() const { return m_ControlsID; }
  void setControlsID(int32_t value);
  int16_t ManDilFact() const { return m_ManDilFact; }
  void setManDilFact(int16_t value);
  uint8_t ControlLevel() const { return m_ControlLevel; }
  void setControlLevel(uint8_t value);

  strongbox::LookupDictionary ControlNames();
  strongbox::LookupDictionary ControlLotNums(const QString& sControlName);
  strongbox::LookupDictionary TestCodes(int32_t lControlID, uint8_t byControlLevel);
  strongbox::LookupDictionary ControlLevels(int32_t lControlID);
  // The pending samples (status 0), narrowed to one cup when it is not 0.
  bool FetchBySearch(int16_t nSampleCupNumber = 0);
  void SetupCWLC();

 private:
  int32_t m_ControlsID = 0;
  int16_t m_ManDilFact = 0;
  uint8_t m_ControlLevel = 0;
};

}  // namespace collaborators
