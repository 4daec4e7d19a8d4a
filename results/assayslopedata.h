#pragma once
// Average slope and number of the accepted adjustments of a test's kits; made per use.
// Bound by column name to the data member under the key "Assay_Slope".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class AssaySlopeData : public BoundRecord {
 public:
  AssaySlopeData() : BoundRecord(QStringLiteral("Assay_Slope")) {}

  double AssaySlope() const { return m_AssaySlope; }
  void setAssaySlope(double value) { m_AssaySlope = value; }
  int32_t NumAssayDataPoints() const { return m_NumAssayDataPoints; }
  void setNumAssayDataPoints(int32_t value) { m_NumAssayDataPoints = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  double m_AssaySlope = 0.0;
  int32_t m_NumAssayDataPoints = 0;
};

}  // namespace reckoner
