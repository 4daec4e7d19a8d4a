#pragma once
// The reference ranges of the tests, one row each; every value is written back. ID is the test the
// range belongs to (its Tests_ID), so setting it gives the range to another test. Range 1 is the
// normal range the result formatter reads. The operator codes are stored as given.
#include "configuration/boundconfig.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

class TestRanges : public BoundConfig {
 public:
  TestRanges();

  int32_t ID() const { return m_ID; }
  void setID(int32_t value) { setMarked(m_ID, value, "ID"); }
  int32_t RangeNumber() const { return m_RangeNumber; }
  void setRangeNumber(int32_t value) { setMarked(m_RangeNumber, value, "RangeNumber"); }
  QString RangeDesc() const { return m_RangeDesc; }
  void setRangeDesc(const QString& value) { setMarked(m_RangeDesc, value, "RangeDesc"); }
  double LowLimit() const { return m_LowLimit; }
  void setLowLimit(double value) { setMarked(m_LowLimit, value, "LowLimit"); }
  double HighLimit() const { return m_HighLimit; }
  void setHighLimit(double value) { setMarked(m_HighLimit, value, "HighLimit"); }
  int32_t HighLimitOper() const { return m_HighLimitOper; }
  void setHighLimitOper(int32_t value) { setMarked(m_HighLimitOper, value, "HighLimitOper"); }
  int32_t LowLimitOper() const { return m_LowLimitOper; }
  void setLowLimitOper(int32_t value) { setMarked(m_LowLimitOper, value, "LowLimitOper"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_ID = 0;
  int32_t m_RangeNumber = 0;
  QString m_RangeDesc;
  double m_LowLimit = 0.0;
  double m_HighLimit = 0.0;
  int32_t m_HighLimitOper = 0;
  int32_t m_LowLimitOper = 0;
};

}  // namespace setupdesk
