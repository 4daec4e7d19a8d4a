#pragma once
// The evaluation of one control result: a status per rule and the overall verdict derived from them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "globals/varenluxglobals.h"

namespace verdictors {

// Position of each rule in the evaluation record; also the rule index the rules report under.
enum enumRuleIndex : int32_t {
  Rule_Single = 0,
  Rule_1_3s = 1,
  Rule_2_2s_Within = 2,
  Rule_2_2s_Across = 3,
  Rule_R_4s_Across = 4,
  Rule_3_1s_Within = 5,
  Rule_3_1s_Across = 6,
  Rule_2of3_2s_Within = 7,
  Rule_2of3_2s_Across = 8,
  Rule_4_1s_Within = 9,
  Rule_4_1s_Across = 10,
  Rule_7t_Within = 11,
  Rule_6x_Within = 12,
  Rule_6x_Across = 13,
  Rule_8x_Within = 14,
  Rule_8x_Across = 15,
  Rule_9x_Within = 16,
  Rule_9x_Across = 17,
  Rule_10x_Within = 18,
  Rule_10x_Across = 19,
  Rule_12x_Within = 20,
  Rule_12x_Across = 21,
};
inline constexpr int32_t kRuleCount = 22;

// One rule's property: its let stores the status through LetRule, its get reads it back.
#define VERDICTORS_RULE_PROPERTY(rule)                                                          \
  void rule(globals::enumRuleEvaluateStatus status) { LetRule(enumRuleIndex::rule, status); } \
  globals::enumRuleEvaluateStatus rule() const { return GetRule(enumRuleIndex::rule); }

class VerdictorsEvaluate {
 public:
  // Stores the status as given (no range check); a failing one marks the whole evaluation failed.
  void LetRule(enumRuleIndex rule, globals::enumRuleEvaluateStatus status);
  globals::enumRuleEvaluateStatus GetRule(enumRuleIndex rule) const;

  // The rules' properties, in the order of the interface (R-4s and 7T stand elsewhere in the index).
  VERDICTORS_RULE_PROPERTY(Rule_Single)
  VERDICTORS_RULE_PROPERTY(Rule_1_3s)
  VERDICTORS_RULE_PROPERTY(Rule_2_2s_Within)
  VERDICTORS_RULE_PROPERTY(Rule_2_2s_Across)
  VERDICTORS_RULE_PROPERTY(Rule_2of3_2s_Within)
  VERDICTORS_RULE_PROPERTY(Rule_2of3_2s_Across)
  VERDICTORS_RULE_PROPERTY(Rule_R_4s_Across)
  VERDICTORS_RULE_PROPERTY(Rule_3_1s_Within)
  VERDICTORS_RULE_PROPERTY(Rule_3_1s_Across)
  VERDICTORS_RULE_PROPERTY(Rule_4_1s_Within)
  VERDICTORS_RULE_PROPERTY(Rule_4_1s_Across)
  VERDICTORS_RULE_PROPERTY(Rule_6x_Within)
  VERDICTORS_RULE_PROPERTY(Rule_6x_Across)
  VERDICTORS_RULE_PROPERTY(Rule_7t_Within)
  VERDICTORS_RULE_PROPERTY(Rule_8x_Within)
  VERDICTORS_RULE_PROPERTY(Rule_8x_Across)
  VERDICTORS_RULE_PROPERTY(Rule_9x_Within)
  VERDICTORS_RULE_PROPERTY(Rule_9x_Across)
  VERDICTORS_RULE_PROPERTY(Rule_10x_Within)
  VERDICTORS_RULE_PROPERTY(Rule_10x_Across)
  VERDICTORS_RULE_PROPERTY(Rule_12x_Within)
  VERDICTORS_RULE_PROPERTY(Rule_12x_Across)

  // QCR_FAILED once any rule stored 2, 3 or 4 since Init, else QCR_PASSED.
  globals::enumRuleEvaluateStatus Rule_Status() const;
  // Every evaluation this library stores is complete.
  bool Rule_Complete() const { return true; }
  // Clears the failed mark; the stored statuses stay.
  void Init();

 private:
  void UpdateOverallStatus(globals::enumRuleEvaluateStatus status);

  std::array<globals::enumRuleEvaluateStatus, kRuleCount> m_statuses{};
  bool m_failed = false;
};

#undef VERDICTORS_RULE_PROPERTY

}  // namespace verdictors
