#pragma once
// Finished (and in-process) patient samples for the results review screen and the result export:
// data member 1, searched by cup, accession, names, patient id, physician and creation time.
#include "collaborators/review/samplereviewcollab.h"

namespace collaborators {

class PatSampRRCollab : public SampleReviewCollab {
 public:
  PatSampRRCollab();

  int16_t ManDilFact() const { return m_ManDilFact; }
  void setManDilFact(int16_t value) { m_ManDilFact = value; }
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value) { m_AccNum = value; }
  const QString& LastName() const { return m_LastName; }
  void setLastName(const QString& value) { m_LastName = value; }
  const QString& FirstName() const { return m_FirstName; }
  void setFirstName(const QString& value) { m_FirstName = value; }
  const QString& Identifier() const { return m_Identifier; }
  void setIdentifier(const QString& value) { m_Identifier = value; }
  globals::enumSex Sex() const { return m_Sex; }
  void setSex(globals::enumSex value) { m_Sex = value; }
  const QString& PhysicianName() const { return m_PhysicianName; }
  void setPhysicianName(const QString& value) { m_PhysicianName = value; }
  double Birthdate() const { return m_Birthdate; }
  void setBirthdate(double value) { m_Birthdate = value; }
  const QString& Comments() const { return m_Comments; }
  void setComments(const QString& value) { m_Comments = value; }

  // Each criterion given (a number other than 0, a text other than the empty one) must hold; texts are
  // compared as data for equality.
  bool FetchBySearch(int16_t nSampleCupNumber = 0, const QString& sAccessionNumber = QString(),
                     const QString& sPatientLastName = QString(), const QString& sPatientFirstName = QString(),
                     const QString& sPatientID = QString(), const QString& sPhysicianName = QString(),
                     double dtStartDateTime = 0.0, double dtEndDateTime = 0.0);
  strongbox::LookupDictionary TestCodesResulted();
  void SetupPSRRC();

 private:
  int16_t m_ManDilFact = 0;
  QString m_AccNum;
  QString m_LastName;
  QString m_FirstName;
  QString m_Identifier;
  globals::enumSex m_Sex = globals::SEX_NOT_GIVEN;
  QString m_PhysicianName;
  double m_Birthdate = 0.0;
  QString m_Comments;
};

}  // namespace collaborators
