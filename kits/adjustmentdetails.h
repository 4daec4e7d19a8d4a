/*
 * Declares AdjustmentDetails, a LogRecord whose plain getters and setters hold one replicate's
 * statistics, adjustor values and result fields. These are filled through the column bindings set
 * up in addBindings.
 */
#pragma once
// One adjustor replicate result behind an adjustment (adjustment log).
// A read-only view bound by column name to the data member "AdjustmentDetails".
#include "kits/logrecord.h"

#include <QString>
#include <cstdint>

namespace calibledger {

class AdjustmentDetails : public LogRecord {
 public:
  // Passes the data member name and the record's own name to LogRecord.
  AdjustmentDetails() : LogRecord(QStringLiteral("AdjustmentDetails"), QStringLiteral("AdjustmentDetails")) {}

  uint8_t DroppedIndex() const { return m_DroppedIndex; }
  // The setters only assign; unlike the setters of the kit records, nothing is marked for update.
  void setDroppedIndex(uint8_t value) { m_DroppedIndex = value; }
  uint8_t Level() const { return m_Level; }
  void setLevel(uint8_t value) { m_Level = value; }
  double CV() const { return m_CV; }
  void setCV(double value) { m_CV = value; }
  double MeanCPS() const { return m_MeanCPS; }
  void setMeanCPS(double value) { m_MeanCPS = value; }
  int32_t DefaultCPS() const { return m_DefaultCPS; }
  void setDefaultCPS(int32_t value) { m_DefaultCPS = value; }
  int32_t GoldCount() const { return m_GoldCount; }
  void setGoldCount(int32_t value) { m_GoldCount = value; }
  // The time of analysis is kept as a double date value, as bound.
  double TimeAnalyzed() const { return m_TimeAnalyzed; }
  void setTimeAnalyzed(double value) { m_TimeAnalyzed = value; }
  // The adjustor lot is 16-bit here, the same width as KitAdjustor's AdjLot on the same Adj_LotNum
  // column.
  int16_t AdjustorLotNumber() const { return m_AdjustorLotNumber; }
  void setAdjustorLotNumber(int16_t value) { m_AdjustorLotNumber = value; }
  int32_t CPS() const { return m_CPS; }
  void setCPS(int32_t value) { m_CPS = value; }
  uint8_t ReplicateNumber() const { return m_ReplicateNumber; }
  void setReplicateNumber(uint8_t value) { m_ReplicateNumber = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  uint8_t m_DroppedIndex = 0;
  uint8_t m_Level = 0;
  double m_CV = 0.0;
  double m_MeanCPS = 0.0;
  int32_t m_DefaultCPS = 0;
  int32_t m_GoldCount = 0;
  double m_TimeAnalyzed = 0.0;
  int16_t m_AdjustorLotNumber = 0;
  int32_t m_CPS = 0;
  uint8_t m_ReplicateNumber = 0;
};

}  // namespace calibledger
