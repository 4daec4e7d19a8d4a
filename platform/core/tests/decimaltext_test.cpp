/*
 * Checks that DecimalText reads numbers from text with a chosen decimal sign and group sign, or
 * from a double, writes them back with toText, and rounds them to decimals or to significant
 * digits with halves going away from zero. Both readers answer an empty optional for anything that
 * is no number. A double is first cut to fifteen significant digits, and the last test holds that
 * against Qt's own fifteen-digit text.
 */
#include "platform/core/decimaltext.h"

#include <gtest/gtest.h>

#include <QString>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

using namespace platform;

namespace {
const QChar kPoint = QLatin1Char('.');
const QChar kComma = QLatin1Char(',');
}  // namespace

TEST(DecimalText, ReadsNumberTextsAndRefusesOthers) {
  struct Case {
    const char* text;
    QChar decimalSign;
    QChar groupSign;
    const char* written;  // nullptr: no number
  };
  // Group signs are dropped, a plus sign and leading zeros go, and an exponent is worked into the
  // digits, so "1.5E3" writes 1500. "-0.000" keeps its three decimals but loses the minus, and
  // "1E999" is refused like text that only starts with a number.
  const Case cases[] = {
      {"12.50", kPoint, kComma, "12.50"},       {" -1,234.5 ", kPoint, kComma, "-1234.5"},
      {"1.234,5", kComma, kPoint, "1234,5"},    {"+.5", kPoint, kComma, "0.5"},
      {"007", kPoint, kComma, "7"},             {"1.5E3", kPoint, kComma, "1500"},
      {"1.5e-3", kPoint, kComma, "0.0015"},     {"-0.000", kPoint, kComma, "0.000"},
      {"", kPoint, kComma, nullptr},            {"-", kPoint, kComma, nullptr},
      {"12.5.1", kPoint, kComma, nullptr},      {"1.2,3", kPoint, kComma, nullptr},
      {"<0.1", kPoint, kComma, nullptr},        {"Positive", kPoint, kComma, nullptr},
      {"1E999", kPoint, kComma, nullptr},       {"12abc", kPoint, kComma, nullptr},
  };
  for (const auto& c : cases) {
    const auto number = DecimalText::fromText(QString::fromUtf8(c.text), c.decimalSign, c.groupSign);
    if (c.written == nullptr) {
      EXPECT_FALSE(number.has_value()) << c.text;
    } else {
      ASSERT_TRUE(number.has_value()) << c.text;
      EXPECT_EQ(number->toText(c.decimalSign), QString::fromUtf8(c.written)) << c.text;
    }
  }
}

TEST(DecimalText, RoundsHalvesAwayFromZeroOnTheDecimalDigits) {
  struct Case {
    const char* text;
    int decimals;
    const char* rounded;
  };
  // A negative count rounds left of the point: for 1250 to -2 the 50 is exactly half, so it goes
  // up to 1300, and 5 to -3 comes out 0. A carry can add a digit, as 9.96 to 1 becomes 10.0, and a
  // result of zero carries no sign.
  const Case cases[] = {
      {"2.5", 0, "3"},      {"3.5", 0, "4"},      {"-2.5", 0, "-3"},    {"0.125", 2, "0.13"},
      {"0.1249", 2, "0.12"}, {"9.96", 1, "10.0"},  {"-0.04", 1, "0.0"},  {"2", 2, "2.00"},
      {"1249", -2, "1200"}, {"1250", -2, "1300"}, {"5", -3, "0"},       {"999.5", 0, "1000"},
  };
  for (const auto& c : cases) {
    const auto number = DecimalText::fromText(QString::fromUtf8(c.text), kPoint, kComma);
    ASSERT_TRUE(number.has_value()) << c.text;
    EXPECT_EQ(number->roundedToDecimals(c.decimals).toText(kPoint), QString::fromUtf8(c.rounded))
        << c.text << " to " << c.decimals;
  }
}

TEST(DecimalText, RoundsToSignificantDigitsKeepingTheirZeros) {
  struct Case {
    double value;
    int digits;
    const char* rounded;
  };
  // Kept digits include trailing zeros, so 25.0 to 3 writes 25.0 and 0.0 to 3 writes 0.00. 1.005
  // as a double lies just below 1.005, yet fromDouble first keeps fifteen digits,
  // 1.00500000000000, whose half then rounds up to 1.01.
  const Case cases[] = {
      {299.7, 2, "300"},      {25.0, 3, "25.0"},         {33.33333, 3, "33.3"},  {1.005, 3, "1.01"},
      {99.95, 3, "100"},      {0.000012345, 3, "0.0000123"}, {123456.0, 3, "123000"}, {0.0, 3, "0.00"},
      {-0.00049, 1, "-0.0005"}, {0.9999, 2, "1.0"},      {1e20, 2, "100000000000000000000"},
  };
  for (const auto& c : cases) {
    const auto number = DecimalText::fromDouble(c.value);
    ASSERT_TRUE(number.has_value()) << c.value;
    EXPECT_EQ(number->roundedToSignificant(c.digits).toText(kPoint), QString::fromUtf8(c.rounded))
        << c.value << " to " << c.digits;
  }
  EXPECT_FALSE(DecimalText::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_FALSE(DecimalText::fromDouble(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_EQ(DecimalText::fromDouble(1.0 / 3.0)->withoutTrailingZeros().toText(kPoint), "0.333333333333333");
  EXPECT_EQ(DecimalText::fromDouble(-40.0)->withoutTrailingZeros().toText(kComma), "-40");
}

TEST(DecimalText, ADoubleGivesItsFifteenDigitsWithHalvesAwayFromZeroAsQtWritesThem) {
  // Values exactly half-way between two 15-digit numbers, and their neighbours.
  struct Case {
    double value;
    const char* text;
  };
  // 1000000000000005 has sixteen digits and lies exactly halfway between the fifteen-digit values
  // 100000000000000 and 100000000000001 times ten, so away from zero gives 1000000000000010. -0.0
  // writes fifteen zero digits and no minus.
  const Case cases[] = {
      {1000000000000005.0, "1000000000000010"},   {-1000000000000005.0, "-1000000000000010"},
      {1000000000000004.0, "1000000000000000"},   {1000000000000006.0, "1000000000000010"},
      {123456789012345.5, "123456789012346"},     {123456789012344.5, "123456789012345"},
      {12345678901234.25, "12345678901234.3"},    {-0.0, "0.00000000000000"},
      {9.999999999999995, "9.99999999999999"},    {-2.5e-7, "-0.000000250000000000000"},
      // A 16th digit above 5 carries, through nines and into a new first digit.
      {9.999999999999998, "10.0000000000000"},    {-99.99999999999997, "-100.000000000000"},
      {1.2345678901234567, "1.23456789012346"},   {0.00012345678901234987, "0.000123456789012350"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto number = DecimalText::fromDouble(c.value);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->toText(QLatin1Char('.')), QString::fromLatin1(c.text));
  }
  // Any double: the same digits as reading Qt's text of it.
  std::mt19937_64 bits(20261213);
  for (int i = 0; i < 20000; ++i) {
    // Odd rounds take any 64-bit pattern as a double, reaching tiny and huge exponents; even
    // rounds take a number below 100000 with at most three decimals.
    const double value = i % 2 ? std::bit_cast<double>(bits()) : double(bits() % 100000000) / 1000.0;
    if (!std::isfinite(value)) continue;
    // The 'e' format with precision 14 writes one digit before the point and fourteen after,
    // fifteen significant digits in all; that text has no group sign, so none is given.
    const auto fromQt = DecimalText::fromText(QString::number(value, 'e', 14), QLatin1Char('.'), QChar());
    const auto number = DecimalText::fromDouble(value);
    ASSERT_TRUE(number.has_value());
    ASSERT_EQ(number->toText(QLatin1Char('.')), fromQt->toText(QLatin1Char('.'))) << value;
  }
}
