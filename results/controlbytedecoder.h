#pragma once
// The control byte of an instrument result: below 128 the tube was measured and bits 4 to 6 carry the
// on-line dilution (diluent factor id 255 minus those bits; 255 means none); from 128 up it is an
// analyser error code that maps to a result status (0 for a code without meaning: the result is dropped).
#include <cstdint>

namespace reckoner {

struct typeControlByteInfo {
  int32_t DiluentFactorID = 0;
  bool Measured = false;
  int32_t ErrorStatus = 0;
};

class ControlByteDecoder {
 public:
  static constexpr int32_t kNoOnLineDilution = 255;
  static typeControlByteInfo CheckControlByte(int16_t controlByte);
};

}  // namespace reckoner
