/*
 * Holds one adjustment history row as typed fields with getters and setters. Init, inherited from
 * the base, binds these fields through addBindings. Every setter except the ID setter reports its
 * property name to the binding through markChanged. AdjustmentRecords works on one shared instance
 * kept in the main context: fetch fills it, CreateAdjustment sets kit, date and status on an added
 * row, and save writes it.
 */
#pragma once
// One adjustment of a kit: status, date, slope, intercept and slope statistics written back.
// Bound by column name to the data member under the key "AdjustmentHistories".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class AdjustmentHistory : public BoundRecord {
 public:
  // The key names the data member that Init binds to, and it is fixed at construction.
  AdjustmentHistory() : BoundRecord(QStringLiteral("AdjustmentHistories")) {}

  int32_t AdjustmentHistoryID() const { return m_AdjustmentHistoryID; }
  // Unlike every other setter here, this one does not call markChanged, so setting the ID reports
  // no change to the binding.
  void setAdjustmentHistoryID(int32_t value) { m_AdjustmentHistoryID = value; }
  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) {
    m_KitID = value;
    // Before Init, or after DestroyBindingCollection, markChanged does nothing and only the field
    // changes.
    markChanged(QStringLiteral("KitID"));
  }
  double Slope() const { return m_Slope; }
  void setSlope(double value) {
    m_Slope = value;
    markChanged(QStringLiteral("Slope"));
  }
  double Intercept() const { return m_Intercept; }
  void setIntercept(double value) {
    m_Intercept = value;
    markChanged(QStringLiteral("Intercept"));
  }
  double AdjustorCPS() const { return m_AdjustorCPS; }
  void setAdjustorCPS(double value) {
    m_AdjustorCPS = value;
    markChanged(QStringLiteral("AdjustorCPS"));
  }
  int32_t CalibrationStatus() const { return m_CalibrationStatus; }
  void setCalibrationStatus(int32_t value) {
    m_CalibrationStatus = value;
    markChanged(QStringLiteral("CalibrationStatus"));
  }
  double CalibrationDate() const { return m_CalibrationDate; }
  void setCalibrationDate(double value) {
    m_CalibrationDate = value;
    markChanged(QStringLiteral("CalibrationDate"));
  }
  double AvgAssaySlope() const { return m_AvgAssaySlope; }
  void setAvgAssaySlope(double value) {
    m_AvgAssaySlope = value;
    markChanged(QStringLiteral("AvgAssaySlope"));
  }
  double AvgInstrumentSlope() const { return m_AvgInstrumentSlope; }
  void setAvgInstrumentSlope(double value) {
    m_AvgInstrumentSlope = value;
    markChanged(QStringLiteral("AvgInstrumentSlope"));
  }
  int32_t NumAssayDataPoints() const { return m_NumAssayDataPoints; }
  void setNumAssayDataPoints(int32_t value) {
    m_NumAssayDataPoints = value;
    markChanged(QStringLiteral("NumAssayDataPoints"));
  }
  int32_t NumInstrumentDataPoints() const { return m_NumInstrumentDataPoints; }
  void setNumInstrumentDataPoints(int32_t value) {
    m_NumInstrumentDataPoints = value;
    markChanged(QStringLiteral("NumInstrumentDataPoints"));
  }
  double InterceptGuideline() const { return m_InterceptGuideline; }
  void setInterceptGuideline(double value) {
    m_InterceptGuideline = value;
    markChanged(QStringLiteral("InterceptGuideline"));
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_AdjustmentHistoryID = 0;
  int32_t m_KitID = 0;
  double m_Slope = 0.0;
  double m_Intercept = 0.0;
  double m_AdjustorCPS = 0.0;
  // AdjustmentWithdrawalRule acts on statuses 1, 2, 3, 4 and 9, and it moves an adjustment to 2, 3
  // or 11.
  int32_t m_CalibrationStatus = 0;
  // The date is held as a double, and CreateAdjustment fills it from platform::Clock::now().
  double m_CalibrationDate = 0.0;
  double m_AvgAssaySlope = 0.0;
  double m_AvgInstrumentSlope = 0.0;
  int32_t m_NumAssayDataPoints = 0;
  int32_t m_NumInstrumentDataPoints = 0;
  double m_InterceptGuideline = 0.0;
};

}  // namespace reckoner
