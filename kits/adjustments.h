/*
 * Declares Adjustments, a LogRecord holding one adjustment's slope, intercept, status and date.
 * Beside these it holds its kit's lot and expiry, its test's name, formula and calibrator count,
 * and the adjustment's slope statistics.
 */
#pragma once
// One kit adjustment with its kit and test (adjustment log).
// A read-only view bound by column name to the data member "AdjustmentLogData".
#include "kits/logrecord.h"

#include <QString>
#include <cstdint>

namespace calibledger {

class Adjustments : public LogRecord {
 public:
  // The data member given to LogRecord is AdjustmentLogData, and the record's own name is
  // Adjustments.
  Adjustments() : LogRecord(QStringLiteral("AdjustmentLogData"), QStringLiteral("Adjustments")) {}

  int32_t ID() const { return m_ID; }
  void setID(int32_t value) { m_ID = value; }
  double Intercept() const { return m_Intercept; }
  void setIntercept(double value) { m_Intercept = value; }
  double Slope() const { return m_Slope; }
  void setSlope(double value) { m_Slope = value; }
  // Status is the calibration status column read into 8 bits; AdjHistory's getter comment gives
  // its ranges.
  uint8_t Status() const { return m_Status; }
  void setStatus(uint8_t value) { m_Status = value; }
  double AdjDate() const { return m_AdjDate; }
  void setAdjDate(double value) { m_AdjDate = value; }
  QString KitLot() const { return m_KitLot; }
  void setKitLot(const QString& value) { m_KitLot = value; }
  QString TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  double KitExpDate() const { return m_KitExpDate; }
  void setKitExpDate(double value) { m_KitExpDate = value; }
  // The formula number that selects the kit curve, as GoldCountCurve uses it.
  int16_t TestFormula() const { return m_TestFormula; }
  void setTestFormula(int16_t value) { m_TestFormula = value; }
  int32_t NumInstrumentSlopePoints() const { return m_NumInstrumentSlopePoints; }
  void setNumInstrumentSlopePoints(int32_t value) { m_NumInstrumentSlopePoints = value; }
  int32_t NumAssaySlopePoints() const { return m_NumAssaySlopePoints; }
  void setNumAssaySlopePoints(int32_t value) { m_NumAssaySlopePoints = value; }
  double AvgInstrumentSlope() const { return m_AvgInstrumentSlope; }
  void setAvgInstrumentSlope(double value) { m_AvgInstrumentSlope = value; }
  double AvgAssaySlope() const { return m_AvgAssaySlope; }
  void setAvgAssaySlope(double value) { m_AvgAssaySlope = value; }
  double InterceptGuideline() const { return m_InterceptGuideline; }
  void setInterceptGuideline(double value) { m_InterceptGuideline = value; }
  uint8_t NumOfCalibrators() const { return m_NumOfCalibrators; }
  void setNumOfCalibrators(uint8_t value) { m_NumOfCalibrators = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_ID = 0;
  double m_Intercept = 0.0;
  double m_Slope = 0.0;
  uint8_t m_Status = 0;
  double m_AdjDate = 0.0;
  QString m_KitLot;
  QString m_TestName;
  double m_KitExpDate = 0.0;
  int16_t m_TestFormula = 0;
  int32_t m_NumInstrumentSlopePoints = 0;
  int32_t m_NumAssaySlopePoints = 0;
  double m_AvgInstrumentSlope = 0.0;
  double m_AvgAssaySlope = 0.0;
  double m_InterceptGuideline = 0.0;
  uint8_t m_NumOfCalibrators = 0;
};

}  // namespace calibledger
