/*
 * Checks the shared type library against fixed numbers and behaviour: a chosen set of enumerators
 * must keep the values stored in database columns and event data, default-constructed records must
 * start at zero, empty or "not evaluated", and recordIn must reach a record inside a QVariant by
 * reference. The tests share no state. Each one reads only the header's declarations.
 */
#include "globals/varenluxglobals.h"

#include <gtest/gtest.h>

#include <QVariant>

using namespace globals;

namespace {
// One row of the value table: the constant's name for the failure message, its declared value and
// the number it must have.
struct StoredValue {
  const char* name;
  int32_t declared;
  int32_t stored;
};
}  // namespace

// The numbers that go into database columns and event data, as the stored tables give them.
TEST(VarenluxGlobals, StoredValuesMatchTheTables) {
  // The numbers are written out rather than taken from the header, so renumbering any listed
  // enumerator fails this test even where the code still compiles and agrees with itself.
  const StoredValue table[] = {
      {"SAMPLE_PATIENT", SAMPLE_PATIENT, 1},
      {"SAMPLE_VERIFIER", SAMPLE_VERIFIER, 4},
      {"STATUS_IN_PROCESS", STATUS_IN_PROCESS, 1},
      {"STATUS_WAITING_FOR_ADJUSTMENT", STATUS_WAITING_FOR_ADJUSTMENT, 2},
      {"STATUS_HELD", STATUS_HELD, 3},
      {"STATUS_FINISHED", STATUS_FINISHED, 20},
      {"STATUS_KIT_NEVER_ADJUSTED", STATUS_KIT_NEVER_ADJUSTED, 30},
      {"STATUS_KIT_EXPIRED", STATUS_KIT_EXPIRED, 31},
      {"STATUS_ADJUSTMENT_OVERDUE", STATUS_ADJUSTMENT_OVERDUE, 32},
      {"STATUS_TEMPERATURE_CONDITION", STATUS_TEMPERATURE_CONDITION, 33},
      {"STATUS_NO_USABLE_ADJUSTMENT", STATUS_NO_USABLE_ADJUSTMENT, 40},
      {"STATUS_COUNT_TOO_LOW", STATUS_COUNT_TOO_LOW, 42},
      {"STATUS_LOT_MISMATCH", STATUS_LOT_MISMATCH, 51},
      {"STATUS_DILUTION_NOT_ALLOWED", STATUS_DILUTION_NOT_ALLOWED, 60},
      {"STATUS_DILUTION_MISSING", STATUS_DILUTION_MISSING, 61},
      {"STATUS_NO_DILUTION_CUP", STATUS_NO_DILUTION_CUP, 63},
      {"TEMP_INCUBATOR_TOO_COLD", TEMP_INCUBATOR_TOO_COLD, 3},
      {"TEMP_LUMINOMETER_TOO_WARM", TEMP_LUMINOMETER_TOO_WARM, 200},
      {"RESULT_FLAG_NONE", RESULT_FLAG_NONE, 255},
      {"CALIBRATION_TWO_LEVEL_MEASURING", CALIBRATION_TWO_LEVEL_MEASURING, 4},
      {"CALIBRATION_ABANDONED", CALIBRATION_ABANDONED, 9},
      {"CALIBRATION_ADJUSTED", CALIBRATION_ADJUSTED, 10},
      {"CALIBRATION_SETUP_LEVEL1", CALIBRATION_SETUP_LEVEL1, 13},
      {"CALIBRATION_SETUP_LEVEL2", CALIBRATION_SETUP_LEVEL2, 14},
      {"CALIBRATION_FAILED_LEVEL_MISSING", CALIBRATION_FAILED_LEVEL_MISSING, 16},
      {"ADJUSTOR_CLOSED", ADJUSTOR_CLOSED, 20},
      {"ADJUSTOR_SETUP", ADJUSTOR_SETUP, 21},
      {"ADJUSTOR_CV_TOO_HIGH", ADJUSTOR_CV_TOO_HIGH, 22},
      {"ADJUSTOR_TEMPERATURE", ADJUSTOR_TEMPERATURE, 100},
      {"REAGENT_READY", REAGENT_READY, 10},
      {"REAGENT_TESTS_LOW", REAGENT_TESTS_LOW, 200},
      {"QCR_FAILED_HIGH", QCR_FAILED_HIGH, 3},
      {"QCR_NOT_ENOUGH_DATA", QCR_NOT_ENOUGH_DATA, 5},
      {"QC_RUN_TOO_MANY_RESULTS", QC_RUN_TOO_MANY_RESULTS, 4},
      {"QC_RUN_RESULT_NOT_VALID", QC_RUN_RESULT_NOT_VALID, 7},
      {"RULE_TYPE_WITHIN", RULE_TYPE_WITHIN, 40},
      {"RULE_TYPE_ACROSS", RULE_TYPE_ACROSS, 41},
      {"RULE_CRITERIA_MULTIRULES_NX", RULE_CRITERIA_MULTIRULES_NX, 3},
      {"NUMBER_OF_CONTROLS_SIX", NUMBER_OF_CONTROLS_SIX, 6},
      {"CONTROL_NOT_EVALUATED", CONTROL_NOT_EVALUATED, 2},
      {"LONG_CYCLE_MODE", LONG_CYCLE_MODE, 2},
      {"SIMPLIFIEDCHINESE", SIMPLIFIEDCHINESE, 8},
      {"RUSSIAN", RUSSIAN, 9},
      {"ISO_DATE", ISO_DATE, 3},
      {"MILITARY_TIME", MILITARY_TIME, 2},
      {"EUROPEAN_DECIMAL", EUROPEAN_DECIMAL, 2},
      {"adjustorlog", adjustorlog, 2},
      {"PatientZEP", PatientZEP, 5},
      {"EventLog", EventLog, 10},
      {"Verdictors", Verdictors, 14},
      {"SEVERE_ONLY", SEVERE_ONLY, 3},
  };
  // The name streamed after the expectation says which constant drifted.
  for (const auto& row : table) EXPECT_EQ(row.declared, row.stored) << row.name;
}

// Operations that fill nothing hand back a default record, so every field checked here must start
// at zero or empty.
TEST(VarenluxGlobals, RecordsStartAsZerosAndEmptyTexts) {
  const typeSampleInfo sample;
  EXPECT_EQ(sample.lSampleID, 0);
  EXPECT_EQ(sample.enSampleType, 0);
  EXPECT_TRUE(sample.sAccessionNum.isEmpty());
  EXPECT_EQ(sample.enStatus, 0);
  EXPECT_EQ(sample.lDilution, 0);

  const typeDoseResult dose;
  EXPECT_EQ(dose.dDose, 0.0);
  EXPECT_EQ(dose.lFlag, 0);

  const typeReagentSeverity severity;
  EXPECT_EQ(severity.lAdjustmentHistoryID, 0);
  EXPECT_EQ(severity.dtCalibrationDate, 0.0);
  EXPECT_EQ(severity.dtNextDueDate, 0.0);
  EXPECT_EQ(severity.lSeverity, 0);
  EXPECT_EQ(severity.dtKitExpiration, 0.0);
  EXPECT_EQ(severity.enCalibrationStatus, 0);

  const typeEvaluateData evaluation;
  // All 22 rule slots, not just the first, must start at QCR_NOT_EVALUATE, the value 0.
  for (int32_t status : evaluation.RuleStatus) EXPECT_EQ(status, QCR_NOT_EVALUATE);
  EXPECT_EQ(evaluation.OverallStatus, QCR_NOT_EVALUATE);
  EXPECT_FALSE(evaluation.Complete);
}

// Screen events hand the record to subscribers inside one QVariant; a subscriber reads and may change
// the publisher's copy through it.
TEST(VarenluxGlobals, RecordsTravelInAVariantByReference) {
  // The record is put in the variant the way a publisher would before handing it to subscribers.
  QVariant data = QVariant::fromValue(typeResultID{812, SAMPLE_CONTROL, 3});
  auto* record = recordIn<typeResultID>(data);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->lResultID, 812);
  EXPECT_EQ(record->enSampleType, SAMPLE_CONTROL);
  EXPECT_EQ(record->ReplicateNum, 3);
  // The write goes through the pointer into the variant's own copy, so reading the variant again
  // below sees 4.
  record->ReplicateNum = 4;
  EXPECT_EQ(data.value<typeResultID>().ReplicateNum, 4);
  // recordIn compares the variant's meta type, so asking for another record type gets nullptr
  // rather than a wrong cast.
  EXPECT_EQ(recordIn<typeSampleInfo>(data), nullptr);
  QVariant empty;
  // A default QVariant holds no type, so the meta type check fails and nullptr comes back.
  EXPECT_EQ(recordIn<typeResultID>(empty), nullptr);
}
