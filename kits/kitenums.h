#pragma once
// The enumerations of the kit business class's interface; values are what the host compares.
#include <cstdint>

namespace reagentry {

// Result of decoding one kit label.
enum enumKitLotError : int32_t {
  KCC_OK = 0,
  KCC_CRC_ERROR = 1,   // the check value does not match
  KCC_MIS_TYPE = 2,    // a kit label of another test than the last adjustor label
  KCC_MIS_POS = 3,     // the label's kind does not belong at the position read
};

// State of a kit's adjustment in its details.
enum enumKitAdjStatus : int32_t {
  KCC_NEW = 0,
  KCC_ADJUSTED = 10,
  KCC_OVERDUE = 2,
};

}  // namespace reagentry
