#pragma once
// One row of the QC run list, bound by column name to the data member "QCRunData".
#include "logs/logboundrecord.h"

#include <QString>
#include <cstdint>

namespace tallybook {

class QCLogData : public logs::LogBoundRecord {
 public:
  QCLogData() : LogBoundRecord(QStringLiteral("QCRunData"), QStringLiteral("QCLogData"), Kind::Rebindable) {}

  int32_t RunID() const { return m_RunID; }
  void setRunID(int32_t value) { m_RunID = value; }
  QString TestName() const { return m_TestName; }
  void setTestName(const QString& value) { m_TestName = value; }
  int32_t RunStatus() const { return m_RunStatus; }
  void setRunStatus(int32_t value) { m_RunStatus = value; }
  double RunDate() const { return m_RunDate; }
  void setRunDate(double value) { m_RunDate = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_RunID = 0;
  QString m_TestName;
  int32_t m_RunStatus = 0;
  double m_RunDate = 0;
};

}  // namespace tallybook
