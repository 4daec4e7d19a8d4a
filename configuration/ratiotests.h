#pragma once
// The tests of the ratio definitions, each with its position in the ratio's formula and the test's
// name joined from Tests (a row whose test is missing is not in the member). Read only: the binding
// keeps the collection's own update mode and no setter marks a change, so nothing goes back.
#include "configuration/boundconfig.h"

#include <QString>
#include <cstdint>

namespace setupdesk {

class RatioTests : public BoundConfig {
 public:
  RatioTests();

  int32_t RatioTestID() const { return m_RatioTestID; }
  void setRatioTestID(int32_t value) { m_RatioTestID = value; }
  int32_t RatioDefID() const { return m_RatioDefID; }
  void setRatioDefID(int32_t value) { m_RatioDefID = value; }
  int16_t FormulaPosition() const { return m_FormulaPosition; }
  void setFormulaPosition(int16_t value) { m_FormulaPosition = value; }
  int32_t TestCode() const { return m_TestCode; }
  void setTestCode(int32_t value) { m_TestCode = value; }
  QString TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_RatioTestID = 0;
  int32_t m_RatioDefID = 0;
  int16_t m_FormulaPosition = 0;
  int32_t m_TestCode = 0;
  QString m_TestName;
};

}  // namespace setupdesk
