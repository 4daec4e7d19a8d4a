#pragma once
// The test orders that the LIS has sent and no result has claimed yet (LISTests, data member 11), looked
// up by accession number. No property is written back: a value set here never reaches the database,
// though rows can still be added (without values) and deleted.
#include "collaborators/worklist/boundcollab.h"
#include "collaborators/worklist/dynamicbasecollab.h"
#include "collaborators/worklist/rowoperations.h"
#include "globals/varenluxglobals.h"
#include "platform/core/errortrail.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace collaborators {

class LISTestOrderedCollab : public BoundCollab, public RowOperations<DynamicBaseCollab> {
 public:
  LISTestOrderedCollab();
  ~LISTestOrderedCollab() override;

  int32_t PrimaryKey() const { return m_PrimaryKey; }
  void setPrimaryKey(int32_t value) { m_PrimaryKey = value; }
  const QString& Identifier() const { return m_Identifier; }
  void setIdentifier(const QString& value) { m_Identifier = value; }
  const QString& LastName() const { return m_LastName; }
  void setLastName(const QString& value) { m_LastName = value; }
  const QString& FirstName() const { return m_FirstName; }
  void setFirstName(const QString& value) { m_FirstName = value; }
  const QString& Sex() const { return m_Sex; }
  void setSex(const QString& value) { m_Sex = value; }
  const QString& Birthdate() const { return m_Birthdate; }
  void setBirthdate(const QString& value) { m_Birthdate = value; }
  const QString& AccNum() const { return m_AccNum; }
  void setAccNum(const QString& value) { m_AccNum = value; }
  const QString& TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  const QString& Priority() const { return m_Priority; }
  void setPriority(const QString& value) { m_Priority = value; }
  const QString& OrderDate() const { return m_OrderDate; }
  void setOrderDate(const QString& value) { m_OrderDate = value; }
  const QString& CollectTime() const { return m_CollectTime; }
  void setCollectTime(const QString& value) { m_CollectTime = value; }
  const QString& PhysicianName() const { return m_PhysicianName; }
  void setPhysicianName(const QString& value) { m_PhysicianName = value; }
  const QString& UserOne() const { return m_UserOne; }
  void setUserOne(const QString& value) { m_UserOne = value; }
  const QString& UserTwo() const { return m_UserTwo; }
  void setUserTwo(const QString& value) { m_UserTwo = value; }
  double TimeCreated() const { return m_TimeCreated; }
  void setTimeCreated(double value) { m_TimeCreated = value; }
  globals::enumSampleType SampleType() const { return m_SampleType; }
  void setSampleType(globals::enumSampleType value) { m_SampleType = value; }
  int32_t ResultsID() const { return m_ResultsID; }
  void setResultsID(int32_t value) { m_ResultsID = value; }

  // AddNew, Update, CancelUpdate, Delete, the moves, IsEOF, IsBOF, Find and Requery come from
  // RowOperations.
  // The unclaimed orders (LISTst_ResultsID 0) of that accession, of one sample type when it is not 0.
  // The accession (a whole number as its digits, Null or Empty as the empty text) is compared as data.
  bool FetchByAccNum(const QVariant& sAccNum, globals::enumSampleType enSampleType = static_cast<globals::enumSampleType>(0));
  bool GoToRec(int32_t lPrimaryKey);
  void SetupLISTOC();
  void PrepForDestroy();

 private:
  DynamicBaseCollab& base() const;
  DynamicBaseCollab* rowTarget() const override { return m_dataBoundBase.get(); }

  platform::ErrorTrail m_trail{QStringLiteral("LISTestOrderedCollab")};
  int32_t m_PrimaryKey = 0;
  QString m_Identifier;
  QString m_LastName;
  QString m_FirstName;
  QString m_Sex;
  QString m_Birthdate;
  QString m_AccNum;
  QString m_TestName;
  QString m_Priority;
  QString m_OrderDate;
  QString m_CollectTime;
  QString m_PhysicianName;
  QString m_UserOne;
  QString m_UserTwo;
  double m_TimeCreated = 0.0;
  globals::enumSampleType m_SampleType = static_cast<globals::enumSampleType>(-1);
  int32_t m_ResultsID = 0;
  std::unique_ptr<DynamicBaseCollab> m_dataBoundBase;
};

}  // namespace collaborators
