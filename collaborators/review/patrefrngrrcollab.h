#pragma once
// The reference ranges of a test (data member 71), in ascending range number, for reading a reviewed
// result against them. Nothing is written back.
#include "collaborators/review/reviewcollab.h"

#include <cstdint>

namespace collaborators {

class PatRefRngRRCollab : public ReviewCollab {
 public:
  PatRefRngRRCollab();

  const QString& RefRngDescription() const { return m_RefRngDescription; }
  void setRefRngDescription(const QString& value) { m_RefRngDescription = value; }
  double RefRngLowValue() const { return m_RefRngLowValue; }
  void setRefRngLowValue(double value) { m_RefRngLowValue = value; }
  double RefRngHighValue() const { return m_RefRngHighValue; }
  void setRefRngHighValue(double value) { m_RefRngHighValue = value; }
  int32_t HighLimitOper() const { return m_HighLimitOper; }
  void setHighLimitOper(int32_t value) { m_HighLimitOper = value; }
  int32_t LowLimitOper() const { return m_LowLimitOper; }
  void setLowLimitOper(int32_t value) { m_LowLimitOper = value; }

  // The ranges of that test, or of every test for 0.
  bool FetchByTestID(int32_t lTestID = 0);
  void SetupPatRefRngRRC();

 private:
  QString m_RefRngDescription;
  double m_RefRngLowValue = 0.0;
  double m_RefRngHighValue = 0.0;
  int32_t m_HighLimitOper = 0;
  int32_t m_LowLimitOper = 0;
};

}  // namespace collaborators
