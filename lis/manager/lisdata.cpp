/*
 * Binds each LISData property, by name, to its LISTests column, so a row can be read into the
 * fields and the marked ones written back.
 */
#include "lis/manager/lisdata.h"

#include "platform/db/bindingcollection.h"

namespace hostlink {

// Named "LISData", so a binding failure in Init carries " | LISData::Init".
LISData::LISData() : LISRecord(QStringLiteral("LISTests"), QStringLiteral("LISData")) {}

// Each middle argument is the name its setter passes to setMarked, so rename both together. Column
// names need not match the properties: AccNum is LISTst_AccessionNum and UserField1 is
// LISTst_UserOne.
void LISData::addBindings(platform::db::BindingCollection& b) {
  b.Add(&m_PatientID, QStringLiteral("PatientID"), QStringLiteral("LISTst_PatientID"));
  b.Add(&m_AccNum, QStringLiteral("AccNum"), QStringLiteral("LISTst_AccessionNum"));
  b.Add(&m_LastName, QStringLiteral("LastName"), QStringLiteral("LISTst_LastName"));
  b.Add(&m_FirstName, QStringLiteral("FirstName"), QStringLiteral("LISTst_FirstName"));
  b.Add(&m_Sex, QStringLiteral("Sex"), QStringLiteral("LISTst_Sex"));
  b.Add(&m_DOB, QStringLiteral("DOB"), QStringLiteral("LISTst_DOB"));
  b.Add(&m_TestName, QStringLiteral("TestName"), QStringLiteral("LISTst_TestName"));
  b.Add(&m_Physician, QStringLiteral("Physician"), QStringLiteral("LISTst_Physician"));
  b.Add(&m_OrderDate, QStringLiteral("OrderDate"), QStringLiteral("LISTst_OrderDate"));
  b.Add(&m_CollectTime, QStringLiteral("CollectTime"), QStringLiteral("LISTst_CollectTime"));
  b.Add(&m_Priority, QStringLiteral("Priority"), QStringLiteral("LISTst_Priority"));
  b.Add(&m_UserField1, QStringLiteral("UserField1"), QStringLiteral("LISTst_UserOne"));
  b.Add(&m_UserField2, QStringLiteral("UserField2"), QStringLiteral("LISTst_UserTwo"));
  b.Add(&m_SampleType, QStringLiteral("SampleType"), QStringLiteral("LISTst_SampleType"));
}

}  // namespace hostlink
