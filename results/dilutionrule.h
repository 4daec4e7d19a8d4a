#pragma once
// Total dilution of one result from the sample's manual dilution, the on-line dilution that the
// analyser reports and what the test allows: a total, or dilution status 60 (on-line dilution not
// allowed) or 61 (dilution required but missing).
#include <cstdint>

namespace reckoner {

struct typeTotalDilution {
  double TotalDilution = 0.0;
  int32_t Status = 0;
};

class DilutionRule {
 public:
  static constexpr int32_t kNotAllowed = 60;
  static constexpr int32_t kMissing = 61;

  // onLineFactor 0 means no on-line dilution.
  static typeTotalDilution total(int32_t sampleType, int32_t diluentRequirement, bool diluteControl,
                                 double manualDilution, double onLineFactor);
};

}  // namespace reckoner
