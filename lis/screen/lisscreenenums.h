#pragma once
// The data members of the LIS screen (their numbers are the data layer's), the one test that runs as
// a repeat series on patients, and the number raised when a follow-up sample's first sample is gone.
#include "platform/core/error.h"

#include <cstdint>

namespace hostpanel {

enum enumLISScreenDataMembers : int32_t {
  ADJUSTMENT_HISTORIES = 53,
  CONFIGURATION_ALL = 20,
  CONTROLS_AND_CLS_DATA = 82,
  PATIENT_SAMPLE_DATA = 81,
  RESULTS_DATA = 80,
  TESTS_AND_TESTRANGES = 83,
  LIS_TESTS = 11,
  RESULTS_ONLY = 55,
  RESULTS_SEND_TAG_ONLY = 103,
  REPETITIVE_TEST_RESULTS = 105
};

// Fixed, not a setting: the home screen layer makes the follow-up samples of the same test.
inline constexpr int32_t kRepeatSeriesTestID = 46;
inline constexpr int32_t kLinkedSampleWithoutResults = 31592;
// A finished result whose sample has no accession number: nothing names its specimen to the LIS, so
// automatic sending holds it back and says so.
inline constexpr int32_t kResultWithoutSpecimenHeld = platform::objectError(0x80047CE4u);

}  // namespace hostpanel
