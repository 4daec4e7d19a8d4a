#include "results/controlbytedecoder.h"

#include <array>
#include <utility>

namespace reckoner {

namespace {
// Analyser error codes and the result status each one gives.
constexpr std::array<std::pair<int16_t, int32_t>, 11> kErrorCodes{{
    {237, 49}, {243, 48}, {244, 44}, {245, 60}, {246, 43}, {247, 41},
    {248, 63}, {249, 47}, {250, 45}, {251, 46}, {252, 62},
}};
}  // namespace

typeControlByteInfo ControlByteDecoder::CheckControlByte(int16_t controlByte) {
  typeControlByteInfo info;
  if (controlByte < 128) {
    info.Measured = true;
    // The dilution index is bits 4 to 6 taken as they stand. Dividing by 16 with rounding (as once
    // done) moved bytes with bit 3 set onto the neighbouring index and so onto a wrong dilution.
    info.DiluentFactorID = kNoOnLineDilution - ((controlByte >> 4) & 7);
    return info;
  }
  for (const auto& [code, status] : kErrorCodes)
    if (code == controlByte) info.ErrorStatus = status;
  return info;
}

}  // namespace reckoner
