#pragma once
// Decodes the four labels of a reagent kit (adjustor, kit, two curve-parameter labels) and keeps what
// they say until a label of the same kind replaces it. A label is letters and digits, five bits per
// character, with a weighted 6-bit check over the bits after the check field and a 3-bit kind.
//
// A label that fails (bad check, wrong kind for its position, another test, an impossible expiry
// date) changes nothing that was kept: every field is decoded first and stored only when the whole
// label is good.
#include "kits/kitenums.h"

#include <QString>
#include <cstdint>

namespace reagentry {

class KitLabelDecoder {
 public:
  // Kinds of label in bits 7 to 9.
  static constexpr int16_t kAdjustorLabel = 1;
  static constexpr int16_t kKitLabel = 3;
  static constexpr int16_t kFirstCurveLabel = 4;
  static constexpr int16_t kSecondCurveLabel = 5;

  // nPosition: 0 adjustor label, 1 kit label, 2 first curve-parameter label, 3 second.
  enumKitLotError DecodeBar(const QString& sBarCode, int16_t nPosition);
  // Five bits per character, most significant first; not upper-cased.
  static QString ASCStr2BitStr(const QString& sASCStr);
  // The label number of a mantissa and a decimal exponent code (see the source).
  static double KitCalc(int16_t nMantissa, int16_t nExp);
  void ParseAdj(const QString& sBitStr);
  // False, keeping nothing, when nType is 3 and the label's test differs from the adjustor label's.
  // An impossible expiry date raises Type mismatch (13) and keeps nothing.
  bool ParseBar(const QString& sBitStr, int16_t nType);
  // nType 4 is the first curve-parameter label; any other value the second.
  void ParseCP(const QString& sBitStr, int16_t nType);

  static int16_t BarCharValue(QChar character);
  static QString IntToBitStr(int16_t value, int16_t width);
  // Raises Overflow (6) above 32767.
  static int16_t BitStrToInt(const QString& bits);
  // Raises Overflow (6) when the weighted sum of a very long label passes 32767.
  static bool VerifyBarCheck(const QString& bits);

  // The decoded-kit state.
  int16_t m_nTestID = 0;
  int16_t m_nKitLot = 0;
  int16_t m_nAdjustorLot = 0;
  double m_dLoAdjValue = 0.0;
  double m_dHiAdjValue = 0.0;
  double m_dtKitExpiration = 0.0;
  int16_t m_nTestLot = 0;
  int16_t m_nReagentLot = 0;
  double m_dCP1 = 0.0;
  double m_dCP2 = 0.0;
  double m_dCP3 = 0.0;
  double m_dCP4 = 0.0;
  int16_t m_nCPLotHigh = 0;

 private:
  // Bits first..last (numbered from 1) as a number; bits past the end of the label are absent.
  static int16_t field(const QString& bits, int first, int last);
};

}  // namespace reagentry
