#pragma once
// The QC run bookkeeping of the QC rule evaluation, on the connection its caller hands over (result
// calculation's, so the control result it has just saved is seen at once). Every query runs through
// one of eight private queries; each call opens its recordsets and releases them before it returns;
// nothing is rolled back.
//
// Runs are formed by creation time: the first valid control result of a test to finish opens a new
// run holding it and every control result of the test created since, so that the last of them to
// finish finds the run complete. Two guards keep that sound when results finish out of creation order:
// the result that opens a run is judged with the run at once (so a run whose results have all finished
// is evaluated then and there, not left waiting for a call that never comes), and results of a run the
// rules have already judged stay in it. A run whose outcome is stored is not evaluated again, and a
// result has at most one evaluation row per run, the one its evaluation is written into.
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/iqcsupportarchive.h"
#include "platform/core/errortrail.h"

namespace platform::db {
class Recordset;
}

namespace strongbox {

class QCRData;
class QCRLevelData;

class QCSupportArchive : public IQCSupportArchive {
 public:
  QCSupportArchive();
  ~QCSupportArchive() override;

  void Init(int32_t lResultID) override;
  QString GetTestName() override;
  double GetHighLimit() override;
  double GetLowLimit() override;
  double GetResult() override;
  globals::enumRuleCriteria RuleCriteria() override;
  globals::enumNumberOfControls NumberOfControls() override;
  int32_t RunID() override;
  globals::enumQCRunStatus QCRunStatus() override;
  std::vector<int32_t> GetResultIDs() override;
  std::vector<double> GetZScores(globals::enumRuleType enRuleType) override;
  void UpdateEvaluationStatus(globals::typeEvaluateData& objEvaluateData) override;
  void UpdateRunStatus(globals::enumQCRunStatus enRunStatus) override;
  globals::enumQCRunStatus FinalRunStatus() override;
  int16_t NumOfWithinRun() override;
  bool PrintQCReport() override;
  void Terminate() override;
  void SetupDBConnection(const std::shared_ptr<platform::db::Connection>& cnDBConnection) override;

 private:
  // Opens private query 42 to 49 with an optional filter (which may end in an ORDER BY clause) and
  // positional parameters; any other number raises 0x80047E38.
  std::unique_ptr<platform::db::Recordset> BuildRS(int32_t queryNumber, const QString& filter,
                                                   const QVariantList& parameters = {});
  // The loaded result, or 91 before the first Init and after Terminate.
  QCRData& loaded() const;

  bool NewRun();
  bool InvalidResult();
  void DefineNewRunInCLRTable();
  int32_t CreateNewRunID();
  globals::enumQCRunStatus RunStatus();
  bool runOutcomeStored(int32_t runID);
  bool runHasEvaluations(int32_t runID);
  std::vector<int32_t> GetMultiResultIDs(platform::db::Recordset& validResults);
  void AddRecordsToQCEvaluation(int32_t runID, const std::vector<int32_t>& resultIDs);
  globals::enumQCRunStatus QCEvaluationStatus();
  void UpdateTestsTable(int32_t inControl);
  void UpdateControlLevelResults();
  void UpdateQCRunHistory(globals::enumQCRunStatus runStatus);

  platform::ErrorTrail m_trail{QStringLiteral("QCSupportArchive")};
  std::shared_ptr<platform::db::Connection> m_connection;
  std::unique_ptr<QCRData> m_result;
  std::unique_ptr<QCRLevelData> m_levelData;
  int32_t m_lResultID = 0;
};

}  // namespace strongbox
