#pragma once
// The replay harness: samples and their pending results are set up as the home screen layer sets them
// up, then instrument result records run through Main one after the other; the tests compare the rows
// and the event sequence that come out with what the result road must give.
#include "results/tests/reckonerfixture.h"

#include "platform/compute/kitcurve.h"

#include <QVariantMap>
#include <optional>

namespace reckoner::testing {

// One instrument result record as the analyser reports it.
struct Measurement {
  int16_t sequence = 1;
  int16_t cup = 1;
  int16_t assay = 1;
  int16_t assayLot = 11;
  int16_t reagentLot = 21;
  int32_t count = 0;       // the corrected count it gives (all twelve readings equal, no background)
  int16_t control = 0;     // control byte: 0 measured without on-line dilution
  int32_t preCount = 500;  // below the attenuation threshold
  int32_t darkCount = 0;
};

class ReplayFixture : public ReckonerFixture {
 protected:
  // A sample in process as the home screen layer registers it (sequence and cup number, status 1), with
  // its link row; answers its id.
  int32_t registerSample(globals::enumSampleType type, int16_t sequence, int16_t cup, const QString& accession);
  // A control sample of control 1 (thyroid) or 2 (tumour markers) at a level.
  int32_t registerControl(int32_t controlId, int level, int16_t sequence, int16_t cup);
  // An adjustor sample of the adjustor with its replicates ordered; answers the sample id.
  int32_t registerAdjustor(int32_t adjustorId, int32_t kitId, int16_t sequence, int16_t cup, int replicates);
  // A pending result of the sample on the kit (test unit lot of the demo kit).
  int32_t order(int32_t sampleId, int32_t kitId, globals::enumStatus status = globals::STATUS_IN_PROCESS);

  // Demo adjustment 8 of the TSH kit: slope 1.04, intercept 120.
  static constexpr double kSlope = 1.04, kIntercept = 120;
  // A TSH record on the demo kit's lots.
  static Measurement tsh(int16_t sequence, int16_t cup, int32_t count, int16_t control = 0) {
    return Measurement{sequence, cup, static_cast<int16_t>(kTSH), 11, 21, count, control};
  }

  // Runs the records through Main as the instrument proxy delivers them.
  void replay(const std::vector<Measurement>& measurements);
  static QVariantMap record(const Measurement& m);

  // The count at which a kit's curve, under an adjustment's slope and intercept, reads a dose.
  int32_t countForDose(int32_t kitId, double slope, double intercept, double dose);
  // The dose that the demo kit's formula-1 curve gives for a count under slope and intercept.
  double doseOf(int32_t kitId, int32_t count, double slope, double intercept, double dilution = 1.0);

  // The demo kit's test unit and reagent lots and the test of each kit.
  static int16_t unitLotOf(int32_t kitId) { return static_cast<int16_t>(kitId == kKitTSHRetired ? 10 : 10 + kitId); }
  static int16_t reagentLotOf(int32_t kitId) { return static_cast<int16_t>(kitId == kKitTSHRetired ? 20 : 20 + kitId); }

 private:
  platform::compute::KitCurve curveOf(int32_t kitId);
};

}  // namespace reckoner::testing
