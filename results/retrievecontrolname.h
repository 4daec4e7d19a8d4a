#pragma once
// A control sample with its control; read only. CLS_ID holds the control's id.
// Bound by column name to the data member under the key "ControlsAndCLSData".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class RetrieveControlName : public BoundRecord {
 public:
  RetrieveControlName() : BoundRecord(QStringLiteral("ControlsAndCLSData")) {}

  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) { m_SampleID = value; }
  int32_t CLS_ID() const { return m_CLS_ID; }
  void setCLS_ID(int32_t value) { m_CLS_ID = value; }
  const QString& ControlName() const { return m_ControlName; }
  void setControlName(const QString& value) { m_ControlName = value; }
  uint8_t Level() const { return m_Level; }
  void setLevel(uint8_t value) { m_Level = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_SampleID = 0;
  int32_t m_CLS_ID = 0;
  QString m_ControlName;
  uint8_t m_Level = 0;
};

}  // namespace reckoner
