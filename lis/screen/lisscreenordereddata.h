#pragma once
// An order downloaded from the LIS (member 11): whom and what it is for, and the result that answers
// it (written back; 0 while the order is open).
#include "lis/screen/lisscreenrecord.h"

#include <cstdint>

namespace hostpanel {

class LISScreenOrderedData : public LISScreenRecord {
 public:
  LISScreenOrderedData() : LISScreenRecord(QStringLiteral("LISTests"), QStringLiteral("LISScreenOrderedData")) {}

  // "Last, First" when both names are given (blanks count as given), else the one given; trimmed.
  QString Name() const;
  QString LastName() const { return m_LastName; }
  void setLastName(const QString& v) { m_LastName = v; }
  QString FirstName() const { return m_FirstName; }
  void setFirstName(const QString& v) { m_FirstName = v; }
  QString AccessionNumber() const { return m_AccessionNumber; }
  void setAccessionNumber(const QString& v) { m_AccessionNumber = v; }
  QString TestName() const { return m_TestName; }
  void setTestName(const QString& v) { m_TestName = v; }
  int32_t ResultsID() const { return m_ResultsID; }
  void setResultsID(int32_t v) { setMarked(m_ResultsID, v, "ResultsID"); }

 private:
  void addBindings(platform::db::BindingCollection& binding) override;
  QString m_LastName;
  QString m_FirstName;
  QString m_AccessionNumber;
  QString m_TestName;
  int32_t m_ResultsID = 0;
};

}  // namespace hostpanel
