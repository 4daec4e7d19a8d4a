/*
 * Holds one ratio result row. Getters read the bound members, and each setter except
 * setRatioResultID stores the value and marks its property changed under the name its binding
 * uses. storePair fills every marked field of a new row before saving. ResetRatioResult sets them
 * to zero or a fixed date, then reopens the member so those marks reach no stored row.
 */
#pragma once
// A ratio result row: the paired results, definition, sample, status and time written back.
// Bound by column name to the data member under the key "RatioResults".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class RatioResults : public BoundRecord {
 public:
  RatioResults() : BoundRecord(QStringLiteral("RatioResults")) {}

  int32_t RatioResultID() const { return m_RatioResultID; }
  void setRatioResultID(int32_t value) { m_RatioResultID = value; }
  int32_t RatioResultTest1ResId() const { return m_RatioResultTest1ResId; }
  void setRatioResultTest1ResId(int32_t value) {
    m_RatioResultTest1ResId = value;
    markChanged(QStringLiteral("RatioResultTest1ResId"));
  }
  int32_t RatioResultTest2ResId() const { return m_RatioResultTest2ResId; }
  void setRatioResultTest2ResId(int32_t value) {
    m_RatioResultTest2ResId = value;
    markChanged(QStringLiteral("RatioResultTest2ResId"));
  }
  // storePair writes 20 (may be shown), 15 (diluted by hand) or 10 (different dilutions);
  // ResetRatioResult writes 0.
  int16_t RatioResultStatus() const { return m_RatioResultStatus; }
  void setRatioResultStatus(int16_t value) {
    m_RatioResultStatus = value;
    markChanged(QStringLiteral("RatioResultStatus"));
  }
  int32_t RatioDefConfigId() const { return m_RatioDefConfigId; }
  void setRatioDefConfigId(int32_t value) {
    m_RatioDefConfigId = value;
    markChanged(QStringLiteral("RatioDefConfigId"));
  }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) {
    m_SampleID = value;
    markChanged(QStringLiteral("SampleID"));
  }
  // A date held as a double, as platform::Clock::now() gives it.
  double TimeCreated() const { return m_TimeCreated; }
  void setTimeCreated(double value) {
    m_TimeCreated = value;
    markChanged(QStringLiteral("TimeCreated"));
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_RatioResultID = 0;
  int32_t m_RatioResultTest1ResId = 0;
  int32_t m_RatioResultTest2ResId = 0;
  int16_t m_RatioResultStatus = 0;
  int32_t m_RatioDefConfigId = 0;
  int32_t m_SampleID = 0;
  double m_TimeCreated = 0.0;
};

}  // namespace reckoner
