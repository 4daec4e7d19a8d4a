#pragma once
// A reading of a tube whose kit was not known when it came (the analyser had not yet reported its
// reagent carousel to this host): its count is stored on its result at once, and what the rest of the
// result road needs is kept with it, so that the result is calculated once its kit is found.
#include <cstdint>

namespace reckoner {

struct HeldReading {
  int16_t testId = 0;
  int16_t reagentLot = 0;
  int32_t correctedCPS = 0;
  int32_t preCount = 0;
  int32_t darkCount = 0;
  int32_t diluentFactorId = 0;
  // The control byte's error status of a tube measured without a usable count; 0 for a counted one.
  int32_t errorStatus = 0;
  // The tube's temperature marks when it was read.
  int32_t tempStatus = 0;
  // When it was read (the clock's day count).
  double analysed = 0;

  bool operator==(const HeldReading&) const = default;
};

// Asked of the holder for each reading: the result, waiting for its kit, that a reading of this sample,
// test and assay lot belongs to (its lowest replicate without a reading); 0 when none waits.
struct KitWaitHolder {
  virtual ~KitWaitHolder() = default;
  virtual int32_t resultAwaitingKit(int32_t sampleId, int16_t testId, int16_t assayLot) = 0;
  // The reading of that result, its count stored on the row, to be kept until the kit is found.
  virtual void readingHeld(int32_t resultId, HeldReading reading) = 0;
};

}  // namespace reckoner
