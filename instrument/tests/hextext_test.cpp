/*
 * Tests HexText: HexToDec reads upper-case hex into a signed value and publishes an overflow past
 * eight digits. ChecksumOK accepts text whose two-digit pairs add up to a multiple of 256, and
 * isUpperHex reports whether every character is an upper-case hex digit.
 */
#include "instrument/hextext.h"

#include "proxyfixture.h"

using instrument::HexText;
using namespace instrument::testing;

// Exactly four digits read as a signed 16-bit value (8000 is -32768), longer ones as given; lower
// case, non-hex, spaces and empty text all give 0.
TEST(HexText, ReadsTheAnalysersNumbers) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"FF", 255},          {"7FFF", 32767},  {"8000", -32768}, {"FFFF", -1},       {"FFFFFF", 16777215},
      {"7FFFFFFF", 2147483647}, {"80000000", 0}, {"F0000000", 0}, {"0a", 0},        {"1G", 0},
      {"", 0},              {"00FF", 255},    {"0001", 1},      {"123", 291},       {"12 4", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HexText::HexToDec(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(HexText, ChecksumWantsPairsThatAddUpToAMultipleOf256) {
  EXPECT_TRUE(HexText::ChecksumOK(u""));
  // FF plus 01 is 256, a multiple of 256; FF02 below sums to 257.
  EXPECT_TRUE(HexText::ChecksumOK(u"FF01"));
  EXPECT_TRUE(HexText::ChecksumOK(u"80C04080"));
  EXPECT_TRUE(HexText::ChecksumOK(u"FF1"));  // an odd last digit is a pair of its own
  EXPECT_FALSE(HexText::ChecksumOK(u"FF02"));
  EXPECT_FALSE(HexText::ChecksumOK(u"01"));
  // A lower-case digit reads its pair as 0.
  EXPECT_TRUE(HexText::ChecksumOK(u"0aFF01"));
  EXPECT_FALSE(HexText::isUpperHex(u"0aFF01"));
  EXPECT_TRUE(HexText::isUpperHex(u"0123456789ABCDEF"));
}

// The fixture gathers published records, which take() hands back and clears.
class HexTextOverflow : public ProxyFixture {};

TEST_F(HexTextOverflow, ReportsTooManyDigitsAndAnswersTheValueReadSoFar) {
  // Nine digits: the first eight are kept as the value, and one Overflow record names HexToDec
  // with empty text.
  EXPECT_EQ(HexText::HexToDec(u"123456789"), 0x12345678);
  const auto entries = take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].errorNumber(), platform::RuntimeError::Overflow);
  EXPECT_EQ(entries[0].errorSource(), QStringLiteral("Devicegate|MessageHandler::HexToDec"));
  EXPECT_EQ(entries[0].errorText(), QString());
}
