/*
 * Numbered views of the main database as plain int32_t enumerations: one full list, several client
 * subsets that reuse its numbers, and the kinds of pending work. The enumerations are unscoped and
 * share the namespace, so every enumerator name must be unique across all of them, which the
 * prefixes and distinct names provide. Subset values convert to int32_t implicitly but need a cast
 * to become enumDataMembers.
 */
#pragma once
// The numbered views of the main database that every library names, and the subsets that single
// clients use. Values are interface: stored settings and other libraries use the numbers literally.
#include <cstdint>

namespace strongbox {

// The numbering has gaps (7 to 10, 13 to 19, 21 to 29 and more), so members cannot be walked by
// counting, and a number in a gap is no member; renumbering breaks stored settings and other
// libraries.
enum enumDataMembers : int32_t {
  INITIAL_VALUE = 0,
  PS_AND_SAMPLES = 1,
  REVIEW_CTL_DATA = 2,
  REVIEW_ADJ_DATA = 3,
  VS_AND_SAMPLES = 4,
  CLS_AND_SAMPLES = 5,
  AS_AND_SAMPLES = 6,
  LIS_TESTS = 11,
  TESTS_KITS_ADJUSTORS = 12,
  CONFIGURATION_ALL = 20,
  CONTROL_NAMES_READ_ONLY = 30,
  TESTS_CONTROLS = 31,
  LEVELS = 32,
  CONTROLS_DATA = 33,
  ACTIVE_TEST_NAMES_READ_ONLY = 34,
  TESTS = 35,
  CONTROL_RESULTS_CALCULATED_ANSWERS = 36,
  CONTROL_LOT_NUMBERS_READ_ONLY = 37,
  CONTROL_LEVEL_NUMBERS_READ_ONLY = 38,
  LEVELS_FOR_TEST = 39,
  RESULTS_FOR_CONTROL_LEVEL = 40,
  CONTROL_RESULTS_FOR_TEST = 41,
  Samples = 50,
  ADJUSTORS_AND_AS = 52,
  ADJUSTMENT_HISTORIES = 53,
  Kits = 54,
  Results = 55,
  SD_AND_MEAN_FOR_A_CONTROL_RESULT = 56,
  ADJUSTMENTS_DATA = 60,
  TESTS_WITH_ADJUSTMENTS = 61,
  ADJUSTMENT_DETAILS = 62,
  ADJUSTORS_DATA = 63,
  REVIEW_RESULTS = 70,
  TEST_RANGES = 71,
  RESULTS_DATA = 80,
  PATIENT_SAMPLE_DATA = 81,
  CONTROLS_AND_CLS_DATA = 82,
  TESTS_AND_TESTRANGES = 83,
  TEST_VOLUMES = 90,
  LABEL_CONFIG = 100,
  CONTROL_LEVEL_RESULTS = 101,
  RAW_DATA = 102,
  KITS_RESULTS_SAMPLES_LISTESTS_OJ = 103,
  DILUTION_FACTORS = 104,
  REPETITIVE_TEST_RESULTS = 105,
  BATCH_NONADJ_RESULTS = 106,
  BATCH_ADJ_RESULTS = 107,
  QC_RUN_DATA = 108,
  TESTS_WITH_QC_RUNS = 109,
  INSTRUMENT_SLOPE = 110,
  ASSAY_SLOPE = 111,
  PRIOR_ADJUSTMENT = 112,
  INTERCEPT_GUIDELINE_DATA = 113,
  RATIO_DEFS = 114,
  RATIO_TESTS = 115,
  RATIO_RESULTS = 116,
  RATIODEFS_AND_RATIORESULTS = 117,
};

// Each value equals a main member: 20 CONFIGURATION_ALL, 35 TESTS, 50 Samples, 52
// ADJUSTORS_AND_AS, 53 ADJUSTMENT_HISTORIES, 54 Kits, 55 Results, 56
// SD_AND_MEAN_FOR_A_CONTROL_RESULT; the names differ, the numbers must not.
enum enumReckonerDataMembers : int32_t {
  RM_CONFIGURATION = 20,
  RM_TESTS = 35,
  RM_SAMPLES = 50,
  RM_ADJUSTOR_SAMPLES = 52,
  RM_KIT_ADJUSTMENTS = 53,
  RM_KITS = 54,
  RM_RESULTS = 55,
  RM_CONTROL_INFO = 56,
};

// The same numbers as the matching main members: 20, 35, 52, 54 and 55.
enum enumFrontdeskDataMembers : int32_t {
  HC_CONFIGURATION = 20,
  HC_TESTS = 35,
  HC_ADJUSTOR_SAMPLES = 52,
  HC_KITS = 54,
  HC_RESULTS = 55,
};

// Values 30 to 39 match the main members of the same names without the QCDE_ prefix.
enum enumControlDataEntryDataMembers : int32_t {
  QCDE_CONTROL_NAMES_READ_ONLY = 30,
  QCDE_TESTS_CONTROLS = 31,
  QCDE_LEVELS = 32,
  QCDE_CONTROLS_DATA = 33,
  QCDE_ACTIVE_TEST_NAMES_READ_ONLY = 34,
  QCDE_TESTS = 35,
  QCDE_CONTROL_RESULTS_CALCULATED_ANSWERS = 36,
  QCDE_CONTROL_LOT_NUMBERS_READ_ONLY = 37,
  QCDE_CONTROL_LEVEL_NUMBERS_READ_ONLY = 38,
  QCDE_LEVELS_FOR_TEST = 39,
};

// Its numbers 1 to 4 are also those of PS_AND_SAMPLES to VS_AND_SAMPLES, whose names do not line
// up with these, so a bare number does not say which list it came from.
enum enumWorkListDataMembers : int32_t {
  PATIENTS = 1,
  CONTROLS_ = 2,
  ADJUSTORS = 3,
  VERIFIERS = 4,
};

enum enumLISDataMembers : int32_t {
  LISTESTS = 11,
  TESTSKITSADJUSTORS = 12,
};

enum enumConfigDataMembers : int32_t {
  CONFIGURATION = 20,
};

// The kinds of pending work that the toolbar counts and clears.
enum enumRecords : int32_t {
  PENDING_SAMPLES = 1,
  RESULTS_IN_PROGRESS = 2,
  PENDING_LIS = 3,
};

// The public class the enumerations above belong to; it has no operations of its own.
class DataMembers {
 public:
  using enumDataMembers = strongbox::enumDataMembers;
  using enumReckonerDataMembers = strongbox::enumReckonerDataMembers;
  using enumFrontdeskDataMembers = strongbox::enumFrontdeskDataMembers;
  using enumControlDataEntryDataMembers = strongbox::enumControlDataEntryDataMembers;
  using enumWorkListDataMembers = strongbox::enumWorkListDataMembers;
  using enumLISDataMembers = strongbox::enumLISDataMembers;
  using enumConfigDataMembers = strongbox::enumConfigDataMembers;
  using enumRecords = strongbox::enumRecords;
};

}  // namespace strongbox
