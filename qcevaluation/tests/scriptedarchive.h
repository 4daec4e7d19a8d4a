/*
 * Every override first appends a text to calls and raises failure when failingMember equals its
 * member name. Members that read the loaded result also raise ObjectVariableNotSet unless Init has
 * run since the last Terminate. GetZScores answers across from one list and within from
 * withinByResult under the loaded id, and UpdateEvaluationStatus files its data in stored under
 * that id. A test therefore calls Init for each result before reading what was stored for it.
 */
#pragma once
// A QC support archive that answers from fields, writes down every call in order and can be told to
// fail in one member, for tables of the driver's decisions. Like the real one, it forgets the loaded
// result on Terminate and then refuses the members that read it (91).
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "database/iqcsupportarchive.h"
#include "platform/core/error.h"

namespace verdictors::testing {

class ScriptedArchive : public strongbox::IQCSupportArchive {
 public:
  // Answers.
  QString testName = QStringLiteral("TSH");
  globals::enumQCRunStatus runStatus = globals::QC_RUN_NOT_COMPLETE;
  globals::enumQCRunStatus finalStatus = globals::QC_RUN_PASSED;
  globals::enumRuleCriteria ruleCriteria = globals::RULE_CRITERIA_MULTIRULES;
  globals::enumNumberOfControls numberOfControls = globals::NUMBER_OF_CONTROLS_TWO;
  std::vector<int32_t> resultIDs;
  std::map<int32_t, std::vector<double>> withinByResult;  // within z-scores of each loaded result
  std::vector<double> across;
  double value = 0, highLimit = 0, lowLimit = 0;
  int16_t withinRun = 1;
  bool printQC = false;
  int32_t runID = 77;
  // The member named here raises this error instead of answering.
  QString failingMember;
  // Thrown by copy, so the same failure can be raised on every matching call.
  platform::Error failure{platform::objectError(0x80047E38u), QString(), QString()};

  // What happened.
  QStringList calls;
  std::map<int32_t, globals::typeEvaluateData> stored;
  std::shared_ptr<platform::db::Connection> connection;

  void Init(int32_t lResultID) override {
    // The call is recorded and may fail before the id is taken, so a failing Init keeps the
    // earlier load.
    call(QStringLiteral("Init %1").arg(lResultID), QStringLiteral("Init"));
    m_loaded = lResultID;
  }
  QString GetTestName() override {
    loaded(QStringLiteral("GetTestName"));
    return testName;
  }
  double GetHighLimit() override {
    loaded(QStringLiteral("GetHighLimit"));
    return highLimit;
  }
  double GetLowLimit() override {
    loaded(QStringLiteral("GetLowLimit"));
    return lowLimit;
  }
  double GetResult() override {
    loaded(QStringLiteral("GetResult"));
    return value;
  }
  globals::enumRuleCriteria RuleCriteria() override {
    loaded(QStringLiteral("RuleCriteria"));
    return ruleCriteria;
  }
  globals::enumNumberOfControls NumberOfControls() override {
    loaded(QStringLiteral("NumberOfControls"));
    return numberOfControls;
  }
  int32_t RunID() override {
    loaded(QStringLiteral("RunID"));
    return runID;
  }
  globals::enumQCRunStatus QCRunStatus() override {
    loaded(QStringLiteral("QCRunStatus"));
    return runStatus;
  }
  std::vector<int32_t> GetResultIDs() override {
    loaded(QStringLiteral("GetResultIDs"));
    return resultIDs;
  }
  std::vector<double> GetZScores(globals::enumRuleType enRuleType) override {
    // failingMember matches 'GetZScores' whatever the rule type in the recorded text; operator[]
    // gives an empty within list for an id with no entry.
    const int32_t id = loaded(QStringLiteral("GetZScores %1").arg(enRuleType), QStringLiteral("GetZScores"));
    return enRuleType == globals::RULE_TYPE_ACROSS ? across : withinByResult[id];
  }
  void UpdateEvaluationStatus(globals::typeEvaluateData& objEvaluateData) override {
    // A second update for the same result replaces the first.
    stored[loaded(QStringLiteral("UpdateEvaluationStatus"))] = objEvaluateData;
  }
  void UpdateRunStatus(globals::enumQCRunStatus enRunStatus) override {
    loaded(QStringLiteral("UpdateRunStatus %1").arg(enRunStatus), QStringLiteral("UpdateRunStatus"));
  }
  globals::enumQCRunStatus FinalRunStatus() override {
    loaded(QStringLiteral("FinalRunStatus"));
    return finalStatus;
  }
  int16_t NumOfWithinRun() override {
    loaded(QStringLiteral("NumOfWithinRun"));
    return withinRun;
  }
  // Uses call, not loaded, as SetupDBConnection does, so it answers with no result loaded.
  bool PrintQCReport() override {
    call(QStringLiteral("PrintQCReport"));
    return printQC;
  }
  // Bypasses call, so Terminate is recorded but can never be made to fail.
  void Terminate() override {
    calls << QStringLiteral("Terminate");
    m_loaded.reset();
  }
  void SetupDBConnection(const std::shared_ptr<platform::db::Connection>& cnDBConnection) override {
    call(QStringLiteral("SetupDBConnection"));
    connection = cnDBConnection;
  }

 private:
  void call(const QString& text, const QString& member = QString()) {
    calls << text;
    if (failingMember == (member.isEmpty() ? text : member)) throw failure;
  }
  // The failure check comes before the load check, so a named member raises failure even with
  // nothing loaded.
  int32_t loaded(const QString& text, const QString& member = QString()) {
    call(text, member);
    if (!m_loaded) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    return *m_loaded;
  }

  std::optional<int32_t> m_loaded;
};

}  // namespace verdictors::testing
