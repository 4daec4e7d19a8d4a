/*
 * Checks the record behind one result's evaluation: 22 rule statuses by rule index, plus an
 * overall status that a failing status turns to failed and keeps failed until Init.
 * VerdictorsEvaluate is driven directly through LetRule, GetRule and the named rule properties,
 * whose indices do not follow their listing order. EvaluationRecorder, reached through RuleBench,
 * sets statuses by raw index and hands back the record as typeEvaluateData with its overall status
 * and complete flag. An index outside 0 to 21 is refused with the recorder's error and leaves the
 * record untouched.
 */
#include "qcevaluation/verdictorsevaluate.h"

#include <gtest/gtest.h>

#include "platform/core/testing/errorcapture.h"
#include "qcevaluation/evaluationrecorder.h"
#include "qcevaluation/tests/rulebench.h"

namespace verdictors {

using namespace globals;
namespace {

using platform::testing::expectedError;
using testing::kNothingStored;
using testing::RuleBench;

TEST(VerdictorsEvaluate, ANewEvaluationIsUnjudgedPassedAndComplete) {
  RuleBench bench;
  const typeEvaluateData record = bench.recorder.GetEvaluateData();
  EXPECT_EQ(bench.statuses(), kNothingStored);
  EXPECT_EQ(record.OverallStatus, QCR_PASSED);
  EXPECT_TRUE(record.Complete);
}

TEST(VerdictorsEvaluate, OnlyFailingStatusesFailTheEvaluation) {
  struct Case {
    int32_t status;
    int32_t overall;
  };
  // Only QCR_FAILED, QCR_FAILED_HIGH and QCR_FAILED_LOW fail the overall status. Not-evaluated,
  // not-enough-data and values outside the enumeration such as 7 and -3 are stored as given and
  // leave it passed.
  const Case cases[] = {{QCR_NOT_EVALUATE, 1}, {QCR_PASSED, 1},          {QCR_FAILED, 2}, {QCR_FAILED_HIGH, 2},
                        {QCR_FAILED_LOW, 2},   {QCR_NOT_ENOUGH_DATA, 1}, {7, 1},          {-3, 1}};
  for (const Case& c : cases) {
    VerdictorsEvaluate evaluation;
    evaluation.LetRule(Rule_9x_Across, static_cast<enumRuleEvaluateStatus>(c.status));
    EXPECT_EQ(evaluation.GetRule(Rule_9x_Across), c.status) << "stored unchanged";
    EXPECT_EQ(evaluation.Rule_Status(), c.overall) << "status " << c.status;
  }
}

// The overall status records whether any failure was let since the last Init, not what the
// statuses are now: here Rule_2_2s_Across ends passed yet the evaluation stays failed.
TEST(VerdictorsEvaluate, AFailureOutlivesALaterPassUntilInit) {
  VerdictorsEvaluate evaluation;
  evaluation.LetRule(Rule_2_2s_Across, QCR_FAILED_HIGH);
  evaluation.LetRule(Rule_2_2s_Across, QCR_PASSED);
  EXPECT_EQ(evaluation.GetRule(Rule_2_2s_Across), QCR_PASSED);
  EXPECT_EQ(evaluation.Rule_Status(), QCR_FAILED);

  // Init resets only the overall status; the stored rule statuses survive it.
  evaluation.Init();
  EXPECT_EQ(evaluation.Rule_Status(), QCR_PASSED);
  evaluation.LetRule(Rule_Single, QCR_FAILED_LOW);
  evaluation.Init();
  EXPECT_EQ(evaluation.GetRule(Rule_Single), QCR_FAILED_LOW) << "Init keeps the statuses";
  EXPECT_EQ(evaluation.Rule_Status(), QCR_PASSED);
}

TEST(VerdictorsEvaluate, EachRulePropertyStoresAtItsOwnIndex) {
  struct Property {
    const char* name;
    void (*let)(VerdictorsEvaluate&, enumRuleEvaluateStatus);
    enumRuleEvaluateStatus (*get)(const VerdictorsEvaluate&);
    enumRuleIndex index;
  };
// Each rule name serves as a setter taking a status, a getter taking none and an enumRuleIndex
// value, so one macro builds all three.
#define PROPERTY(rule)                                                                  \
  Property {                                                                            \
    #rule, [](VerdictorsEvaluate& e, enumRuleEvaluateStatus s) { e.rule(s); },          \
        [](const VerdictorsEvaluate& e) { return e.rule(); }, enumRuleIndex::rule       \
  }
  const Property properties[] = {
      PROPERTY(Rule_Single),         PROPERTY(Rule_1_3s),           PROPERTY(Rule_2_2s_Within),
      PROPERTY(Rule_2_2s_Across),    PROPERTY(Rule_2of3_2s_Within), PROPERTY(Rule_2of3_2s_Across),
      PROPERTY(Rule_R_4s_Across),    PROPERTY(Rule_3_1s_Within),    PROPERTY(Rule_3_1s_Across),
      PROPERTY(Rule_4_1s_Within),    PROPERTY(Rule_4_1s_Across),    PROPERTY(Rule_6x_Within),
      PROPERTY(Rule_6x_Across),      PROPERTY(Rule_7t_Within),      PROPERTY(Rule_8x_Within),
      PROPERTY(Rule_8x_Across),      PROPERTY(Rule_9x_Within),      PROPERTY(Rule_9x_Across),
      PROPERTY(Rule_10x_Within),     PROPERTY(Rule_10x_Across),     PROPERTY(Rule_12x_Within),
      PROPERTY(Rule_12x_Across),
  };
#undef PROPERTY
  // The listing follows the property names and the indices follow the record's layout: R-4s across
  // sits at 4, the 2-of-3 rules at 7 and 8, and 7T at 11.
  const int expectedIndex[] = {0, 1, 2, 3, 7, 8, 4, 5, 6, 9, 10, 12, 13, 11, 14, 15, 16, 17, 18, 19, 20, 21};
  ASSERT_EQ(std::size(properties), static_cast<size_t>(kRuleCount));
  for (size_t i = 0; i < std::size(properties); ++i) {
    const Property& p = properties[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.index, expectedIndex[i]);
    VerdictorsEvaluate evaluation;
    p.let(evaluation, QCR_FAILED_LOW);
    EXPECT_EQ(p.get(evaluation), QCR_FAILED_LOW);
    // Only the property's own index changes; every other slot keeps QCR_NOT_EVALUATE.
    for (int32_t index = 0; index < kRuleCount; ++index)
      EXPECT_EQ(evaluation.GetRule(static_cast<enumRuleIndex>(index)), index == p.index ? QCR_FAILED_LOW : QCR_NOT_EVALUATE);
    EXPECT_EQ(evaluation.Rule_Status(), QCR_FAILED) << "a let goes through the overall status";
  }
}

TEST(EvaluationRecorder, TheRecordCarriesEveryRuleAtItsIndex) {
  RuleBench bench;
  for (int32_t index = 0; index < kRuleCount; ++index)
    bench.recorder.SetEvaluationStatus(index, static_cast<enumRuleEvaluateStatus>(index % 2 == 0 ? 1 : 5));
  EXPECT_EQ(bench.statuses(), "1 5 15 1 51 51 51 5 15 15 15 15 15");
  // This replaces rule 21's earlier 5, and the failing status turns the overall status to failed.
  bench.recorder.SetEvaluationStatus(Rule_12x_Across, QCR_FAILED_LOW);
  const typeEvaluateData record = bench.recorder.GetEvaluateData();
  EXPECT_EQ(record.RuleStatus[21], QCR_FAILED_LOW);
  EXPECT_EQ(record.OverallStatus, QCR_FAILED);
  EXPECT_TRUE(record.Complete);
}

TEST(EvaluationRecorder, AnIndexOutsideTheRecordIsRefusedAndChangesNothing) {
  // Just past the end, below zero and far out each raise kVerdictorsError from SetEvaluationStatus
  // before anything is written.
  for (const int32_t index : {22, -1, 1000}) {
    RuleBench bench;
    const platform::Error error = expectedError([&] { bench.recorder.SetEvaluationStatus(index, QCR_FAILED_HIGH); });
    EXPECT_EQ(error.number(), kVerdictorsError);
    EXPECT_EQ(error.source(), "|Verdictors::SetEvaluationStatus");
    EXPECT_EQ(bench.statuses(), kNothingStored);
    EXPECT_EQ(bench.evaluation.Rule_Status(), QCR_PASSED);
  }
}

}  // namespace
}  // namespace verdictors
