#pragma once
// The QC run bookkeeping that the QC rule evaluation works through: it loads one finished control
// result, tells in what state the result's QC run is (opening a new run for a result that has none),
// serves the run's result ids, the level's limits and the z-score histories, and stores the verdicts,
// the run's outcome, the test's in-control state and the failed flags. It works on its caller's
// connection and opens none of its own; nothing is rolled back.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "globals/varenluxglobals.h"

namespace platform::db {
class Connection;
}

namespace strongbox {

class IQCSupportArchive {
 public:
  virtual ~IQCSupportArchive() = default;

  // Loads one control result with its test (and, for the single rule, its level's limits),
  // replacing the loaded one. No such control result, or no such level: 0x80047E38.
  virtual void Init(int32_t lResultID) = 0;
  virtual QString GetTestName() = 0;
  virtual double GetHighLimit() = 0;
  virtual double GetLowLimit() = 0;
  virtual double GetResult() = 0;
  virtual globals::enumRuleCriteria RuleCriteria() = 0;
  virtual globals::enumNumberOfControls NumberOfControls() = 0;
  // The loaded result's run; 0 while it is in none.
  virtual int32_t RunID() = 0;
  // 3 too few, 4 too many, 5 complete, 6 nothing to evaluate yet, 7 not valid for QC; a valid result
  // in no run first opens a new run of its test.
  virtual globals::enumQCRunStatus QCRunStatus() = 0;
  // The run's valid results, newest first (single rule: all; multirules: the newest of each level),
  // each with its evaluation row ready to be filled.
  virtual std::vector<int32_t> GetResultIDs() = 0;
  // Newest first, at most 12, ending before the first result of a failed run: 40 the loaded
  // result's level, 41 every level of its test.
  virtual std::vector<double> GetZScores(globals::enumRuleType enRuleType) = 0;
  // Writes the loaded result's evaluation into its row of its run.
  virtual void UpdateEvaluationStatus(globals::typeEvaluateData& objEvaluateData) = 0;
  // Stores the run's outcome from the answer of QCRunStatus (3, 4 or 5), the test's in-control state
  // and, after a failure, the failed flags.
  virtual void UpdateRunStatus(globals::enumQCRunStatus enRunStatus) = 0;
  virtual globals::enumQCRunStatus FinalRunStatus() = 0;
  // The valid results of the loaded result's level in its run.
  virtual int16_t NumOfWithinRun() = 0;
  // The configuration asks for the QC rules report to be printed automatically.
  virtual bool PrintQCReport() = 0;
  // Releases the loaded result; the connection stays.
  virtual void Terminate() = 0;
  // Keeps the caller's open connection for every later query; it is never closed here.
  virtual void SetupDBConnection(const std::shared_ptr<platform::db::Connection>& cnDBConnection) = 0;
};

}  // namespace strongbox
