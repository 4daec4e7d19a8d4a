#pragma once
// One LIS-ordered test: a row of LISTests (data member "LISTests"), through which the order
// download adds a row per stored order. Every setter marks its property, so Update writes it. The
// row's key and its result link (LISTst_ResultsID, 0 until the LIS screen links a result) are left
// to the database.
#include "lis/manager/lisrecord.h"

#include <QString>
#include <cstdint>

namespace hostlink {

class LISData : public LISRecord {
 public:
  LISData();

  QString PatientID() const { return m_PatientID; }
  void setPatientID(const QString& v) { setMarked(m_PatientID, v, "PatientID"); }
  QString AccNum() const { return m_AccNum; }
  void setAccNum(const QString& v) { setMarked(m_AccNum, v, "AccNum"); }
  QString LastName() const { return m_LastName; }
  void setLastName(const QString& v) { setMarked(m_LastName, v, "LastName"); }
  QString FirstName() const { return m_FirstName; }
  void setFirstName(const QString& v) { setMarked(m_FirstName, v, "FirstName"); }
  QString Sex() const { return m_Sex; }
  void setSex(const QString& v) { setMarked(m_Sex, v, "Sex"); }
  QString DOB() const { return m_DOB; }
  void setDOB(const QString& v) { setMarked(m_DOB, v, "DOB"); }
  QString TestName() const { return m_TestName; }
  void setTestName(const QString& v) { setMarked(m_TestName, v, "TestName"); }
  QString Physician() const { return m_Physician; }
  void setPhysician(const QString& v) { setMarked(m_Physician, v, "Physician"); }
  QString OrderDate() const { return m_OrderDate; }
  void setOrderDate(const QString& v) { setMarked(m_OrderDate, v, "OrderDate"); }
  QString CollectTime() const { return m_CollectTime; }
  void setCollectTime(const QString& v) { setMarked(m_CollectTime, v, "CollectTime"); }
  QString Priority() const { return m_Priority; }
  void setPriority(const QString& v) { setMarked(m_Priority, v, "Priority"); }
  QString UserField1() const { return m_UserField1; }
  void setUserField1(const QString& v) { setMarked(m_UserField1, v, "UserField1"); }
  QString UserField2() const { return m_UserField2; }
  void setUserField2(const QString& v) { setMarked(m_UserField2, v, "UserField2"); }
  // 1 patient, 2 control, 3 adjustor, 4 verifier.
  int16_t SampleType() const { return m_SampleType; }
  void setSampleType(int16_t v) { setMarked(m_SampleType, v, "SampleType"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;

  QString m_PatientID;
  QString m_AccNum;
  QString m_LastName;
  QString m_FirstName;
  QString m_Sex;
  QString m_DOB;
  QString m_TestName;
  QString m_Physician;
  QString m_OrderDate;
  QString m_CollectTime;
  QString m_Priority;
  QString m_UserField1;
  QString m_UserField2;
  int16_t m_SampleType = 0;
};

}  // namespace hostlink
