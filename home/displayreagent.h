#pragma once
// One reagent carousel position as the home screen shows it.
#include "home/lotinfo.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace frontdesk {

struct DisplayReagent {
  // The two kits matched to the position; the collection itself is shared, not copied.
  std::shared_ptr<std::vector<std::shared_ptr<frontdesk::LotInfo>>> LotInfo;
  int16_t ReagentVol = 0;             // volume per test of the test and part
  int16_t TestID = 0;
  QString TestName;
  QString TestFullName;
  int32_t KitColor = 0;
  int16_t NumTestsRemain = -1;        // -1 until the first reagent level at this position
  int32_t ReagentPart = 0;            // an enumReagentPart value
  int32_t ReagentSeverity = 0;        // an enumReagentSeverity value
};

// The carousel; position k (0 to 11) is element k.
using ReagentCollection = std::vector<std::shared_ptr<DisplayReagent>>;

}  // namespace frontdesk
