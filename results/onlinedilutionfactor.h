#pragma once
// An on-line dilution factor of the analyser; read only.
// Bound by column name to the data member under the key "DilutionFactors".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class OnLineDilutionFactor : public BoundRecord {
 public:
  OnLineDilutionFactor() : BoundRecord(QStringLiteral("DilutionFactors")) {}

  double DilutionFactor() const { return m_DilutionFactor; }
  void setDilutionFactor(double value) { m_DilutionFactor = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  double m_DilutionFactor = 0.0;
};

}  // namespace reckoner
