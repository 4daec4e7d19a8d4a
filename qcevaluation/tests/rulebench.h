#pragma once
// A control result under evaluation without a database: its value and limits, its z-score
// histories and its level's share of the run answered from plain fields, and the evaluation
// the rules write into.
#include <QString>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "qcevaluation/evaluationrecorder.h"
#include "qcevaluation/iqcrulesource.h"
#include "qcevaluation/verdictorserrors.h"
#include "qcevaluation/verdictorsevaluate.h"
#include "qcevaluation/zscorelists.h"

namespace verdictors::testing {

class TableRuleSource : public IQCRuleSource {
 public:
  double GetResult() override { return value; }
  double GetHighLimit() override { return highLimit; }
  double GetLowLimit() override { return lowLimit; }
  std::vector<double> GetZScores(globals::enumRuleType enRuleType) override {
    requestedRuleTypes.push_back(enRuleType);
    if (enRuleType == globals::RULE_TYPE_WITHIN) return within;
    if (enRuleType == globals::RULE_TYPE_ACROSS) return across;
    raiseVerdictorsError();
  }
  int16_t NumOfWithinRun() override {
    if (withinRunError) throw platform::Error(kVerdictorsError, QString(), QString());
    return withinRun;
  }

  double value = 0;
  double highLimit = 0;
  double lowLimit = 0;
  std::vector<double> within;
  std::vector<double> across;
  int16_t withinRun = 1;
  bool withinRunError = false;
  std::vector<globals::enumRuleType> requestedRuleTypes;
};

struct RuleBench {
  TableRuleSource source;
  VerdictorsEvaluate evaluation;
  EvaluationRecorder recorder{evaluation};
  ZScoreLists zScores;

  // The stored statuses in rule index order, grouped as
  // single | 1-3s | 2-2s within, across | R-4s | 3-1s w a | 2of3-2s w a | 4-1s w a | 7T | 6x w a |
  // 8x w a | 9x w a | 10x w a | 12x w a, e.g. "0 1 11 1 00 00 15 5 00 00 00 00 00".
  std::string statuses() const {
    const globals::typeEvaluateData record = recorder.GetEvaluateData();
    static const int groupEnds[] = {0, 1, 3, 4, 6, 8, 10, 11, 13, 15, 17, 19, 21};
    std::string text;
    int group = 0;
    for (int index = 0; index < kRuleCount; ++index) {
      text += std::to_string(record.RuleStatus[static_cast<size_t>(index)]);
      if (index == groupEnds[group] && index + 1 < kRuleCount) {
        text += ' ';
        ++group;
      }
    }
    return text;
  }
};

inline const std::string kNothingStored = "0 0 00 0 00 00 00 0 00 00 00 00 00";

}  // namespace verdictors::testing
