/*
 * Holds one row of the joined adjustor and adjustor sample view as typed fields. AdjustmentRecords
 * fetches into the context's shared instance and saves it back. Only the setters for the
 * adjustment history link, status, mean, CV and dropped index call markChanged; the other setters
 * change the field alone and report nothing to the binding.
 */
#pragma once
// An adjustor sample joined with its adjustor: statistics and status written back.
// Bound by column name to the data member under the key "AdjustorsAndAS".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class Adjustors : public BoundRecord {
 public:
  Adjustors() : BoundRecord(QStringLiteral("AdjustorsAndAS")) {}

  double AdjustorCPS() const { return m_AdjustorCPS; }
  void setAdjustorCPS(double value) { m_AdjustorCPS = value; }
  int32_t GoldCount() const { return m_GoldCount; }
  void setGoldCount(int32_t value) { m_GoldCount = value; }
  int32_t AdjustmentHistoriesID() const { return m_AdjustmentHistoriesID; }
  void setAdjustmentHistoriesID(int32_t value) {
    m_AdjustmentHistoriesID = value;
    markChanged(QStringLiteral("AdjustmentHistoriesID"));
  }
  int32_t AdjustorSamplesID() const { return m_AdjustorSamplesID; }
  void setAdjustorSamplesID(int32_t value) { m_AdjustorSamplesID = value; }
  int32_t Level() const { return m_Level; }
  void setLevel(int32_t value) { m_Level = value; }
  int32_t Status() const { return m_Status; }
  void setStatus(int32_t value) {
    m_Status = value;
    markChanged(QStringLiteral("Status"));
  }
  double Mean() const { return m_Mean; }
  void setMean(double value) {
    m_Mean = value;
    markChanged(QStringLiteral("Mean"));
  }
  double CV() const { return m_CV; }
  void setCV(double value) {
    m_CV = value;
    markChanged(QStringLiteral("CV"));
  }
  // The dropped index is a uint8_t, so it holds only 0 to 255.
  uint8_t DroppedIndex() const { return m_DroppedIndex; }
  void setDroppedIndex(uint8_t value) {
    m_DroppedIndex = value;
    markChanged(QStringLiteral("DroppedIndex"));
  }
  int32_t KitID() const { return m_KitID; }
  void setKitID(int32_t value) { m_KitID = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  double m_AdjustorCPS = 0.0;
  int32_t m_GoldCount = 0;
  int32_t m_AdjustmentHistoriesID = 0;
  int32_t m_AdjustorSamplesID = 0;
  // AdjustmentWithdrawalRule compares the level with 1 and 2. At adjustment status 1 or 9,
  // however, a sample of any level fails the adjustment.
  int32_t m_Level = 0;
  int32_t m_Status = 0;
  double m_Mean = 0.0;
  double m_CV = 0.0;
  uint8_t m_DroppedIndex = 0;
  int32_t m_KitID = 0;
};

}  // namespace reckoner
