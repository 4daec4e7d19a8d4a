/*
 * Maps a sample type, a test's diluent requirement, the manual dilution and the on-line factor to
 * a total dilution or a status code. Patient and control samples go through byRequirement, while
 * adjustor and verifier samples are decided directly.
 */
#include "results/dilutionrule.h"

namespace reckoner {

namespace {
constexpr int32_t kPatient = 1;
constexpr int32_t kControl = 2;
constexpr int32_t kAdjustor = 3;
constexpr int32_t kVerifier = 4;

// Diluent requirement of a test: 0 none allowed, 1 required (pre-diluted by the analyser, factor
// already in the manual dilution), 2 allowed and applied.
typeTotalDilution byRequirement(int32_t requirement, double manual, double onLine) {
  const bool present = onLine != 0.0;
  switch (requirement) {
    case 0: return present ? typeTotalDilution{0.0, DilutionRule::kNotAllowed} : typeTotalDilution{manual, 0};
    case 1: return present ? typeTotalDilution{manual, 0} : typeTotalDilution{0.0, DilutionRule::kMissing};
    // The factors multiply: a manual dilution of 2 with an on-line factor of 5 gives a total of
    // 10, and an on-line factor of 0 leaves 2.
    case 2: return typeTotalDilution{present ? manual * onLine : manual, 0};
    // An unknown requirement gives the manual dilution with status 0.
    default: return {manual, 0};
  }
}
}  // namespace

typeTotalDilution DilutionRule::total(int32_t sampleType, int32_t diluentRequirement, bool diluteControl,
                                      double manualDilution, double onLineFactor) {
  const bool present = onLineFactor != 0.0;
  switch (sampleType) {
    case kPatient: return byRequirement(diluentRequirement, manualDilution, onLineFactor);
    case kControl:
      // A control that is not to be diluted is judged as if no dilution were allowed. An on-line
      // factor then gives status 60, and none gives the manual dilution.
      if ((diluentRequirement == 1 || diluentRequirement == 2) && !diluteControl)
        return byRequirement(0, manualDilution, onLineFactor);
      return byRequirement(diluentRequirement, manualDilution, onLineFactor);
    // An adjustor's total is 1.0, whatever its manual dilution.
    case kAdjustor: return present ? typeTotalDilution{0.0, kNotAllowed} : typeTotalDilution{1.0, 0};
    case kVerifier: return present ? typeTotalDilution{0.0, kNotAllowed} : typeTotalDilution{manualDilution, 0};
    default: return {manualDilution, 0};
  }
}

}  // namespace reckoner
