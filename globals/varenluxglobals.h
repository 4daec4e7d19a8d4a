#pragma once
// The shared enumerations and records of the workstation's type library. Every library and program
// names statuses, sample types, formats and the records that travel between result calculation, the
// home screen layer and the screens by these declarations, so the numbers live in one place.
//
// Enumerations are plain (unscoped) with a 32-bit base: their values are stored in database columns
// and compared with stored numbers, and a stored value outside the members must still fit.
//
// Records are plain structs, every field zero or empty until set, because the operations that return
// them hand back "a record of zeros" when they fill nothing. They travel in a QVariant by reference on
// the event channels: the publisher wraps one with QVariant::fromValue, a subscriber reaches it with
// recordIn below.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>

namespace globals {

// ---------------------------------------------------------------------------------------------
// Samples and results
// ---------------------------------------------------------------------------------------------

// Sam_Type, Res_Type, LISTst_SampleType.
enum enumSampleType : int32_t {
  SAMPLE_PATIENT = 1,
  SAMPLE_CONTROL = 2,
  SAMPLE_ADJUSTOR = 3,
  SAMPLE_VERIFIER = 4,
};

// One status for samples (Sam_Status) and results (Res_Status): below 20 unfinished; 20 and above
// finished; for results 20 to 39 finished with a dose, 40 and above finished without a reportable
// dose. Statuses only rise, except the one step from 2 back to 1. The comment of each member says who
// sets it.
enum enumStatus : int32_t {
  STATUS_PENDING = 0,                    // sample waiting to be run (default); tube: empty position
  STATUS_IN_PROCESS = 1,                 // in process, no longer waiting for an adjustment
  STATUS_WAITING_FOR_ADJUSTMENT = 2,     // result created while its kit awaits an adjustment
  STATUS_HELD = 3,                       // held while the kit's two-level adjustment runs
  STATUS_FINISHED = 20,                  // finished with a valid adjustment; counted adjustor replicate
  STATUS_KIT_NEVER_ADJUSTED = 30,        // finished, kit never adjusted
  STATUS_KIT_EXPIRED = 31,               // finished, kit expired
  STATUS_ADJUSTMENT_OVERDUE = 32,        // finished, adjustment overdue
  STATUS_TEMPERATURE_CONDITION = 33,     // a status 20..29 given to a tube with a temperature mark
  STATUS_NO_USABLE_ADJUSTMENT = 40,      // no usable adjustment; tube not recognised; no carousel position
  STATUS_REAGENT_FAULT = 41,             // control byte 247; serving position's reagent level 3 or 4; white tube
  STATUS_COUNT_TOO_LOW = 42,             // corrected count below IC_MinCPS, or the dose calculation failed
  STATUS_MECHANICAL_ERROR = 43,          // control byte 246 (tube code 246); white tube
  STATUS_TUBE_NOT_RECOGNISED = 44,       // control byte and tube code 244
  STATUS_WHITE_TUBE = 45,                // control byte 250; white indicator bits 7 and 0
  STATUS_BAD_BARCODE = 46,               // control byte and tube code 251
  STATUS_BAD_LINE_UP = 47,               // control byte and tube code 249
  STATUS_TUBE_UNKNOWN = 48,              // control byte and tube code 243
  STATUS_ANALYSER_ERROR = 49,            // control byte 237
  STATUS_LOT_MISMATCH = 51,              // neither lot of the serving position carries the tube's assay lot
  STATUS_NO_REAGENT = 55,                // tube code 247; no test on the serving position
  STATUS_NO_SAMPLE = 56,                 // tube code 250
  STATUS_INTERRUPTED = 57,               // never measured: its run stopped and the analyser began a new one
  STATUS_DILUTION_NOT_ALLOWED = 60,      // control byte and tube code 245; wrong total dilution for the formula
  STATUS_DILUTION_MISSING = 61,          // on-line dilution required but missing
  STATUS_NO_DILUTION_FOUND = 62,         // control byte and tube code 252
  STATUS_NO_DILUTION_CUP = 63,           // control byte and tube code 248
};

// The first finished status and the first status without a reportable dose.
inline constexpr int32_t kFirstFinishedStatus = STATUS_FINISHED;
inline constexpr int32_t kFirstStatusWithoutDose = STATUS_NO_USABLE_ADJUSTMENT;

// A statement's text with each "{{Finished}}" replaced by the first finished status, so that no query
// writes the number itself ("Res_Status >= {{Finished}}": finished; "Sam_Status < {{Finished}}": not).
inline QString withFinishedStatus(QString sql) {
  return sql.replace(QStringLiteral("{{Finished}}"), QString::number(kFirstFinishedStatus));
}

// Res_TempStatus and the tube model's marks: incubator marks replace 0 with 3 or 4, luminometer marks
// add 100 or 200 once, so a stored value is 0, 3, 4, 100, 103, 104, 200, 203 or 204.
enum enumTempStatus : int32_t {
  TEMP_OK = 0,
  TEMP_INCUBATOR_TOO_COLD = 3,
  TEMP_INCUBATOR_TOO_WARM = 4,
  TEMP_LUMINOMETER_TOO_COLD = 100,
  TEMP_LUMINOMETER_TOO_WARM = 200,
};

// Res_RatioFlag: the qualitative outcome of a result; 255 (the column default) means no flag. The repeat
// series of the LIS screen counts 0 and 1 as the two outcomes. The members are named after the result
// formatter's flag codes 0 NEG, 1 POS, 2 IND.
enum enumResultFlag : int32_t {
  RESULT_FLAG_NEGATIVE = 0,
  RESULT_FLAG_POSITIVE = 1,
  RESULT_FLAG_INDETERMINATE = 2,
  RESULT_FLAG_NONE = 255,
};

// Res_CalcAnswer and CLR_ZScore hold -999 for "no value".
inline constexpr double kNoValue = -999.0;

// Tests_InControl as the QC bookkeeping writes it, copied into Res_InControl.
enum enumInControlStatus : int32_t {
  IN_CONTROL = 0,
  OUT_OF_CONTROL = 1,
  CONTROL_NOT_EVALUATED = 2,
};

// PS_Sex: 0 not given, 1 male, 2 female.
enum enumSex : int32_t {
  SEX_NOT_GIVEN = 0,
  SEX_MALE = 1,
  SEX_FEMALE = 2,
};

// ---------------------------------------------------------------------------------------------
// Kits and adjustments
// ---------------------------------------------------------------------------------------------

// AdjHist_CalibrationStatus: every value the system writes or tests. 5 to 8 and 15 are never written.
// An adjustment is "in progress" for the status look-up while it is at 1 to 3.
enum enumCalibrationStatus : int32_t {
  CALIBRATION_NEVER_ADJUSTED = 0,          // kit added, never adjusted
  CALIBRATION_ONE_LEVEL_MEASURING = 1,     // one-level adjustment: all replicates loaded
  CALIBRATION_LEVEL1_ONLY = 2,             // two-level: level 1 loaded, level 2 not loaded or withdrawn
  CALIBRATION_LEVEL2_ONLY = 3,             // two-level: level 2 loaded, level 1 not loaded or withdrawn
  CALIBRATION_TWO_LEVEL_MEASURING = 4,     // two-level: both levels loaded
  CALIBRATION_ABANDONED = 9,               // the same level was set up again before the adjustment ran
  CALIBRATION_ADJUSTED = 10,               // slope (and intercept) within the test's limits
  CALIBRATION_FAILED = 11,
  CALIBRATION_FAILED_TEMPERATURE = 12,     // a replicate carries a temperature status
  CALIBRATION_SETUP_LEVEL1 = 13,           // single-level or level-1 adjustor being loaded
  CALIBRATION_SETUP_LEVEL2 = 14,           // level-2 adjustor being loaded
  CALIBRATION_FAILED_LEVEL_MISSING = 16,   // a level is missing when the calculation runs
};

// AS_Status of an adjustor sample; live while below 20.
enum enumAdjustorStatus : int32_t {
  ADJUSTOR_MEASURING = 1,        // all replicates loaded; the statistics run only on a row in 1
  ADJUSTOR_ACCEPTED = 10,        // mean and CV accepted
  ADJUSTOR_CLOSED = 20,          // the home screen layer skips the set-up of a row at 20
  ADJUSTOR_SETUP = 21,           // set-up under way; also withdrawn, or a replicate missing or failed
  ADJUSTOR_CV_TOO_HIGH = 22,     // CV above the test's limit
  ADJUSTOR_TEMPERATURE = 100,    // mean and CV stored, but a replicate carries a temperature status
};

// Adj_Level: 0 the single adjustor of a one-level kit, 1 the low and 2 the high adjustor of a two-level
// kit.
enum enumAdjustorLevel : int32_t {
  ADJUSTOR_LEVEL_SINGLE = 0,
  ADJUSTOR_LEVEL_LOW = 1,
  ADJUSTOR_LEVEL_HIGH = 2,
};

// State of a reagent carousel position on the home screen.
enum enumReagentSeverity : int32_t {
  REAGENT_EMPTY = 0,             // empty position
  REAGENT_NO_FORMULA = 1,        // the test's Tests_Formula is 0
  REAGENT_NO_ACTIVE_KIT = 2,     // no active kit with the position's reagent lot, or no Tests row
  REAGENT_LEVEL_HIGH = 3,        // reagent level above 245 and at most 400
  REAGENT_LEVEL_INVALID = 4,     // reagent level below 0 or above 400
  REAGENT_NOT_ALLOWED = 5,       // reagent number not allowed in the current mode
  REAGENT_READY = 10,            // at least one active kit carries the position's reagent lot
  REAGENT_NO_TESTS_LEFT = 100,
  REAGENT_TESTS_LOW = 200,       // fewer tests left than the configured low limit
};

// Part of a carousel position as the analyser reports it (low two bits of its reagent control byte).
enum enumReagentPart : int32_t {
  REAGENT_PART_0 = 0,
  REAGENT_PART_1 = 1,
  REAGENT_PART_2 = 2,
  REAGENT_PART_3 = 3,
};

// The instrument mode of the home screen layer. Mode 2 runs a 45 s cycle in which the incubator turns
// five positions and the luminometer three per status message; every other value counts as not 2.
// STANDARD_MODE and TURBO_MODE are the names the report writer gives 0 and 1.
enum enumInstrumentMode : int32_t {
  STANDARD_MODE = 0,
  TURBO_MODE = 1,
  LONG_CYCLE_MODE = 2,
};

// ---------------------------------------------------------------------------------------------
// Quality control
// ---------------------------------------------------------------------------------------------

// One QC rule's verdict. Rules store 1, 3, 4 or 5; a rule that did not run keeps 0; 2 occurs only as
// the overall status of a failed evaluation.
enum enumRuleEvaluateStatus : int32_t {
  QCR_NOT_EVALUATE = 0,
  QCR_PASSED = 1,
  QCR_FAILED = 2,
  QCR_FAILED_HIGH = 3,
  QCR_FAILED_LOW = 4,
  QCR_NOT_ENOUGH_DATA = 5,
};

// Status of a QC run; 0 to 4 are stored as QCRun_Status, 5 to 7 are only answered.
enum enumQCRunStatus : int32_t {
  QC_RUN_INCOMPLETE = 0,          // evaluation of the run incomplete
  QC_RUN_PASSED = 1,
  QC_RUN_FAILED = 2,
  QC_RUN_TOO_FEW_RESULTS = 3,     // fewer valid control results than the test's number of controls
  QC_RUN_TOO_MANY_RESULTS = 4,    // more valid control results than that
  QC_RUN_READY = 5,               // complete and ready for evaluation
  QC_RUN_NOT_COMPLETE = 6,        // a result of the run is unfinished, or a new run was opened
  QC_RUN_RESULT_NOT_VALID = 7,    // the loaded result is not valid for QC
};

// Which z-scores a multirule check reads: those of the result's own control level or of every level of
// its test.
enum enumRuleType : int32_t {
  RULE_TYPE_WITHIN = 40,
  RULE_TYPE_ACROSS = 41,
};

// Tests_AcceptCriteria.
enum enumRuleCriteria : int32_t {
  RULE_CRITERIA_NO_ONLINE_QC = 0,
  RULE_CRITERIA_SINGLE_RULE = 1,        // the result against its level's fixed limits
  RULE_CRITERIA_MULTIRULES = 2,
  RULE_CRITERIA_MULTIRULES_NX = 3,      // multirules with the N-on-one-side rules
};

// Tests_NumControls: the number of control levels of a test; the rules handle 2, 3, 4 and 6.
enum enumNumberOfControls : int32_t {
  NUMBER_OF_CONTROLS_TWO = 2,
  NUMBER_OF_CONTROLS_THREE = 3,
  NUMBER_OF_CONTROLS_FOUR = 4,
  NUMBER_OF_CONTROLS_SIX = 6,
};

// ---------------------------------------------------------------------------------------------
// Configuration, reports and the event log
// ---------------------------------------------------------------------------------------------

// IC_Language. Languages 7, 8 and 9 set the font character set of the controls to 162, 134 and 204.
enum enumLanguage : int32_t {
  ENGLISH = 0,
  FRENCH = 1,
  GERMAN = 2,
  ITALIAN = 3,
  PORTUGUESE = 4,
  SPANISH = 5,
  POLISH = 6,
  TURKISH = 7,
  SIMPLIFIEDCHINESE = 8,
  RUSSIAN = 9,
};

// IC_DateFormat, IC_TimeFormat and IC_DecimalFormat.
enum enumDateFormat : int32_t {
  US_DATE = 1,
  EUROPEAN_DATE = 2,
  ISO_DATE = 3,
};

enum enumTimeFormat : int32_t {
  STANDARD_TIME = 1,
  MILITARY_TIME = 2,
};

enum enumDecimalFormat : int32_t {
  US_DECIMAL = 1,
  EUROPEAN_DECIMAL = 2,
};

// The fourteen printed reports; the value chooses the layout file and the data.
enum enumReportName : int32_t {
  AdjustorReport = 1,
  adjustorlog = 2,
  PatientShort = 3,
  PatientLong = 4,
  PatientZEP = 5,
  Control = 6,
  ControlZEP = 7,
  Verifier = 8,
  VerifierZEP = 9,
  EventLog = 10,
  ExportReport = 11,
  LIS = 12,
  Worklist = 13,
  Verdictors = 14,
};

// The event log viewer's selection.
enum enumSeverity : int32_t {
  ALL_EVENTS = 0,
  WARNINGS_ONLY = 1,
  ERRORS_ONLY = 2,
  SEVERE_ONLY = 3,
};

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// A sample as result calculation returns it and as screen event 3 carries it.
struct typeSampleInfo {
  int32_t lSampleID = 0;
  enumSampleType enSampleType = static_cast<enumSampleType>(0);
  QString sAccessionNum;
  enumStatus enStatus = STATUS_PENDING;
  // Left 0 by result calculation; the home screen layer keeps the current dilution of the load chain here.
  int32_t lDilution = 0;
};

// A result as CreateResult returns it and as screen events 1 and 2 carry it.
struct typeResultID {
  int32_t lResultID = 0;
  enumSampleType enSampleType = static_cast<enumSampleType>(0);
  uint8_t ReplicateNum = 0;
};

struct typeControlInfo {
  int32_t lControlID = 0;
  QString sControlName;
  uint8_t byControlLevel = 0;
};

struct typeTubeInfo {
  QString sAccessionNum;
  QString sFirstName;
  QString sLastName;
  enumStatus enStatus = STATUS_PENDING;
};

// A dose and its flag. kNoValue and RESULT_FLAG_NONE mean none; a record of zeros is a result event
// sent before any dose exists.
struct typeDoseResult {
  double dDose = 0.0;
  int32_t lFlag = 0;  // an enumResultFlag value
};

// A kit's reagent severity as GetReagentSeverity answers it.
struct typeReagentSeverity {
  int32_t lAdjustmentHistoryID = 0;
  double dtCalibrationDate = 0.0;   // day count; 0 for a kit never adjusted
  double dtNextDueDate = 0.0;       // day count
  int32_t lSeverity = 0;            // 10 valid, 13 expired, 14 never adjusted, 15 overdue, 16..18 running states
  double dtKitExpiration = 0.0;     // day count
  enumCalibrationStatus enCalibrationStatus = CALIBRATION_NEVER_ADJUSTED;
};

// An adjustor sample; level -1 when no row was found.
struct typeAdjustorLevel {
  int32_t lAdjustorSampleID = 0;
  int32_t lAdjustorLevel = 0;       // an enumAdjustorLevel value, or -1
  int32_t lAdjustorStatus = 0;      // an enumAdjustorStatus value
  int32_t lAdjustmentHistoryID = 0;
};

// An adjustment; status -1 when no row was found.
struct typeAdjustmentStatus {
  int32_t lAdjustmentHistoryID = 0;
  int32_t lCalibrationStatus = 0;   // an enumCalibrationStatus value, or -1
};

// The evaluation of one control result: the 22 rule verdicts by rule index (0 single rule, 1 1-3s,
// 2 2-2s within, 3 2-2s across, 4 R-4s across, 5 3-1s within, 6 3-1s across, 7 2of3-2s within,
// 8 2of3-2s across, 9 4-1s within, 10 4-1s across, 11 7T within, 12 6x within, 13 6x across, 14 8x within,
// 15 8x across, 16 9x within, 17 9x across, 18 10x within, 19 10x across, 20 12x within, 21 12x across),
// then the overall status (1 passed, 2 failed) and the complete flag.
struct typeEvaluateData {
  std::array<int32_t, 22> RuleStatus{};  // enumRuleEvaluateStatus values
  int32_t OverallStatus = QCR_NOT_EVALUATE;
  bool Complete = false;
};

// The record held by an event's data, or nullptr when the data holds something else. The pointer refers
// to the publisher's copy, so a subscriber's change is seen by the publisher, and it lives only for the call.
template <typename Record>
Record* recordIn(QVariant& data) {
  if (data.metaType() != QMetaType::fromType<Record>()) return nullptr;
  return static_cast<Record*>(data.data());
}

}  // namespace globals

Q_DECLARE_METATYPE(globals::typeSampleInfo)
Q_DECLARE_METATYPE(globals::typeResultID)
Q_DECLARE_METATYPE(globals::typeControlInfo)
Q_DECLARE_METATYPE(globals::typeTubeInfo)
Q_DECLARE_METATYPE(globals::typeDoseResult)
Q_DECLARE_METATYPE(globals::typeReagentSeverity)
Q_DECLARE_METATYPE(globals::typeAdjustorLevel)
Q_DECLARE_METATYPE(globals::typeAdjustmentStatus)
Q_DECLARE_METATYPE(globals::typeEvaluateData)
