#pragma once
// One tube position of the home screen's tube model. A new object is an empty position: every number
// 0, every text empty. The same object travels from the load chain through the incubator into the
// luminometer, so the host sees a tube keep its result id and temperature marks on the way.
#include "globals/varenluxglobals.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace frontdesk {

struct DisplayTube {
  bool IsCup = false;                 // a sample cup or a dilution cup
  int32_t ResultID = 0;               // the result row made when the tube entered the incubator
  int32_t TempStatus = 0;             // an enumTempStatus sum: 0, 3, 4, 100, 103, 104, 200, 203, 204
  uint8_t ReplicateNum = 0;
  int32_t SampleID = 0;
  int32_t KitID = 0;
  int16_t SampleCup = 0;
  QString TestName;
  int32_t TestColor = 0;              // the test's colour; 14 sample cup, 15 tube in error
  int16_t TestUnitLot = 0;
  int16_t ReagentLot = 0;
  int16_t KitLot = 0;
  int32_t SampleType = 0;             // an enumSampleType value
  QString Accession;
  QString FirstName;                  // free for the host
  QString LastName;                   // free for the host
  QString ControlName;
  int32_t Status = 0;                 // an enumStatus value: 0 empty, 1 in process, 40 and up in error
  uint8_t Cycles = 0;                 // passes through the incubator
  uint8_t CyclesToGo = 0;
  int16_t TestID = 0;                 // the test of a test tube, as the analyser named it at its load
  int16_t ReagentPosition = 0;        // the carousel position (from 1) that served it as it entered the incubator

  bool operator==(const DisplayTube&) const = default;
};

// A transport of the model; position n is element n - 1.
using TubeCollection = std::vector<std::shared_ptr<DisplayTube>>;

}  // namespace frontdesk
