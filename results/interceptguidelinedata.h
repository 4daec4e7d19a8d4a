#pragma once
// A kit's first two curve parameters beside its adjustments; made per use.
// Bound by column name to the data member under the key "Intercept_Guideline_Data".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class InterceptGuidelineData : public BoundRecord {
 public:
  InterceptGuidelineData() : BoundRecord(QStringLiteral("Intercept_Guideline_Data")) {}

  int32_t KitsID() const { return m_KitsID; }
  void setKitsID(int32_t value) { m_KitsID = value; }
  double KitsP1() const { return m_KitsP1; }
  void setKitsP1(double value) { m_KitsP1 = value; }
  double KitsP2() const { return m_KitsP2; }
  void setKitsP2(double value) { m_KitsP2 = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_KitsID = 0;
  double m_KitsP1 = 0.0;
  double m_KitsP2 = 0.0;
};

}  // namespace reckoner
