#pragma once
// A ratio definition: the two tests and whether dilution is allowed; read only.
// Bound by column name to the data member under the key "RatioDefConfiguration".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class RatioDefConfig : public BoundRecord {
 public:
  RatioDefConfig() : BoundRecord(QStringLiteral("RatioDefConfiguration")) {}

  int32_t RatioDefID() const { return m_RatioDefID; }
  void setRatioDefID(int32_t value) { m_RatioDefID = value; }
  int32_t RatioDefTest1() const { return m_RatioDefTest1; }
  void setRatioDefTest1(int32_t value) { m_RatioDefTest1 = value; }
  int32_t RatioDefTest2() const { return m_RatioDefTest2; }
  void setRatioDefTest2(int32_t value) { m_RatioDefTest2 = value; }
  bool RatioDilAllowed() const { return m_RatioDilAllowed; }
  void setRatioDilAllowed(bool value) { m_RatioDilAllowed = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_RatioDefID = 0;
  int32_t m_RatioDefTest1 = 0;
  int32_t m_RatioDefTest2 = 0;
  bool m_RatioDilAllowed = false;
};

}  // namespace reckoner
