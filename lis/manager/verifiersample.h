/*
 * Holds one verifier sample as eight members with getters and setters. The lot, level, ranges,
 * creator and accession setters go through setMarked with the member's binding name. The two ID
 * setters assign directly.
 */
#pragma once
// A verifier sample with its Samples row (data member "VSAndSamples"), written by the order
// download for a "~V" code.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>

namespace hostlink {

class VerifierSample : public LISRecord {
 public:
  VerifierSample();

  uint8_t CreatedBy() const { return m_CreatedBy; }
  void setCreatedBy(uint8_t v) { setMarked(m_CreatedBy, v, "CreatedBy"); }
  QString AccNum() const { return m_AccNum; }
  void setAccNum(const QString& v) { setMarked(m_AccNum, v, "AccNum"); }
  QString VerifierLotNum() const { return m_VerifierLotNum; }
  void setVerifierLotNum(const QString& v) { setMarked(m_VerifierLotNum, v, "VerifierLotNum"); }
  // The character code of the level character ("1" is 49).
  uint8_t VerifierLevel() const { return m_VerifierLevel; }
  // The level is stored as a code, so a level "2" is passed as 50.
  void setVerifierLevel(uint8_t v) { setMarked(m_VerifierLevel, v, "VerifierLevel"); }
  double VerifierLowRange() const { return m_VerifierLowRange; }
  void setVerifierLowRange(double v) { setMarked(m_VerifierLowRange, v, "VerifierLowRange"); }
  double VerifierHighRange() const { return m_VerifierHighRange; }
  void setVerifierHighRange(double v) { setMarked(m_VerifierHighRange, v, "VerifierHighRange"); }
  int32_t SampleID() const { return m_SampleID; }
  // Plain assignment: unlike the setters above, setMarked is not called for either ID.
  void setSampleID(int32_t v) { m_SampleID = v; }
  int32_t VerifierSampleID() const { return m_VerifierSampleID; }
  void setVerifierSampleID(int32_t v) { m_VerifierSampleID = v; }

 private:
  // Private, so it is reached only through the LISRecord virtual.
  void addBindings(platform::db::BindingCollection& binding) override;

  // Every member starts at zero or empty until set or bound.
  uint8_t m_CreatedBy = 0;
  QString m_AccNum;
  QString m_VerifierLotNum;
  uint8_t m_VerifierLevel = 0;
  double m_VerifierLowRange = 0.0;
  double m_VerifierHighRange = 0.0;
  int32_t m_SampleID = 0;
  int32_t m_VerifierSampleID = 0;
};

}  // namespace hostlink
