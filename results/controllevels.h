#pragma once
// A control level of a test: target mean and SD; read only.
// Bound by column name to the data member under the key "Levels".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class ControlLevels : public BoundRecord {
 public:
  ControlLevels() : BoundRecord(QStringLiteral("Levels")) {}

  double TargetMean() const { return m_TargetMean; }
  void setTargetMean(double value) { m_TargetMean = value; }
  double TargetSD() const { return m_TargetSD; }
  void setTargetSD(double value) { m_TargetSD = value; }
  int32_t Lev_ID() const { return m_Lev_ID; }
  void setLev_ID(int32_t value) { m_Lev_ID = value; }
  bool UsedForQC() const { return m_UsedForQC; }
  void setUsedForQC(bool value) { m_UsedForQC = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  double m_TargetMean = 0.0;
  double m_TargetSD = 0.0;
  int32_t m_Lev_ID = 0;
  bool m_UsedForQC = false;
};

}  // namespace reckoner
