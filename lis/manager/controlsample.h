/*
 * Declares a record whose setters for the four fields the download writes go through setMarked
 * with the bound name, while the two ID setters assign directly.
 */
#pragma once
// A control sample with its Samples row (data member "CLSAndSamples"), written by the order
// download for a "~C" code.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>

namespace hostlink {

class ControlSample : public LISRecord {
 public:
  ControlSample();

  uint8_t CreatedBy() const { return m_CreatedBy; }
  // The name passed to setMarked is the same one addBindings gives Add for that field.
  void setCreatedBy(uint8_t v) { setMarked(m_CreatedBy, v, "CreatedBy"); }
  QString AccNum() const { return m_AccNum; }
  void setAccNum(const QString& v) { setMarked(m_AccNum, v, "AccNum"); }
  int32_t ControlsID() const { return m_ControlsID; }
  void setControlsID(int32_t v) { setMarked(m_ControlsID, v, "ControlsID"); }
  int32_t LevelNum() const { return m_LevelNum; }
  void setLevelNum(int32_t v) { setMarked(m_LevelNum, v, "LevelNum"); }
  int32_t SampleID() const { return m_SampleID; }
  // Unlike the four setters above, both ID setters change the member without setMarked.
  void setSampleID(int32_t v) { m_SampleID = v; }
  int32_t ControlSampleID() const { return m_ControlSampleID; }
  void setControlSampleID(int32_t v) { m_ControlSampleID = v; }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  // CreatedBy is a single byte, while the counts and IDs are 32-bit. Every field starts at zero or
  // empty until it is bound or set.
  uint8_t m_CreatedBy = 0;
  QString m_AccNum;
  int32_t m_ControlsID = 0;
  int32_t m_LevelNum = 0;
  int32_t m_SampleID = 0;
  int32_t m_ControlSampleID = 0;
};

}  // namespace hostlink
