#pragma once
// The verifier worklist: the unfinished verifier samples (data member 4, a VerifierSamples row joined
// to its Samples row) with the verifier's lot, level and range, searched by cup, accession, lot and level.
#include "collaborators/worklist/worklistcollab.h"

namespace collaborators {

class VerfWLCollab : public WorklistCollab {
 public:
  VerfWLCollab();
  ~VerfWLCollab() override;

  int16_t ManDilFact() const { return m_ManDilFact; }
  void setManDilFact(int16_t value);
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value);
  const QString& VerifierLotNum() const { return m_VerifierLotNum; }
  void setVerifierLotNum(const QString& value);
  uint8_t VerifierLevel() const { return m_VerifierLevel; }
  void setVerifierLevel(uint8_t value);
  double VerifierLowRange() const { return m_VerifierLowRange; }
  void setVerifierLowRange(double value);
  double VerifierHighRange() const { return m_VerifierHighRange; }
  void setVerifierHighRange(double value);

  // The pending samples (status 0) that meet each criterion given: a cup or level other than 0, texts
  // other than the empty one, compared as data for equality.
  bool FetchBySearch(int16_t nSampleCupNumber = 0, const QString& sAccessionNumber = QString(),
                     const QString& sVerifierLotNum = QString(), uint8_t byVerifierLevel = 0);
  void SetupVWLC();

 private:
  int16_t m_ManDilFact = 0;
  QString m_AccNum;
  QString m_VerifierLotNum;
  uint8_t m_VerifierLevel = 0;
  double m_VerifierLowRange = 0.0;
  double m_VerifierHighRange = 0.0;
};

}  // namespace collaborators
