/*
 * Holds one verifier-sample row as plain fields, which the constructor registers with the base,
 * plus a search that narrows the sample review. These setters only store the value; unlike
 * AdjWLCollab::setAdjustorsID they send no PropertyChanged.
 */
#pragma once
// Finished (and in-process) verifier samples: data member 4, searched by cup, accession, verifier lot
// and level and creation time.
#include "collaborators/review/samplereviewcollab.h"

namespace collaborators {

class VerfSampRRCollab : public SampleReviewCollab {
 public:
  VerfSampRRCollab();

  int16_t ManDilFact() const { return m_ManDilFact; }
  void setManDilFact(int16_t value) { m_ManDilFact = value; }
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value) { m_AccNum = value; }
  const QString& VerifierLotNum() const { return m_VerifierLotNum; }
  void setVerifierLotNum(const QString& value) { m_VerifierLotNum = value; }
  uint8_t VerifierLevel() const { return m_VerifierLevel; }
  void setVerifierLevel(uint8_t value) { m_VerifierLevel = value; }
  double VerifierLowRange() const { return m_VerifierLowRange; }
  void setVerifierLowRange(double value) { m_VerifierLowRange = value; }
  double VerifierHighRange() const { return m_VerifierHighRange; }
  void setVerifierHighRange(double value) { m_VerifierHighRange = value; }

  // Zero and empty text are the defaults; in the tests a level with no matching verifier gives an
  // empty selection and still returns true.
  bool FetchBySearch(int16_t nSampleCupNumber = 0, const QString& sAccessionNumber = QString(),
                     const QString& sVerifierLotNumber = QString(), uint8_t byVerifierLevel = 0,
                     double dtStartDateTime = 0.0, double dtEndDateTime = 0.0);
  void SetupVSRRC();

 private:
  int16_t m_ManDilFact = 0;
  QString m_AccNum;
  QString m_VerifierLotNum;
  // Stored as uint8_t, the same type FetchBySearch takes for the level.
  uint8_t m_VerifierLevel = 0;
  double m_VerifierLowRange = 0.0;
  double m_VerifierHighRange = 0.0;
};

}  // namespace collaborators
