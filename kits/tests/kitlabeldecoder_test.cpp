/*
 * Checks KitLabelDecoder against labels that LabelEncoder builds from the bit layout alone,
 * covering the character table, the weighted check, and the numbers and dates decoded from each
 * label. Positions 0 to 3 take the adjustor, kit and two curve labels. The adjustor label's test
 * then limits which kit labels are accepted. state() snapshots every decoded field, so the tests
 * can show that a refused or raising decode changed nothing.
 */
#include "kits/kitlabeldecoder.h"

#include <gtest/gtest.h>

#include <QDate>
#include <tuple>

#include "kits/tests/labelencoder.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"

namespace reagentry {
namespace {

using testing::LabelEncoder;
using testing::LabelField;

// Gathers every decoded field into one tuple so that two snapshots compare with a single equality.
auto state(const KitLabelDecoder& d) {
  return std::make_tuple(d.m_nTestID, d.m_nKitLot, d.m_nAdjustorLot, d.m_dLoAdjValue, d.m_dHiAdjValue,
                         d.m_dtKitExpiration, d.m_nTestLot, d.m_nReagentLot, d.m_dCP1, d.m_dCP2, d.m_dCP3, d.m_dCP4,
                         d.m_nCPLotHigh);
}

// Adjustor label of test 200 (high bits 3, low bits 8), kit lot 517, adjustor lot 33, low value
// mantissa 250 code 1 (25), high value mantissa 8315 code 2 (-123).
QString adjustorLabel(int testId = 200) {
  // Fifteen characters of five bits give 75 bits, enough for the test's high bits at 74-75.
  return LabelEncoder::label(KitLabelDecoder::kAdjustorLabel,
                             {{10, 6, testId % 64}, {16, 10, 517}, {26, 10, 33}, {36, 14, 250}, {50, 5, 1},
                              {55, 14, 8315}, {69, 5, 2}, {74, 2, testId / 64}},
                             15);
}

// The year is written twice, as a 4-bit short year at bit 16 and a 12-bit full year at bit 34, so
// each case chooses which one to fill. Twelve characters give 60 bits, and the reagent lot ends at
// bit 59.
QString kitLabel(int testId, int year, int shortYear, int month, int day, int testLot = 100, int reagentLot = 77) {
  return LabelEncoder::label(KitLabelDecoder::kKitLabel,
                             {{10, 6, testId % 64}, {16, 4, shortYear}, {20, 4, month}, {24, 5, day},
                              {29, 2, testId / 64}, {34, 12, year}, {46, 7, testLot}, {53, 7, reagentLot}},
                             12);
}

// Each curve label carries a 5-bit part of the kit lot and two numbers, each a 14-bit mantissa
// with a 5-bit code.
QString curveLabel(int kind, int part, int firstMantissa, int firstCode, int secondMantissa, int secondCode) {
  return LabelEncoder::label(kind,
                             {{10, 14, firstMantissa}, {24, 5, part}, {36, 5, firstCode}, {41, 5, secondCode},
                              {46, 14, secondMantissa}},
                             12);
}

// The 32 characters are A-N (0-13), P (14), R-Z (15-23) and 2-9 (24-31). O, Q, 0, 1 and lowercase
// letters come out as 00000 here.
TEST(KitLabelDecoder, CharacterTable) {
  const struct {
    const char* character;
    const char* bits;
  } cases[] = {{"A", "00000"}, {"N", "01101"}, {"P", "01110"}, {"R", "01111"}, {"Z", "10111"}, {"2", "11000"},
               {"9", "11111"}, {"O", "00000"}, {"Q", "00000"}, {"0", "00000"}, {"1", "00000"}, {"a", "00000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(KitLabelDecoder::ASCStr2BitStr(QString::fromLatin1(c.character)), QString::fromLatin1(c.bits));
  }
  // BarCharValue must undo LabelEncoder::character for all 32 values.
  for (int value = 0; value < 32; ++value)
    EXPECT_EQ(KitLabelDecoder::BarCharValue(LabelEncoder::character(value)), value) << value;
}

// A set bit at position p from 7 on weighs (p-6) + 2^((p-6) % 4), and the sum mod 64 must equal
// bits 1-6. For example, bit 7 weighs 1+2=3 and bit 9 weighs 3+8=11. Text shorter than six bits
// with no set bit passes, as does empty text.
TEST(KitLabelDecoder, CheckWeightsEachBitByItsPlace) {
  // Check value in bits 1-6, then the bits from 7 on.
  const struct {
    const char* bits;
    bool passes;
  } cases[] = {{"000011100", true},   // bit 7 alone weighs 3
               {"001011001", true},   // bit 9 alone weighs 11
               {"0001010001", true},  // bit 10 alone weighs 5
               {"001001110", true},   // bits 7 and 8 weigh 9
               {"000100100", false},  // bit 7 with check 4
               {"", true},
               {"0000", true},
               {"0100", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(KitLabelDecoder::VerifyBarCheck(QString::fromLatin1(c.bits)), c.passes);
  }
}

// 8315 is 8192 plus 123, and the 8192 bit makes the value negative.
TEST(KitLabelDecoder, AdjustorLabelRoundTrips) {
  KitLabelDecoder decoder;
  ASSERT_EQ(decoder.DecodeBar(adjustorLabel(), 0), KCC_OK);
  EXPECT_EQ(decoder.m_nTestID, 200);
  EXPECT_EQ(decoder.m_nKitLot, 517);
  EXPECT_EQ(decoder.m_nAdjustorLot, 33);
  EXPECT_DOUBLE_EQ(decoder.m_dLoAdjValue, 25.0);
  EXPECT_DOUBLE_EQ(decoder.m_dHiAdjValue, -123.0);
}

// The adjustor label comes first so that the kit label's test 200 matches it. A short year of 0
// beside full year 2027 gives an expiry of 30 June 2027.
TEST(KitLabelDecoder, KitLabelRoundTripsInLowerCaseToo) {
  KitLabelDecoder decoder;
  ASSERT_EQ(decoder.DecodeBar(adjustorLabel(), 0), KCC_OK);
  ASSERT_EQ(decoder.DecodeBar(kitLabel(200, 2027, 0, 6, 30).toLower(), 1), KCC_OK);
  EXPECT_EQ(decoder.m_nTestLot, 100);
  EXPECT_EQ(decoder.m_nReagentLot, 77);
  EXPECT_EQ(decoder.m_dtKitExpiration, platform::OleDate::fromParts(2027, 6, 30));
}

// With full year 0, the short year decides: 5 and 15 give 2005, 9 gives 1999 and 0 gives 2000.
// Full year 2005 is used as written, but 1999 beside short year 7 gives 2007.
TEST(KitLabelDecoder, KitLabelYears) {
  const struct {
    int year, shortYear, expected;
  } cases[] = {{2005, 0, 2005}, {0, 5, 2005}, {0, 9, 1999}, {0, 15, 2005}, {0, 0, 2000}, {1999, 7, 2007}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << "/" << c.shortYear);
    KitLabelDecoder decoder;
    ASSERT_EQ(decoder.DecodeBar(kitLabel(0, c.year, c.shortYear, 1, 2), 1), KCC_OK);
    EXPECT_EQ(decoder.m_dtKitExpiration, platform::OleDate::fromParts(c.expected, 1, 2));
  }
}

// The kit lot is the kind-4 part times 32 plus the kind-5 part, so 3 and 7 give 103. Kind 4 fills
// CP1 and CP3, and kind 5 fills CP2 and CP4. Code 16 moves the point three places (8315 gives
// -0.123), and code 19 moves it five (8191 gives 0.08191).
TEST(KitLabelDecoder, CurveLabelsRoundTripAndCompleteTheKitLot) {
  const struct {
    int firstPart, secondPart, kitLot;
  } cases[] = {{3, 7, 103}, {0, 7, 7}, {31, 31, 1023}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kitLot);
    KitLabelDecoder decoder;
    ASSERT_EQ(decoder.DecodeBar(curveLabel(4, c.firstPart, 123, 0, 456, 5), 2), KCC_OK);
    ASSERT_EQ(decoder.DecodeBar(curveLabel(5, c.secondPart, 8315, 16, 8191, 19), 3), KCC_OK);
    EXPECT_EQ(decoder.m_nKitLot, c.kitLot);
    EXPECT_DOUBLE_EQ(decoder.m_dCP1, 1.23);
    EXPECT_DOUBLE_EQ(decoder.m_dCP3, 456000.0);
    EXPECT_DOUBLE_EQ(decoder.m_dCP2, -0.123);
    EXPECT_DOUBLE_EQ(decoder.m_dCP4, 0.08191);
    // The same second label again gives the same lot.
    ASSERT_EQ(decoder.DecodeBar(curveLabel(5, c.secondPart, 1, 2, 1, 2), 3), KCC_OK);
    EXPECT_EQ(decoder.m_nKitLot, c.kitLot);
  }
}

// All four labels are decoded first, so any field that a refused label wrongly touched would
// differ from the snapshot.
TEST(KitLabelDecoder, RefusedLabelsKeepEverything) {
  KitLabelDecoder decoder;
  ASSERT_EQ(decoder.DecodeBar(adjustorLabel(), 0), KCC_OK);
  ASSERT_EQ(decoder.DecodeBar(kitLabel(200, 2027, 0, 6, 30), 1), KCC_OK);
  ASSERT_EQ(decoder.DecodeBar(curveLabel(4, 3, 123, 0, 456, 5), 2), KCC_OK);
  ASSERT_EQ(decoder.DecodeBar(curveLabel(5, 7, 321, 0, 654, 5), 3), KCC_OK);
  const auto before = state(decoder);

  // Character 6 holds bits 26-30. Swapping A (00000) and B (00001) flips bit 30 alone, inside the
  // adjustor lot, so only the check fails.
  QString flipped = adjustorLabel(201);
  flipped[5] = flipped[5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  const struct {
    const char* what;
    QString label;
    int16_t position;
    enumKitLotError result;
  } cases[] = {
      {"bad check", flipped, 0, KCC_CRC_ERROR},
      {"adjustor label at the kit position", adjustorLabel(5), 1, KCC_MIS_POS},
      {"kit label at the adjustor position", kitLabel(200, 2030, 0, 1, 1), 0, KCC_MIS_POS},
      {"second curve label at the first position", curveLabel(5, 9, 1, 1, 1, 1), 2, KCC_MIS_POS},
      {"kit label of another test", kitLabel(201, 2030, 0, 1, 1, 5, 6), 1, KCC_MIS_TYPE},
      {"kind 0", LabelEncoder::label(0, {}, 12), 0, KCC_MIS_POS},
      {"kind 7", LabelEncoder::label(7, {}, 12), 3, KCC_MIS_POS},
      {"empty label", QString(), 2, KCC_MIS_POS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A kind at the wrong position gives KCC_MIS_POS, as do kinds 0 and 7 and an empty label. A
    // kit label whose test differs from the adjustor label's gives KCC_MIS_TYPE.
    EXPECT_EQ(decoder.DecodeBar(c.label, c.position), c.result);
    EXPECT_EQ(state(decoder), before);
  }
}

// Each date is impossible: February 30, month 13, month 0, day 0 or April 31. The new year and
// lots of 9 would show up in the state if a partial write happened before the error.
TEST(KitLabelDecoder, KitLabelWithAnImpossibleDateRaisesAndKeepsNothing) {
  const struct {
    int month, day;
  } cases[] = {{2, 30}, {13, 1}, {0, 10}, {4, 0}, {4, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.month << "/" << c.day);
    KitLabelDecoder decoder;
    ASSERT_EQ(decoder.DecodeBar(adjustorLabel(), 0), KCC_OK);
    ASSERT_EQ(decoder.DecodeBar(kitLabel(200, 2027, 0, 6, 30), 1), KCC_OK);
    const auto before = state(decoder);
    const platform::Error error = platform::testing::expectedError(
        [&] { decoder.DecodeBar(kitLabel(200, 2028, 0, c.month, c.day, 9, 9), 1); });
    EXPECT_EQ(error.number(), platform::RuntimeError::TypeMismatch);
    EXPECT_EQ(state(decoder), before);
  }
}

// With no adjustor label decoded yet, only test 0 is accepted on a kit label.
TEST(KitLabelDecoder, KitLabelBeforeAnyAdjustorLabelNeedsTestZero) {
  KitLabelDecoder decoder;
  EXPECT_EQ(decoder.DecodeBar(kitLabel(4, 2027, 0, 6, 30), 1), KCC_MIS_TYPE);
  EXPECT_EQ(decoder.DecodeBar(kitLabel(0, 2027, 0, 6, 30), 1), KCC_OK);
  // Any other kind than 3 is not compared with the adjustor label's test.
  EXPECT_TRUE(decoder.ParseBar(KitLabelDecoder::ASCStr2BitStr(kitLabel(9, 2027, 0, 6, 30)), 0));
}

// For codes 0-15 the value is mantissa × 10^(code-2), and for codes 17-31 it is mantissa ×
// 10^-(code-14). Code 16 acts like 17. Setting 8192 with a nonzero remainder makes the value
// negative, but 8192 alone stays 8192.
TEST(KitLabelDecoder, LabelNumbers) {
  const struct {
    int mantissa, code;
    double value;
  } cases[] = {
      {123, 0, 1.23},    {123, 1, 12.3},    {123, 2, 123.0},   {123, 5, 123000.0}, {123, 15, 123e13},
      {123, 16, 0.123},  {123, 17, 0.123},  {123, 18, 0.0123}, {123, 19, 0.00123}, {123, 31, 123e-17},
      {8315, 0, -1.23},  {8192, 2, 8192.0}, {999, 1, 99.9},    {100, 0, 1.0},
      // Mantissas outside 100-999 are the numbers they say, placed as their three-digit siblings.
      {5, 0, 0.05},      {5, 2, 5.0},       {5, 16, 0.005},    {1234, 0, 12.34},   {1234, 2, 1234.0},
      {8197, 1, -0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mantissa << " code " << c.code);
    EXPECT_EQ(KitLabelDecoder::KitCalc(static_cast<int16_t>(c.mantissa), static_cast<int16_t>(c.code)), c.value);
  }
  // A zero mantissa gives zero under every code.
  for (int code = 0; code < 32; ++code) EXPECT_EQ(KitLabelDecoder::KitCalc(0, static_cast<int16_t>(code)), 0.0);
}

TEST(KitLabelDecoder, BitFields) {
  EXPECT_EQ(KitLabelDecoder::IntToBitStr(5, 5), QStringLiteral("00101"));
  // Any character other than '1' counts as 0, so "101x1" reads as 10101, which is 21.
  EXPECT_EQ(KitLabelDecoder::BitStrToInt(QStringLiteral("101x1")), 21);
  EXPECT_EQ(KitLabelDecoder::BitStrToInt(QString()), 0);
  // Sixteen ones raise an Overflow error rather than returning a value.
  EXPECT_EQ(platform::testing::caughtErrorNumber([] { KitLabelDecoder::BitStrToInt(QString(16, QLatin1Char('1'))); }),
            platform::RuntimeError::Overflow);
}

}  // namespace
}  // namespace reagentry
