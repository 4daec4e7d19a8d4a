#pragma once
// The low and high limits of a control level (data member 32), for reading a reviewed control result
// against them. Nothing is written back.
#include "collaborators/review/reviewcollab.h"

#include <cstdint>

namespace collaborators {

class CtlRefRngRRCollab : public ReviewCollab {
 public:
  CtlRefRngRRCollab();

  double RefRngLowValue() const { return m_RefRngLowValue; }
  void setRefRngLowValue(double value) { m_RefRngLowValue = value; }
  double RefRngHighValue() const { return m_RefRngHighValue; }
  void setRefRngHighValue(double value) { m_RefRngHighValue = value; }

  // That level, or every level for -1.
  bool FetchByLevelsID(int32_t lLevelsID = -1);
  void SetupCtlRefRngRRC();

 private:
  double m_RefRngLowValue = 0.0;
  double m_RefRngHighValue = 0.0;
};

}  // namespace collaborators
