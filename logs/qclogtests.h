#pragma once
// One test that has QC runs, bound by column name to the data member "TestsWithQCRuns".
#include "logs/logboundrecord.h"

#include <QString>
#include <cstdint>

namespace tallybook {

class QCLogTests : public logs::LogBoundRecord {
 public:
  QCLogTests() : LogBoundRecord(QStringLiteral("TestsWithQCRuns"), QStringLiteral("QCLogTests"), Kind::Rebindable) {}

  int32_t ID() const { return m_ID; }
  void setID(int32_t value) { m_ID = value; }
  QString Name() const { return m_Name; }
  void setName(const QString& value) { m_Name = value; }

 protected:
  void addBindings(platform::db::BindingCollection& binding) override;

 private:
  int32_t m_ID = 0;
  QString m_Name;
};

}  // namespace tallybook
