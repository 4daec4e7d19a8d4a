#pragma once
// The kit adjustment on which member 53 stands: its status and calibration date. Read only.
#include "lis/screen/lisscreenrecord.h"

#include <cstdint>

namespace hostpanel {

class LISScreenAdjData : public LISScreenRecord {
 public:
  LISScreenAdjData() : LISScreenRecord(QStringLiteral("AdjustmentHistories"), QStringLiteral("LISScreenAdjData")) {}

  uint8_t CalibStatus() const { return m_CalibStatus; }
  void setCalibStatus(uint8_t v) { m_CalibStatus = v; }
  double CalibDate() const { return m_CalibDate; }
  void setCalibDate(double v) { m_CalibDate = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  uint8_t m_CalibStatus = 0;
  double m_CalibDate = 0.0;
};

}  // namespace hostpanel
