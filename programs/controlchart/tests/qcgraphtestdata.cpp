/*
 * Builds control results in a test database and reads back what the QC graph code changed in them.
 * The constructor points the stored errors-database path at the test database's own error file, so
 * errors the program publishes land where inclusionLog reads them. add writes a sample and a
 * result, overwrites the result's fields from the ControlPoint, then adds its control-level row.
 * usedForQC and commentOf read that row back by result id.
 */
#include "programs/controlchart/tests/qcgraphtestdata.h"

#include "platform/core/settingsstore.h"
#include "programs/controlchart/trendscopeerrors.h"
#include "schema/testing/testdatafolder.h"

namespace trendscope::testsupport {

QCGraphTestData::QCGraphTestData() {
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), m_database.errorsPath());
}

int32_t QCGraphTestData::add(const ControlPoint& point) {
  // Each added point takes its own cup, counting from 1 per test data object.
  const int32_t sampleID = m_database.addSample(2, static_cast<int16_t>(point.status), m_nextCup++, QStringLiteral("QC"));
  const int32_t resultID = m_database.addResult(sampleID, point.kitID, point.status);
  m_database.execute(QStringLiteral("UPDATE Results SET Res_TimeAnalyzed = ?, Res_CalcAnswer = ?, Res_UserID = ?, "
                                    "Res_ReagentLot = ?, Res_AdjustmentHistoriesID = ? WHERE Res_ID = ?"),
                     {point.analysed, point.value, point.operatorID, point.reagentLot, point.adjustmentID, resultID});
  // The QC flag is stored as -1 for true and 0 for false, with the Z score left at 0.
  m_database.execute(QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_ZScore, CLR_UsedForQC, CLR_LevelsID) "
                                    "VALUES (?, 0, ?, ?)"),
                     {resultID, point.usedForQC ? -1 : 0, point.levelID});
  return resultID;
}

// Any stored value but -1 reads as false, as does a result with no control-level row, since an
// empty scalar converts to 0.
bool QCGraphTestData::usedForQC(int32_t resultID) {
  return m_database.scalar(QStringLiteral("SELECT CLR_UsedForQC FROM ControlLevelResults WHERE CLR_ResultsID = ?"),
                           {resultID})
             .toInt() == -1;
}

int32_t QCGraphTestData::commentOf(int32_t resultID) {
  return m_database.scalar(QStringLiteral("SELECT CLR_CommentID FROM ControlLevelResults WHERE CLR_ResultsID = ?"),
                           {resultID})
      .toInt();
}

QList<QVariantList> QCGraphTestData::inclusionLog() {
  // A fresh connection per call, with rows in rowid order, so notes come back in the order they
  // were written.
  const auto errors = platform::db::Connection::open(m_database.errorsPath());
  return schema::testing::TestDataFolder::rows(
      *errors, QStringLiteral("SELECT UserID, Source, AdditionalString, DateAndTime, SeverityLevel FROM ZEPErrors "
                              "WHERE Number = ? ORDER BY rowid"),
      {TrendscopeError::PointIncludedOrExcluded});
}

}  // namespace trendscope::testsupport
