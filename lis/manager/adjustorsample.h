#pragma once
// An adjustor sample with its Samples row (data member "ASAndSamples"), written by the order
// download for an "~A" code. AdjustmentHistory and status columns keep what a new row gets.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>

namespace hostlink {

class AdjustorSample : public LISRecord {
 public:
  AdjustorSample();

  uint8_t CreatedBy() const { return m_CreatedBy; }
  void setCreatedBy(uint8_t v) { setMarked(m_CreatedBy, v, "CreatedBy"); }
  QString AccNum() const { return m_AccNum; }
  void setAccNum(const QString& v) { setMarked(m_AccNum, v, "AccNum"); }
  int32_t AdjustorsID() const { return m_AdjustorsID; }
  void setAdjustorsID(int32_t v) { setMarked(m_AdjustorsID, v, "AdjustorsID"); }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t v) { m_SampleID = v; }
  int32_t AdjustorSampleID() const { return m_AdjustorSampleID; }
  void setAdjustorSampleID(int32_t v) { m_AdjustorSampleID = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  uint8_t m_CreatedBy = 0;
  QString m_AccNum;
  int32_t m_AdjustorsID = 0;
  int32_t m_SampleID = 0;
  int32_t m_AdjustorSampleID = 0;
};

}  // namespace hostlink
