#pragma once
// Average of the kits' first slopes and their number; made per use.
// Bound by column name to the data member under the key "Instrument_Slope".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class InstrumentSlopeData : public BoundRecord {
 public:
  InstrumentSlopeData() : BoundRecord(QStringLiteral("Instrument_Slope")) {}

  double InstrumentSlope() const { return m_InstrumentSlope; }
  void setInstrumentSlope(double value) { m_InstrumentSlope = value; }
  int32_t NumInstrumentDataPoints() const { return m_NumInstrumentDataPoints; }
  void setNumInstrumentDataPoints(int32_t value) { m_NumInstrumentDataPoints = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  double m_InstrumentSlope = 0.0;
  int32_t m_NumInstrumentDataPoints = 0;
};

}  // namespace reckoner
