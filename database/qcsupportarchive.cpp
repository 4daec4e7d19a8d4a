#include "database/qcsupportarchive.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>

#include "database/qcrdata.h"
#include "database/qcrleveldata.h"
#include "database/qcsupporterror.h"
#include "globals/varenluxglobals.h"
#include "platform/core/clock.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace strongbox {

using namespace globals;
using platform::Error;
using platform::VariantConvert;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;

namespace {

struct PrivateQuery {
  int32_t number;
  LockType lock;
  const char* sql;
};

constexpr int32_t kFinishedStatus = globals::kFirstFinishedStatus;
constexpr double kNoZScore = -999.0;
constexpr int kMostZScores = 12;

const std::array<PrivateQuery, 8> kPrivateQueries = {{
    {42, LockType::ReadOnly,
     "SELECT Results.Res_CalcAnswer, Results.Res_TimeCreated, ControlLevelResults.CLR_LevelsID, "
     "ControlLevelResults.CLR_RunID, ControlLevelResults.CLR_UsedForQC, Tests.Tests_ID, Tests.Tests_Name, "
     "Tests.Tests_AcceptCriteria, Tests.Tests_NumControls FROM Tests INNER JOIN ((Kits INNER JOIN Results ON "
     "Kits.Kits_ID = Results.Res_KitsID) INNER JOIN ControlLevelResults ON Results.Res_ID = "
     "ControlLevelResults.CLR_ResultsID) ON Tests.Tests_ID = Kits.Kits_TestsID"},
    {43, LockType::ReadOnly, "SELECT * FROM Levels"},
    {44, LockType::Optimistic, "SELECT * FROM Tests"},
    {45, LockType::Optimistic, "SELECT * FROM QCRunHistory"},
    {46, LockType::Optimistic, "SELECT * FROM QCEvaluation"},
    {47, LockType::Optimistic,
     "SELECT Results.*, ControlLevelResults.* FROM Results INNER JOIN ControlLevelResults ON Results.Res_ID = "
     "ControlLevelResults.CLR_ResultsID"},
    // The unary pluses keep the engine from reaching the control rows through every result of the kit:
    // it walks the control rows, which are few, and finds each one's result by its key.
    {48, LockType::Optimistic,
     "SELECT Results.Res_ID, ControlLevelResults.CLR_ZScore, ControlLevelResults.CLR_UsedForQC, "
     "ControlLevelResults.CLR_RunID, ControlLevelResults.CLR_FailedEvaluation FROM ((Tests INNER JOIN Kits ON "
     "Tests.Tests_ID = Kits.Kits_TestsID) INNER JOIN Results ON Kits.Kits_ID = +Results.Res_KitsID) INNER JOIN "
     "ControlLevelResults ON Results.Res_ID = +ControlLevelResults.CLR_ResultsID"},
    {49, LockType::ReadOnly, "SELECT * FROM VarenluxConfiguration"},
}};

enum QueryNumber : int32_t {
  kControlResult = 42,
  kLevels = 43,
  kTests = 44,
  kRunHistory = 45,
  kEvaluations = 46,
  kResultsAndControlResults = 47,
  kControlResultsOfTest = 48,
  kConfiguration = 49,
};

// The evaluation record's fields in record order, with the columns they are stored in.
const std::array<const char*, 23> kEvaluationStatusColumns = {
    "QCEval_SingleRule",     "QCEval_1_3S",           "QCEval_2_2S_Within",    "QCEval_2_2S_Across",
    "QCEval_R_4S_Across",    "QCEval_3_1S_Within",    "QCEval_3_1S_Across",    "QCEval_2OF3_2S_Within",
    "QCEval_2OF3_2S_Across", "QCEval_4_1S_Within",    "QCEval_4_1S_Across",    "QCEval_7T_Within",
    "QCEval_6X_Within",      "QCEval_6X_Across",      "QCEval_8X_Within",      "QCEval_8X_Across",
    "QCEval_9X_Within",      "QCEval_9X_Across",      "QCEval_10X_Within",     "QCEval_10X_Across",
    "QCEval_12X_Within",     "QCEval_12X_Across",     "QCEval_Status"};

bool isEmpty(const Recordset& recordset) { return recordset.IsBOF() && recordset.IsEOF(); }

QVariant field(const Recordset& recordset, const char* name) { return recordset.value(QString::fromLatin1(name)); }

// Counters and indexes of this object are 16-bit: a 32768th row overflows (6).
void countOneMore(int16_t& counter) {
  if (counter == std::numeric_limits<int16_t>::max()) throw Error::runtime(platform::RuntimeError::Overflow);
  ++counter;
}

template <typename Value>
void collect(std::vector<Value>& values, Value value) {
  if (values.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
    throw Error::runtime(platform::RuntimeError::Overflow);
  values.push_back(value);
}

// A Null in either column leaves the row uncounted.
bool isValidForQC(const Recordset& row) {
  const QVariant usedForQC = field(row, "CLR_UsedForQC");
  const QVariant zScore = field(row, "CLR_ZScore");
  if (VariantConvert::isNull(usedForQC) || VariantConvert::isNull(zScore)) return false;
  return VariantConvert::toBoolean(usedForQC) && VariantConvert::toDouble(zScore) != kNoZScore;
}

}  // namespace

QCSupportArchive::QCSupportArchive() = default;
QCSupportArchive::~QCSupportArchive() = default;

std::unique_ptr<Recordset> QCSupportArchive::BuildRS(int32_t queryNumber, const QString& filter,
                                                     const QVariantList& parameters) {
  return m_trail.plain("BuildRS", [&] {
    const PrivateQuery* query = nullptr;
    for (const PrivateQuery& candidate : kPrivateQueries)
      if (candidate.number == queryNumber) query = &candidate;
    if (!query) raiseQCSupportError();
    if (!m_connection) throw Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    QString sql = QString::fromLatin1(query->sql);
    if (!filter.isEmpty()) sql += QStringLiteral(" WHERE ") + filter;
    auto recordset = std::make_unique<Recordset>(m_connection);
    recordset->Open(sql, CursorType::Keyset, query->lock, parameters);
    return recordset;
  });
}

QCRData& QCSupportArchive::loaded() const {
  if (!m_result) throw Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return *m_result;
}

void QCSupportArchive::SetupDBConnection(const std::shared_ptr<platform::db::Connection>& cnDBConnection) {
  m_trail.plain("IQCSupportArchive_SetupDBConnection", [&] { m_connection = cnDBConnection; });
}

void QCSupportArchive::Init(int32_t lResultID) {
  m_trail.plain("IQCSupportArchive_Init", [&] {
    m_result = std::make_unique<QCRData>();
    m_levelData = std::make_unique<QCRLevelData>();
    m_lResultID = lResultID;
    m_result->Init(*BuildRS(kControlResult, QStringLiteral("Results.Res_ID = ?"), {lResultID}));
    if (m_result->LevelID() != 0 && m_result->AcceptCriteria() == RULE_CRITERIA_SINGLE_RULE)
      m_levelData->Init(*BuildRS(kLevels, QStringLiteral("Levels.Lev_ID = ?"), {m_result->LevelID()}));
  });
}

void QCSupportArchive::Terminate() {
  m_result.reset();
  m_levelData.reset();
}

QString QCSupportArchive::GetTestName() {
  return m_trail.plain("IQCSupportArchive_GetTestName", [&] { return loaded().TestName(); });
}

double QCSupportArchive::GetHighLimit() {
  return m_trail.plain("IQCSupportArchive_GetHighLimit", [&] {
    loaded();
    return m_levelData->HighLimit();
  });
}

double QCSupportArchive::GetLowLimit() {
  return m_trail.plain("IQCSupportArchive_GetLowLimit", [&] {
    loaded();
    return m_levelData->LowLimit();
  });
}

double QCSupportArchive::GetResult() {
  return m_trail.plain("IQCSupportArchive_GetResult", [&] { return loaded().ResultValue(); });
}

enumRuleCriteria QCSupportArchive::RuleCriteria() {
  return m_trail.plain("IQCSupportArchive_RuleCriteria", [&] { return loaded().AcceptCriteria(); });
}

enumNumberOfControls QCSupportArchive::NumberOfControls() {
  return m_trail.plain("IQCSupportArchive_NumberOfControls", [&] { return loaded().NumberOfControls(); });
}

int32_t QCSupportArchive::RunID() {
  return m_trail.plain("IQCSupportArchive_RunID", [&] { return loaded().RunID(); });
}

// ---------------------------------------------------------------------------------------------
// The run of the loaded result
// ---------------------------------------------------------------------------------------------

enumQCRunStatus QCSupportArchive::QCRunStatus() {
  return m_trail.plain("IQCSupportArchive_QCRunStatus", [&] {
    if (!NewRun()) return RunStatus();
    if (InvalidResult()) return QC_RUN_RESULT_NOT_VALID;
    DefineNewRunInCLRTable();
    // The result that opened the run is judged with it at once: while another of its results is
    // unfinished that is "not complete", and when none is, the run is over now. Waiting for a later
    // result of the run would wait for ever when the others finished before this one.
    return RunStatus();
  });
}

bool QCSupportArchive::NewRun() {
  return m_trail.plain("NewRun", [&] { return loaded().RunID() == 0; });
}

bool QCSupportArchive::InvalidResult() {
  return m_trail.plain("InvalidResult", [&] { return loaded().ResultValue() < 0 || !loaded().UsedForQC(); });
}

void QCSupportArchive::DefineNewRunInCLRTable() {
  m_trail.plain("DefineNewRunInCLRTable", [&] {
    QCRData& result = loaded();
    const int32_t newRunID = CreateNewRunID();
    // The loaded result and those made after it, told by their keys: a creation time follows the clock,
    // and one stamped ahead would pull an old result into every later run.
    auto controlResults = BuildRS(kControlResultsOfTest, QStringLiteral("Tests.Tests_ID = ? And Results.Res_ID >= ?"),
                                  {result.TestID(), m_lResultID});
    if (isEmpty(*controlResults)) raiseQCSupportError();
    // Results of a run the rules have already judged stay there: their evaluations belong to it.
    std::map<int32_t, bool> judgedRuns;
    int16_t joinedCount = 0;
    for (controlResults->MoveFirst(); !controlResults->IsEOF(); controlResults->MoveNext()) {
      const int32_t currentRunID = VariantConvert::toLong(field(*controlResults, "CLR_RunID"));
      if (currentRunID != 0) {
        auto known = judgedRuns.find(currentRunID);
        if (known == judgedRuns.end()) known = judgedRuns.emplace(currentRunID, runHasEvaluations(currentRunID)).first;
        if (known->second) continue;
      }
      controlResults->setValue(QStringLiteral("CLR_RunID"), newRunID);
      controlResults->Update();
      countOneMore(joinedCount);
    }
    result.setRunID(newRunID);
    UpdateTestsTable(CONTROL_NOT_EVALUATED);
  });
}

int32_t QCSupportArchive::CreateNewRunID() {
  return m_trail.plain("CreateNewRunID", [&] {
    auto runs = BuildRS(kRunHistory, QStringLiteral("1 = 0"));
    runs->AddNew();
    runs->setValue(QStringLiteral("QCRun_TestsID"), loaded().TestID());
    runs->setValue(QStringLiteral("QCRun_TimeCreated"), platform::Clock::now());
    runs->Update();
    return VariantConvert::toLong(field(*runs, "QCRun_ID"));
  });
}

enumQCRunStatus QCSupportArchive::RunStatus() {
  return m_trail.plain("RunStatus", [&] {
    const QCRData& result = loaded();
    auto runResults =
        BuildRS(kResultsAndControlResults, QStringLiteral("ControlLevelResults.CLR_RunID = ?"), {result.RunID()});
    if (isEmpty(*runResults)) raiseQCSupportError();
    // A run whose outcome is stored has been dealt with; judging it again would overwrite the
    // test's state with an old verdict.
    if (runOutcomeStored(result.RunID())) return QC_RUN_NOT_COMPLETE;
    int16_t validCount = 0;
    for (runResults->MoveFirst(); !runResults->IsEOF(); runResults->MoveNext()) {
      if (VariantConvert::toLong(field(*runResults, "Res_Status")) < kFinishedStatus) return QC_RUN_NOT_COMPLETE;
      if (isValidForQC(*runResults)) countOneMore(validCount);
    }
    if (result.AcceptCriteria() == RULE_CRITERIA_SINGLE_RULE) return QC_RUN_READY;
    if (validCount > result.NumberOfControls()) return QC_RUN_TOO_MANY_RESULTS;
    if (validCount < result.NumberOfControls()) return QC_RUN_TOO_FEW_RESULTS;
    return QC_RUN_READY;
  });
}

bool QCSupportArchive::runOutcomeStored(int32_t runID) {
  const QVariant completed =
      m_connection->scalar(QStringLiteral("SELECT QCRun_TimeCompleted FROM QCRunHistory WHERE QCRun_ID = ?"), {runID});
  return !VariantConvert::isNullOrEmpty(completed) && VariantConvert::toDouble(completed) != 0.0;
}

bool QCSupportArchive::runHasEvaluations(int32_t runID) {
  const QVariant count =
      m_connection->scalar(QStringLiteral("SELECT COUNT(*) FROM QCEvaluation WHERE QCEval_RunID = ?"), {runID});
  return VariantConvert::toLong(count) > 0;
}

std::vector<int32_t> QCSupportArchive::GetResultIDs() {
  return m_trail.plain("IQCSupportArchive_GetResultIDs", [&] {
    const QCRData& result = loaded();
    auto validResults = BuildRS(kResultsAndControlResults,
                                QStringLiteral("ControlLevelResults.CLR_ZScore <> -999 And ControlLevelResults.CLR_UsedForQC "
                                               "= True And ControlLevelResults.CLR_RunID = ? ORDER BY Results.Res_ID DESC"),
                                {result.RunID()});
    if (isEmpty(*validResults)) raiseQCSupportError();
    std::vector<int32_t> resultIDs;
    if (result.AcceptCriteria() == RULE_CRITERIA_SINGLE_RULE) {
      for (validResults->MoveFirst(); !validResults->IsEOF(); validResults->MoveNext())
        collect(resultIDs, VariantConvert::toLong(field(*validResults, "Res_ID")));
    } else {
      resultIDs = GetMultiResultIDs(*validResults);
    }
    AddRecordsToQCEvaluation(result.RunID(), resultIDs);
    return resultIDs;
  });
}

std::vector<int32_t> QCSupportArchive::GetMultiResultIDs(Recordset& validResults) {
  return m_trail.plain("GetMultiResultIDs", [&] {
    std::vector<int32_t> resultIDs;
    std::vector<int32_t> levelsTaken;
    for (validResults.MoveFirst(); !validResults.IsEOF(); validResults.MoveNext()) {
      const int32_t levelID = VariantConvert::toLong(field(validResults, "CLR_LevelsID"));
      if (std::find(levelsTaken.begin(), levelsTaken.end(), levelID) != levelsTaken.end()) continue;
      collect(resultIDs, VariantConvert::toLong(field(validResults, "Res_ID")));
      collect(levelsTaken, levelID);
    }
    return resultIDs;
  });
}

std::vector<double> QCSupportArchive::GetZScores(enumRuleType enRuleType) {
  return m_trail.plain("IQCSupportArchive_GetZScores", [&] {
    const QCRData& result = loaded();
    std::unique_ptr<Recordset> history;
    if (enRuleType == RULE_TYPE_WITHIN)
      history = BuildRS(kResultsAndControlResults,
                        globals::withFinishedStatus(QStringLiteral("ControlLevelResults.CLR_LevelsID = ? And ControlLevelResults.CLR_ZScore <> -999 "
                                       "And ControlLevelResults.CLR_UsedForQC = Yes And Results.Res_Status >= {{Finished}} "
                                       "ORDER BY Results.Res_ID DESC")),
                        {result.LevelID()});
    else if (enRuleType == RULE_TYPE_ACROSS)
      history = BuildRS(kControlResultsOfTest,
                        globals::withFinishedStatus(QStringLiteral("Tests.Tests_ID = ? And ControlLevelResults.CLR_ZScore <> -999  And "
                                       "ControlLevelResults.CLR_UsedForQC = Yes And Results.Res_Status >= {{Finished}}  "
                                       "ORDER BY Results.Res_ID DESC")),
                        {result.TestID()});
    else
      raiseQCSupportError();
    if (isEmpty(*history)) raiseQCSupportError();
    // Back through earlier runs, but never past a result of a run that failed.
    std::vector<double> zScores;
    for (history->MoveFirst(); !history->IsEOF() && zScores.size() < kMostZScores; history->MoveNext()) {
      const QVariant failed = field(*history, "CLR_FailedEvaluation");
      if (VariantConvert::isNull(failed) || VariantConvert::toBoolean(failed)) break;
      zScores.push_back(VariantConvert::toDouble(field(*history, "CLR_ZScore")));
    }
    return zScores;
  });
}

int16_t QCSupportArchive::NumOfWithinRun() {
  return m_trail.plain("IQCSupportArchive_NumOfWithinRun", [&] {
    const QCRData& result = loaded();
    auto levelResults = BuildRS(kResultsAndControlResults,
                                QStringLiteral("ControlLevelResults.CLR_LevelsID = ? And ControlLevelResults.CLR_ZScore "
                                               "<> -999 And ControlLevelResults.CLR_UsedForQC = Yes And "
                                               "ControlLevelResults.CLR_RunID = ?"),
                                {result.LevelID(), result.RunID()});
    if (isEmpty(*levelResults)) raiseQCSupportError();
    const int count = levelResults->RecordCount();
    if (count > std::numeric_limits<int16_t>::max()) throw Error::runtime(platform::RuntimeError::Overflow);
    return static_cast<int16_t>(count);
  });
}

// ---------------------------------------------------------------------------------------------
// Evaluations and outcomes
// ---------------------------------------------------------------------------------------------

void QCSupportArchive::AddRecordsToQCEvaluation(int32_t runID, const std::vector<int32_t>& resultIDs) {
  m_trail.plain("AddRecordsToQCEvaluation", [&] {
    // One row per result and run: a run judged again fills the rows it already has.
    auto evaluations = BuildRS(kEvaluations, QStringLiteral("QCEval_RunID = ?"), {runID});
    std::set<int32_t> withRow;
    if (!isEmpty(*evaluations))
      for (evaluations->MoveFirst(); !evaluations->IsEOF(); evaluations->MoveNext())
        withRow.insert(VariantConvert::toLong(field(*evaluations, "QCEval_ResultsID")));
    for (const int32_t resultID : resultIDs) {
      if (!withRow.insert(resultID).second) continue;
      evaluations->AddNew();
      evaluations->setValue(QStringLiteral("QCEval_RunID"), runID);
      evaluations->setValue(QStringLiteral("QCEval_ResultsID"), resultID);
      evaluations->setValue(QStringLiteral("QCEval_TimeCreated"), platform::Clock::now());
      evaluations->Update();
    }
  });
}

void QCSupportArchive::UpdateEvaluationStatus(typeEvaluateData& objEvaluateData) {
  m_trail.plain("IQCSupportArchive_UpdateEvaluationStatus", [&] {
    // The row of this result in its own run: a result judged in an earlier run keeps that evaluation.
    auto evaluations = BuildRS(kEvaluations, QStringLiteral("QCEval_ResultsID = ? And QCEval_RunID = ?"),
                               {m_lResultID, loaded().RunID()});
    if (isEmpty(*evaluations)) raiseQCSupportError();
    evaluations->MoveFirst();
    for (size_t index = 0; index < objEvaluateData.RuleStatus.size(); ++index)
      evaluations->setValue(QString::fromLatin1(kEvaluationStatusColumns[index]), objEvaluateData.RuleStatus[index]);
    evaluations->setValue(QString::fromLatin1(kEvaluationStatusColumns.back()), objEvaluateData.OverallStatus);
    evaluations->setValue(QStringLiteral("QCEval_Complete"), VariantConvert::storedBoolean(objEvaluateData.Complete));
    evaluations->Update();
  });
}

void QCSupportArchive::UpdateRunStatus(enumQCRunStatus enRunStatus) {
  m_trail.plain("IQCSupportArchive_UpdateRunStatus", [&] {
    if (enRunStatus != QC_RUN_READY) {
      UpdateTestsTable(CONTROL_NOT_EVALUATED);
      UpdateQCRunHistory(enRunStatus);
      return;
    }
    switch (QCEvaluationStatus()) {
      case QC_RUN_PASSED:
        UpdateTestsTable(IN_CONTROL);
        UpdateQCRunHistory(QC_RUN_PASSED);
        break;
      case QC_RUN_FAILED:
        UpdateTestsTable(OUT_OF_CONTROL);
        UpdateControlLevelResults();
        UpdateQCRunHistory(QC_RUN_FAILED);
        break;
      default:
        UpdateTestsTable(CONTROL_NOT_EVALUATED);
        UpdateQCRunHistory(QC_RUN_INCOMPLETE);
        break;
    }
  });
}

enumQCRunStatus QCSupportArchive::QCEvaluationStatus() {
  return m_trail.plain("QCEvaluationStatus", [&] {
    auto evaluations = BuildRS(kEvaluations, QStringLiteral("QCEval_RunID = ?"), {loaded().RunID()});
    if (isEmpty(*evaluations)) raiseQCSupportError();
    // Whichever comes first of an incomplete and a failed evaluation decides.
    for (evaluations->MoveFirst(); !evaluations->IsEOF(); evaluations->MoveNext()) {
      const QVariant complete = field(*evaluations, "QCEval_Complete");
      if (VariantConvert::isNull(complete) || !VariantConvert::toBoolean(complete)) return QC_RUN_INCOMPLETE;
      const QVariant status = field(*evaluations, "QCEval_Status");
      if (!VariantConvert::isNull(status) && VariantConvert::toLong(status) == QCR_FAILED) return QC_RUN_FAILED;
    }
    return QC_RUN_PASSED;
  });
}

void QCSupportArchive::UpdateTestsTable(int32_t inControl) {
  m_trail.plain("UpdateTestsTable", [&] {
    auto tests = BuildRS(kTests, QStringLiteral("Tests.Tests_ID = ?"), {loaded().TestID()});
    if (isEmpty(*tests)) raiseQCSupportError();
    tests->MoveFirst();
    tests->setValue(QStringLiteral("Tests_InControl"), inControl);
    tests->Update();
  });
}

void QCSupportArchive::UpdateControlLevelResults() {
  m_trail.plain("UpdateControlLevelResults", [&] {
    auto runResults = BuildRS(kResultsAndControlResults, QStringLiteral("CLR_RunID = ?"), {loaded().RunID()});
    if (isEmpty(*runResults)) raiseQCSupportError();
    for (runResults->MoveFirst(); !runResults->IsEOF(); runResults->MoveNext()) {
      runResults->setValue(QStringLiteral("CLR_FailedEvaluation"), VariantConvert::storedBoolean(true));
      runResults->Update();
    }
  });
}

void QCSupportArchive::UpdateQCRunHistory(enumQCRunStatus runStatus) {
  m_trail.plain("UpdateQCRunHistory", [&] {
    auto runs = BuildRS(kRunHistory, QStringLiteral("QCRun_ID = ?"), {loaded().RunID()});
    if (isEmpty(*runs)) raiseQCSupportError();
    runs->MoveFirst();
    runs->setValue(QStringLiteral("QCRun_Status"), static_cast<int32_t>(runStatus));
    runs->setValue(QStringLiteral("QCRun_TimeCompleted"), platform::Clock::now());
    runs->Update();
  });
}

enumQCRunStatus QCSupportArchive::FinalRunStatus() {
  return m_trail.plain("IQCSupportArchive_FinalRunStatus", [&] {
    auto runs = BuildRS(kRunHistory, QStringLiteral("QCRun_ID = ?"), {loaded().RunID()});
    if (isEmpty(*runs)) raiseQCSupportError();
    runs->MoveFirst();
    return static_cast<enumQCRunStatus>(VariantConvert::toLong(field(*runs, "QCRun_Status")));
  });
}

bool QCSupportArchive::PrintQCReport() {
  return m_trail.plain("IQCSupportArchive_PrintQCReport", [&] {
    auto configuration = BuildRS(kConfiguration, QString());
    if (isEmpty(*configuration)) raiseQCSupportError();
    configuration->MoveFirst();
    return VariantConvert::toBoolean(field(*configuration, "IC_AutoPrintQC"));
  });
}

}  // namespace strongbox
