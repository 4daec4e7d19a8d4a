#pragma once
// Control results for QC runs on the demo catalogue: each one a control sample, its result on a kit and
// its control level result row, with the creation time, status, z-score and run a case needs.
#include <QList>
#include <QVariantList>
#include <cstdint>

#include "database/tests/strongboxtestdatabase.h"

namespace strongbox::testsupport {

// Demo kit 1 is test 1 (TSH: multirules, 2 controls) with levels 1 and 2; kit 2 is test 2 (FT4: multirules
// with the Nx rules, 2 controls) with levels 3 and 4.
struct ControlResultRow {
  int32_t kitID = 1;
  int32_t levelID = 1;
  double zScore = 0.0;
  double created = 45950.0;
  int status = 20;
  bool usedForQC = true;
  double value = 0.5;
  int32_t runID = 0;
  bool failed = false;
};

class QCRunFixture {
 public:
  static constexpr double kMinute = 1.0 / 1440.0;

  explicit QCRunFixture(StrongboxTestDatabase& database) : m_database(database) {}

  // Answers the result's id.
  int32_t add(const ControlResultRow& row);
  void setStatus(int32_t resultID, int status);
  void setTestRules(int32_t testID, int acceptCriteria, int numberOfControls);

  int32_t runOf(int32_t resultID);
  bool isFlaggedFailed(int32_t resultID);
  int32_t inControlOf(int32_t testID);
  int count(const QString& sql, const QVariantList& parameters = {});
  // The run's row: status, completion time.
  QVariantList runRow(int32_t runID);
  // The evaluation rows of a result in a run, in storage order, each its 22 statuses, overall status and
  // complete flag.
  QList<QVariantList> evaluationRows(int32_t runID, int32_t resultID);

 private:
  StrongboxTestDatabase& m_database;
  int16_t m_nextCup = 1;
};

}  // namespace strongbox::testsupport
