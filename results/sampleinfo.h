/*
 * One Samples row held as typed members. Fetches fill the members through the bindings. Some
 * setters only assign, while others also call markChanged with their binding's property name. A
 * record reused for a new row carries whatever the last fetch or setter left.
 */
#pragma once
// A sample row: cup, sequence, type and status written back.
// Bound by column name to the data member under the key "Samples".
#include "results/boundrecord.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class SampleInfo : public BoundRecord {
 public:
  SampleInfo() : BoundRecord(QStringLiteral("Samples")) {}

  // The setters for ManualDilution, AccessionNum and SampleID only assign and mark nothing, unlike
  // the cup, sequence, type and status setters below.
  double ManualDilution() const { return m_ManualDilution; }
  void setManualDilution(double value) { m_ManualDilution = value; }
  const QString& AccessionNum() const { return m_AccessionNum; }
  void setAccessionNum(const QString& value) { m_AccessionNum = value; }
  int16_t CupNum() const { return m_CupNum; }
  void setCupNum(int16_t value) {
    m_CupNum = value;
    // markChanged is given the binding's property name, not the Sam_ column, so it must stay
    // spelled as in addBindings.
    markChanged(QStringLiteral("CupNum"));
  }
  int16_t DilutionCupNum() const { return m_DilutionCupNum; }
  void setDilutionCupNum(int16_t value) {
    m_DilutionCupNum = value;
    markChanged(QStringLiteral("DilutionCupNum"));
  }
  int16_t SeqNum() const { return m_SeqNum; }
  void setSeqNum(int16_t value) {
    m_SeqNum = value;
    markChanged(QStringLiteral("SeqNum"));
  }
  int32_t SampleID() const { return m_SampleID; }
  void setSampleID(int32_t value) { m_SampleID = value; }
  int32_t SampleType() const { return m_SampleType; }
  void setSampleType(int32_t value) {
    m_SampleType = value;
    markChanged(QStringLiteral("SampleType"));
  }
  int32_t Status() const { return m_Status; }
  void setStatus(int32_t value) {
    m_Status = value;
    markChanged(QStringLiteral("Status"));
  }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  // Every member starts at zero or empty, so a record that has not yet been on a row reads as
  // zeros.
  double m_ManualDilution = 0.0;
  QString m_AccessionNum;
  int16_t m_CupNum = 0;
  int16_t m_DilutionCupNum = 0;
  int16_t m_SeqNum = 0;
  int32_t m_SampleID = 0;
  int32_t m_SampleType = 0;
  int32_t m_Status = 0;
};

}  // namespace reckoner
