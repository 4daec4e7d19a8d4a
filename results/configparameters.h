/*
 * Holds the configuration row's count limits and factors as typed fields, read through the binding
 * that Init builds. None of its setters calls markChanged, so changing a field here reports
 * nothing to the binding.
 */
#pragma once
// The configuration row: count limits and factors of the corrected count.
// Bound by column name to the data member under the key "Configuration".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class ConfigParameters : public BoundRecord {
 public:
  ConfigParameters() : BoundRecord(QStringLiteral("Configuration")) {}

  int32_t Min_CPS_Count() const { return m_Min_CPS_Count; }
  void setMin_CPS_Count(int32_t value) { m_Min_CPS_Count = value; }
  double PMT_Multiplier() const { return m_PMT_Multiplier; }
  void setPMT_Multiplier(double value) { m_PMT_Multiplier = value; }
  // Hardware_Factor and the three fields after it are 16-bit, so they hold only -32768 to 32767.
  int16_t Hardware_Factor() const { return m_Hardware_Factor; }
  void setHardware_Factor(int16_t value) { m_Hardware_Factor = value; }
  int16_t Attenuation_Factor() const { return m_Attenuation_Factor; }
  void setAttenuation_Factor(int16_t value) { m_Attenuation_Factor = value; }
  int16_t DarkCountMeanLimit() const { return m_DarkCountMeanLimit; }
  void setDarkCountMeanLimit(int16_t value) { m_DarkCountMeanLimit = value; }
  int16_t DarkCountLimit() const { return m_DarkCountLimit; }
  void setDarkCountLimit(int16_t value) { m_DarkCountLimit = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_Min_CPS_Count = 0;
  double m_PMT_Multiplier = 0.0;
  int16_t m_Hardware_Factor = 0;
  int16_t m_Attenuation_Factor = 0;
  int16_t m_DarkCountMeanLimit = 0;
  int16_t m_DarkCountLimit = 0;
};

}  // namespace reckoner
