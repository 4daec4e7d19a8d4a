#pragma once
// The patient worklist: the unfinished patient samples (data member 1, a PatientSamples row joined to
// its Samples row), searched by cup, accession number and name. It holds a LIS-ordered tests object
// from set-up to teardown, as the screens expect of it.
#include "collaborators/worklist/worklistcollab.h"

namespace collaborators {

class LISTestOrderedCollab;

class PatWLCollab : public WorklistCollab {
 public:
  PatWLCollab();
  ~PatWLCollab() override;

  int16_t ManDilFact() const { return m_ManDilFact; }
  void setManDilFact(int16_t value);
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value);
  const QString& LastName() const { return m_LastName; }
  void setLastName(const QString& value);
  const QString& FirstName() const { return m_FirstName; }
  void setFirstName(const QString& value);
  const QString& Identifier() const { return m_Identifier; }
  void setIdentifier(const QString& value);
  globals::enumSex Sex() const { return m_Sex; }
  void setSex(globals::enumSex value);
  double Birthdate() const { return m_Birthdate; }
  void setBirthdate(double value);
  const QString& PhysicianName() const { return m_PhysicianName; }
  void setPhysicianName(const QString& value);
  const QString& Comments() const { return m_Comments; }
  void setComments(const QString& value);
  int32_t LinkToSampleID() const { return m_LinkToSampleID; }
  void setLinkToSampleID(int32_t value) { m_LinkToSampleID = value; }

  strongbox::LookupDictionary LabelConfigInfo();
  // Every unfinished sample (status below 20) that meets each criterion given: a cup other than 0,
  // and texts other than the empty one, compared as data for equality.
  bool FetchBySearch(int16_t nSampleCupNumber = 0, const QString& sAccessionNumber = QString(),
                     const QString& sPatientLastName = QString(), const QString& sPatientFirstName = QString());
  void SetupPWLC();
  // Tears down the worklist base, then the LIS-ordered tests object.
  void PrepForDestroy() override;
  void RefreshCache();

 private:
  int16_t m_ManDilFact = 0;
  QString m_AccNum;
  QString m_LastName;
  QString m_FirstName;
  QString m_Identifier;
  globals::enumSex m_Sex = globals::SEX_NOT_GIVEN;
  double m_Birthdate = 0.0;
  QString m_PhysicianName;
  QString m_Comments;
  int32_t m_LinkToSampleID = 0;
  std::shared_ptr<LISTestOrderedCollab> m_lisTestOrdered;
};

}  // namespace collaborators
