#pragma once
// The four events of result calculation, delivered synchronously to the one holder of a Main (the home
// screen layer). A handler runs to its end before the raising operation goes on and may call the same
// Main again: UpdateCorrectedCPSResult inside CheckTemperatureHistory, ProcessRatioTests inside
// SampleComplete of a patient sample. Arguments are the raiser's copies and live only for the call.
#include "globals/varenluxglobals.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class IMainEvents {
 public:
  virtual ~IMainEvents() = default;
  virtual void CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) = 0;
  virtual void ResultComplete(globals::typeResultID& udtResultID, QString& sAccession, int16_t& nSampleCup,
                              globals::typeDoseResult& udtResult, int32_t& lTestID, globals::enumStatus& enStatus) = 0;
  virtual void SampleComplete(globals::typeSampleInfo& udtSampleInfo) = 0;
  virtual void AdjustmentComplete(int32_t& lAdjustmentHistoryID) = 0;
};

}  // namespace reckoner
