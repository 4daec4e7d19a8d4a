#pragma once
// Finished (and in-process) control samples: data member 2 with the control's name, lot, source and
// expiry, searched by cup, control name and lot and creation time.
#include "collaborators/review/samplereviewcollab.h"

namespace collaborators {

class CtlSampRRCollab : public SampleReviewCollab {
 public:
  CtlSampRRCollab();

  int16_t ManDilFact() const { return m_ManDilFact; }
  void setManDilFact(int16_t value) { m_ManDilFact = value; }
  const QString& ControlName() const { return m_ControlName; }
  void setControlName(const QString& value) { m_ControlName = value; }
  const QString& ControlLotNum() const { return m_ControlLotNum; }
  void setControlLotNum(const QString& value) { m_ControlLotNum = value; }
  const QString& ControlSource() const { return m_ControlSource; }
  void setControlSource(const QString& value) { m_ControlSource = value; }
  uint8_t ControlLevel() const { return m_ControlLevel; }
  void setControlLevel(uint8_t value) { m_ControlLevel = value; }
  double ExpirationDate() const { return m_ExpirationDate; }
  void setExpirationDate(double value) { m_ExpirationDate = value; }
  // The sample's accession number (position 12), bound here as in the other sample classes.
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value) { m_AccNum = value; }

  bool FetchBySearch(int16_t nSampleCupNumber = 0, const QString& sControlName = QString(),
                     const QString& sControlLotNumber = QString(), double dtStartDateTime = 0.0,
                     double dtEndDateTime = 0.0);
  strongbox::LookupDictionary TestCodesResulted();
  void SetupCSRRC();

 private:
  int16_t m_ManDilFact = 0;
  QString m_ControlName;
  QString m_ControlLotNum;
  QString m_ControlSource;
  uint8_t m_ControlLevel = 0;
  double m_ExpirationDate = 0.0;
  QString m_AccNum;
};

}  // namespace collaborators
