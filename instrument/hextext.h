#pragma once
// The analyser's numbers: upper-case hex digits, most significant first, two per byte. Shared by
// every parser of the message handler.
#include <QString>
#include <QStringView>
#include <cstdint>

namespace instrument {

class HexText {
 public:
  // Any character other than 0-9 and A-F makes the whole text 0. Four digits read as a signed
  // 16-bit number; eight digits beginning above "7" read 0. More digits than 32 bits hold are
  // reported (error 6) and the value read before the overflowing digit is answered.
  static int32_t HexToDec(QStringView text);
  // The digit pairs of the text (an odd last digit alone) add up to a multiple of 256.
  static bool ChecksumOK(QStringView text);
  static bool isUpperHex(QStringView text);
  // The `digits` characters at 1-based `position` of a body; what lies beyond its end is left out.
  static int32_t field(const QString& body, int position, int digits);
};

}  // namespace instrument
