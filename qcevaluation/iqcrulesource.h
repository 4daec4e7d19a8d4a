#pragma once
// What the rules read about the control result under evaluation: its value against its level's
// limits, the z-score histories and the size of its level's share of the run. The QC support
// archive answers these for the driver; tests answer them from tables.
#include <cstdint>
#include <vector>

#include "globals/varenluxglobals.h"

namespace verdictors {

class IQCRuleSource {
 public:
  virtual ~IQCRuleSource() = default;
  virtual double GetResult() = 0;
  virtual double GetHighLimit() = 0;
  virtual double GetLowLimit() = 0;
  // Newest first, at most 12 values: 40 the result's own level, 41 every level of its test.
  virtual std::vector<double> GetZScores(globals::enumRuleType enRuleType) = 0;
  // The usable results of the result's level in its run.
  virtual int16_t NumOfWithinRun() = 0;
};

}  // namespace verdictors
