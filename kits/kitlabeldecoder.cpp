#include "kits/kitlabeldecoder.h"

#include "platform/core/error.h"
#include "platform/core/oledate.h"

#include <QDate>
#include <array>
#include <cmath>

namespace reagentry {

namespace {

constexpr int kCheckBits = 6;

// 10^n for the exponents the label numbers use; exact up to 10^22.
double powerOfTen(int n) {
  static const std::array<double, 23> table = [] {
    std::array<double, 23> values{};
    values[0] = 1.0;
    for (size_t i = 1; i < values.size(); ++i) values[i] = values[i - 1] * 10.0;
    return values;
  }();
  return n < static_cast<int>(table.size()) ? table[static_cast<size_t>(n)] : std::pow(10.0, n);
}

}  // namespace

int16_t KitLabelDecoder::BarCharValue(QChar character) {
  const char16_t code = character.unicode();
  if (code >= u'A' && code <= u'N') return static_cast<int16_t>(code - u'A');
  if (code == u'P') return 14;
  if (code >= u'R' && code <= u'Z') return static_cast<int16_t>(code - u'C');
  if (code >= u'2' && code <= u'9') return static_cast<int16_t>(code - 26);
  return 0;
}

QString KitLabelDecoder::IntToBitStr(int16_t value, int16_t width) {
  QString bits;
  int remaining = value;
  for (int i = 0; i < width; ++i) {
    bits.prepend(remaining % 2 != 0 ? QLatin1Char('1') : QLatin1Char('0'));
    remaining = static_cast<int>(std::floor(remaining / 2.0));
  }
  return bits;
}

int16_t KitLabelDecoder::BitStrToInt(const QString& bits) {
  int32_t number = 0;
  for (QChar bit : bits) {
    number = number * 2 + (bit == QLatin1Char('1') ? 1 : 0);
    if (number > 32767) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  }
  return static_cast<int16_t>(number);
}

QString KitLabelDecoder::ASCStr2BitStr(const QString& sASCStr) {
  QString bits;
  bits.reserve(sASCStr.size() * 5);
  for (QChar character : sASCStr) bits += IntToBitStr(BarCharValue(character), 5);
  return bits;
}

bool KitLabelDecoder::VerifyBarCheck(const QString& bits) {
  // Bit j after the check field weighs j + 2^(j mod 4): a flipped or shifted bit changes the sum.
  int32_t sum = 0;
  for (int position = kCheckBits + 1; position <= bits.size(); ++position) {
    if (bits.at(position - 1) != QLatin1Char('1')) continue;
    const int j = position - kCheckBits;
    sum += j + (1 << (j % 4));
    if (sum > 32767) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  }
  return sum % 64 == field(bits, 1, kCheckBits);
}

int16_t KitLabelDecoder::field(const QString& bits, int first, int last) {
  return BitStrToInt(bits.mid(first - 1, last - first + 1));
}

double KitLabelDecoder::KitCalc(int16_t nMantissa, int16_t nExp) {
  // The mantissa holds three significant digits abc (leading zeros unwritten); the exponent code
  // places the decimal point: 0 a.bc, 1 ab.c, 2 abc, 3..15 abc followed by code-2 zeros, 16 and 17
  // 0.abc, 18 and above 0.abc moved right by code-17 places. Above 8192 the value is negative. So the
  // value is the mantissa times a power of ten, which also reads a mantissa of fewer or more than
  // three digits as the number it is (5 with code 0 is 0.05, 1234 with code 0 is 12.34).
  int32_t mantissa = nMantissa;
  bool negative = false;
  if (mantissa > 8192) {
    negative = true;
    mantissa -= 8192;
  }
  int scale = 0;  // value = mantissa * 10^scale
  if (nExp >= 0 && nExp <= 15)
    scale = nExp - 2;
  else if (nExp >= 18)
    scale = -(nExp - 14);
  else
    scale = -3;
  const double magnitude =
      scale >= 0 ? mantissa * powerOfTen(scale) : static_cast<double>(mantissa) / powerOfTen(-scale);
  return negative ? -magnitude : magnitude;
}

enumKitLotError KitLabelDecoder::DecodeBar(const QString& sBarCode, int16_t nPosition) {
  const QString bits = ASCStr2BitStr(sBarCode.toUpper());
  if (!VerifyBarCheck(bits)) return KCC_CRC_ERROR;
  const int16_t type = field(bits, 7, 9);
  if (type == kAdjustorLabel && nPosition == 0) {
    ParseAdj(bits);
    return KCC_OK;
  }
  if (type == kKitLabel && nPosition == 1) return ParseBar(bits, type) ? KCC_OK : KCC_MIS_TYPE;
  if ((type == kFirstCurveLabel && nPosition == 2) || (type == kSecondCurveLabel && nPosition == 3)) {
    ParseCP(bits, type);
    return KCC_OK;
  }
  return KCC_MIS_POS;
}

void KitLabelDecoder::ParseAdj(const QString& sBitStr) {
  const auto testId = static_cast<int16_t>(64 * field(sBitStr, 74, 75) + field(sBitStr, 10, 15));
  const int16_t kitLot = field(sBitStr, 16, 25);
  const int16_t adjustorLot = field(sBitStr, 26, 35);
  const double low = KitCalc(field(sBitStr, 36, 49), field(sBitStr, 50, 54));
  const double high = KitCalc(field(sBitStr, 55, 68), field(sBitStr, 69, 73));
  m_nTestID = testId;
  m_nKitLot = kitLot;
  m_nAdjustorLot = adjustorLot;
  m_dLoAdjValue = low;
  m_dHiAdjValue = high;
}

bool KitLabelDecoder::ParseBar(const QString& sBitStr, int16_t nType) {
  const auto testId = static_cast<int16_t>(64 * field(sBitStr, 29, 30) + field(sBitStr, 10, 15));
  if (nType == kKitLabel && testId != m_nTestID) return false;
  const int16_t testLot = field(sBitStr, 46, 52);
  const int16_t reagentLot = field(sBitStr, 53, 59);
  int year = field(sBitStr, 34, 45);
  if (year < 2000) {
    const int shortYear = field(sBitStr, 16, 19);
    year = shortYear <= 7 ? 2000 + shortYear : 1990 + shortYear;
  }
  const QDate expiry(year, field(sBitStr, 20, 23), field(sBitStr, 24, 28));
  if (!expiry.isValid()) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
  m_nTestLot = testLot;
  m_nReagentLot = reagentLot;
  m_dtKitExpiration = platform::OleDate::fromDate(expiry);
  return true;
}

void KitLabelDecoder::ParseCP(const QString& sBitStr, int16_t nType) {
  const int16_t part = field(sBitStr, 24, 28);
  const double first = KitCalc(field(sBitStr, 10, 23), field(sBitStr, 36, 40));
  const double second = KitCalc(field(sBitStr, 46, 59), field(sBitStr, 41, 45));
  if (nType == kFirstCurveLabel) {
    m_nCPLotHigh = static_cast<int16_t>(32 * part);
    m_dCP1 = first;
    m_dCP3 = second;
  } else {
    m_nKitLot = static_cast<int16_t>(m_nCPLotHigh + part);
    m_dCP2 = first;
    m_dCP4 = second;
  }
}

}  // namespace reagentry
