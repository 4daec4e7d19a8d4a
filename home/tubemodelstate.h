#pragma once
// What the tube model of the home screen layer holds beyond the tubes' own rows: every position of the
// load chain, the incubator and the luminometer, and the state of the sample being loaded. Held to put
// the model back when a screen data report's unit of writes is not kept, and stored after each tube
// load so that a host started anew can take up the tubes already loaded.
#include "home/displaytube.h"
#include "home/kitwaits.h"

#include "globals/varenluxglobals.h"
#include "instrument/datatype.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace frontdesk {

struct TubeModelState {
  // One position: the tube object that stood there and what it held.
  struct Position {
    std::shared_ptr<DisplayTube> tube;
    DisplayTube held;
  };
  std::vector<Position> loadChain, incubator, luminometer;
  // Screen events queued at the time (only for putting the model back within one run).
  size_t queuedEvents = 0;
  globals::typeSampleInfo currentSample;  // its lDilution is the current dilution
  int16_t currentSampleCup = 0, lastSampleSeq = 0, lastSampleSeqHi = 0;
  int32_t currentSampleId = 0, previousSampleId = 0;
  bool adjustmentInProgress = false, loadChainEmpty = false;
  // The cup being loaded is one played again and held: its tubes make no result row (only for putting
  // the model back within one run; a host started anew takes them as tubes of no sample).
  bool currentCupHeld = false;
  // Kept in the stored form only (a screen data report changes neither): the reagent carousel as the
  // analyser last reported it (none before its first report) and the last reagent position it named,
  // which a host started anew needs for the tubes it moves before the analyser reports its carousel again.
  std::optional<instrument::typeReagentCarousel> carousel;
  int16_t reagentPosition = 0;
  // The results whose kit waits for the analyser's report of its carousel.
  KitWaits kitWaits;
};

}  // namespace frontdesk
