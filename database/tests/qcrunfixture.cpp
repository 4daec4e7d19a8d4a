/*
 * Writes control results into the test database for QC run tests and reads back the run,
 * evaluation and test state they lead to. Each add call writes a sample with the next cup number,
 * a result on the row's kit, and a ControlLevelResults row carrying the row's run, z-score, level
 * and flags. The readers each query one column or row by id. All calls share the one
 * StrongboxTestDatabase, so the readers see what add and the code under test wrote.
 */
#include "database/tests/qcrunfixture.h"

#include "schema/testing/testdatafolder.h"

namespace strongbox::testsupport {

// Writes the sample, then the result, then sets the result's creation time and value, then adds
// its level row. The result id is needed for both the UPDATE and the INSERT, so this order
// matters.
int32_t QCRunFixture::add(const ControlResultRow& row) {
  // Post-increment gives cups 1, 2, 3… in call order for the fixture's lifetime.
  const int32_t sampleID = m_database.addSample(2, static_cast<int16_t>(row.status), m_nextCup++, QStringLiteral("QC"));
  const int32_t resultID = m_database.addResult(sampleID, row.kitID, row.status);
  m_database.execute(QStringLiteral("UPDATE Results SET Res_TimeCreated = ?, Res_CalcAnswer = ? WHERE Res_ID = ?"),
                     {row.created, row.value, resultID});
  // True is stored as -1 and false as 0, the boolean convention the QC tables use.
  m_database.execute(QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_RunID, CLR_ZScore, CLR_UsedForQC, "
                                    "CLR_FailedEvaluation, CLR_LevelsID) VALUES (?, ?, ?, ?, ?, ?)"),
                     {resultID, row.runID, row.zScore, row.usedForQC ? -1 : 0, row.failed ? -1 : 0, row.levelID});
  return resultID;
}

void QCRunFixture::setStatus(int32_t resultID, int status) {
  m_database.execute(QStringLiteral("UPDATE Results SET Res_Status = ? WHERE Res_ID = ?"), {status, resultID});
}

void QCRunFixture::setTestRules(int32_t testID, int acceptCriteria, int numberOfControls) {
  m_database.execute(QStringLiteral("UPDATE Tests SET Tests_AcceptCriteria = ?, Tests_NumControls = ? WHERE Tests_ID = ?"),
                     {acceptCriteria, numberOfControls, testID});
}

int32_t QCRunFixture::runOf(int32_t resultID) {
  return m_database.scalar(QStringLiteral("SELECT CLR_RunID FROM ControlLevelResults WHERE CLR_ResultsID = ?"), {resultID})
      .toInt();
}

// Only -1 counts as flagged; a 0, any other value or a Null (which toInt reads as 0) reads as not
// failed.
bool QCRunFixture::isFlaggedFailed(int32_t resultID) {
  return m_database
             .scalar(QStringLiteral("SELECT CLR_FailedEvaluation FROM ControlLevelResults WHERE CLR_ResultsID = ?"), {resultID})
             .toInt() == -1;
}

int32_t QCRunFixture::inControlOf(int32_t testID) {
  return m_database.scalar(QStringLiteral("SELECT Tests_InControl FROM Tests WHERE Tests_ID = ?"), {testID}).toInt();
}

int QCRunFixture::count(const QString& sql, const QVariantList& parameters) {
  return m_database.scalar(sql, parameters).toInt();
}

// A run id with no row answers an empty list, so a caller's value(0).toInt() reads 0 rather than
// failing.
QVariantList QCRunFixture::runRow(int32_t runID) {
  const QList<QVariantList> rows = schema::testing::TestDataFolder::rows(
      m_database.main(), QStringLiteral("SELECT QCRun_Status, QCRun_TimeCompleted FROM QCRunHistory WHERE QCRun_ID = ?"),
      {runID});
  return rows.isEmpty() ? QVariantList() : rows.first();
}

// Ordered by rowid so rows come back in the order they were inserted, each 24 columns long.
QList<QVariantList> QCRunFixture::evaluationRows(int32_t runID, int32_t resultID) {
  return schema::testing::TestDataFolder::rows(m_database.main(),
                 QStringLiteral("SELECT QCEval_SingleRule, QCEval_1_3S, QCEval_2_2S_Within, QCEval_2_2S_Across, "
                                "QCEval_R_4S_Across, QCEval_3_1S_Within, QCEval_3_1S_Across, QCEval_2OF3_2S_Within, "
                                "QCEval_2OF3_2S_Across, QCEval_4_1S_Within, QCEval_4_1S_Across, QCEval_7T_Within, "
                                "QCEval_6X_Within, QCEval_6X_Across, QCEval_8X_Within, QCEval_8X_Across, QCEval_9X_Within, "
                                "QCEval_9X_Across, QCEval_10X_Within, QCEval_10X_Across, QCEval_12X_Within, "
                                "QCEval_12X_Across, QCEval_Status, QCEval_Complete FROM QCEvaluation WHERE QCEval_RunID = ? "
                                "AND QCEval_ResultsID = ? ORDER BY rowid"),
                 {runID, resultID});
}

}  // namespace strongbox::testsupport
