#pragma once
// The control's name of the current control level sample (member 82), for the host's screen.
#include "lis/screen/lisscreenrecord.h"

namespace hostpanel {

class LISScreenControlData : public LISScreenRecord {
 public:
  LISScreenControlData()
      : LISScreenRecord(QStringLiteral("ControlsAndCLSData"), QStringLiteral("LISScreenControlData")) {}

  QString Name() const { return m_Name; }
  void setName(const QString& v) { m_Name = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  QString m_Name;
};

}  // namespace hostpanel
