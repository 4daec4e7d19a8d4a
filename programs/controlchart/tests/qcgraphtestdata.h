#pragma once
// The demo databases with the event log path set, and control results placed where a case needs them:
// level, value, time analysed, status, QC flag, kit, operator and adjustment.
#include "database/tests/strongboxtestdatabase.h"

#include <QString>
#include <cstdint>

namespace trendscope::testsupport {

struct ControlPoint {
  int32_t levelID = 1;   // TSH level 1: mean 0.50, SD 0.04, limits 0.38 and 0.62
  double value = 0.5;
  double analysed = 45940.5;
  int status = 20;
  bool usedForQC = true;
  int32_t kitID = 1;     // kit lot 2401
  int16_t reagentLot = 21;
  QString operatorID = QStringLiteral("anna");
  int32_t adjustmentID = 8;  // a valid adjustment (status 10) of kit 1
};

class QCGraphTestData {
 public:
  QCGraphTestData();

  strongbox::testsupport::StrongboxTestDatabase& database() { return m_database; }
  // Answers the result's id.
  int32_t add(const ControlPoint& point);
  bool usedForQC(int32_t resultID);
  int32_t commentOf(int32_t resultID);
  // The event log's rows of the QC graph's include/exclude note: user, source, additional text, time.
  QList<QVariantList> inclusionLog();

 private:
  strongbox::testsupport::StrongboxTestDatabase m_database;
  int16_t m_nextCup = 1;
};

}  // namespace trendscope::testsupport
