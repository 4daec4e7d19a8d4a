#pragma once
// The hardware factor, photomultiplier multiplier and serial number of the configuration row, as the
// diagnostics window reads them at load. Owns its own data object; read only.
#include "diagnostics/ownboundrecord.h"

#include <QString>
#include <cstdint>

namespace rawprobe {

class VLXConfig : public OwnBoundRecord {
 public:
  // Opens the configuration row; binding errors are raised with "|VLXConfig::Bind" added.
  VLXConfig();

  int32_t HWF() const { return m_HWF; }
  void setHWF(int32_t value) { m_HWF = value; }
  double PMTMult() const { return m_PMTMult; }
  void setPMTMult(double value) { m_PMTMult = value; }
  QString SerialNum() const { return m_SerialNum; }
  void setSerialNum(const QString& value) { m_SerialNum = value; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  int32_t m_HWF = 0;
  double m_PMTMult = 0.0;
  QString m_SerialNum;
};

}  // namespace rawprobe
