#pragma once
// An adjustment of a kit (data member "AdjustmentHistories"): every setter marks its property for
// Update. The host reaches the collaborator's own record through KitCollaborator::m_objAdjHistory.
#include "kits/kitrecord.h"

#include <cstdint>

namespace reagentry {

class AdjHistory : public KitRecord {
 public:
  AdjHistory()
      : KitRecord(QStringLiteral("AdjustmentHistories"), QStringLiteral("AdjHistory"), QStringLiteral("Inti")) {}

  int32_t AdjHistID() const { return m_AdjHistID; }
  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) { setMarked(m_KitID, value, "KitID"); }
  // 0 new, 1 to 9 running, 10 successful, above 10 failed.
  int32_t CalibrationStatus() const { return m_CalibrationStatus; }
  void setCalibrationStatus(int32_t value) { setMarked(m_CalibrationStatus, value, "CalibrationStatus"); }
  double CalibrationDate() const { return m_CalibrationDate; }
  void setCalibrationDate(double value) { setMarked(m_CalibrationDate, value, "CalibrationDate"); }
  double Slope() const { return m_Slope; }
  void setSlope(double value) { setMarked(m_Slope, value, "Slope"); }
  double Intercept() const { return m_Intercept; }
  void setIntercept(double value) { setMarked(m_Intercept, value, "Intercept"); }
  double AdjCPS() const { return m_AdjCPS; }
  void setAdjCPS(double value) { setMarked(m_AdjCPS, value, "AdjCPS"); }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_AdjHistID = 0;
  int32_t m_KitID = 0;
  int32_t m_CalibrationStatus = 0;
  double m_CalibrationDate = 0.0;
  double m_Slope = 0.0;
  double m_Intercept = 0.0;
  double m_AdjCPS = 0.0;
};

}  // namespace reagentry
