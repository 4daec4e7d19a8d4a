/*
 * Fixes how ValueFormatter writes numbers, dates and times as text and reads date and time text
 * back. Numbers are rounded to significant digits, and a decimal format picks the sign, which the
 * cases show as a point for 1 and a comma for 2. RoundSignificant must give exactly the double
 * that reading FormatSignificant's text back gives. Dates and times are OLE date doubles, days
 * counted from 30 December 1899, written in several date orders and a twelve- or twenty-four-hour
 * clock. Date and time text is read in the order it is written in, and bad text raises Type
 * mismatch.
 */
#include "platform/core/valueformatter.h"

#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace platform;
using platform::testing::caughtErrorNumber;

namespace {

// 2 January 2006 14:05:09: day and month tell the date orders apart, the hour the clocks.
const double kAfternoon = OleDate::fromParts(2006, 1, 2, 14, 5, 9);

}  // namespace

TEST(ValueFormatter, FormatSignificantRoundsToTheDigitsAsked) {
  struct Case {
    double value;
    int32_t digits;
    int32_t decimalFormat;
    const char* text;
  };
  // Halves go away from zero (2.5 with one digit gives 3), unlike VariantConvert's whole-number
  // rounding. 1.005 gives 1.01 even though its double lies just below 1.005, so the rounding does
  // not follow the exact binary value. 99.95 rounds up to 100, which already has three significant
  // digits, so no decimals are written. 25.0 keeps "25.0" to show its third digit. Small values
  // are written out in full, with no exponent, and format 2 adds no grouping ("1234,50").
  const Case cases[] = {
      {12.0 / 4.0 * 100.0, 2, 1, "300"},  // a ratio of two doses, in percent
      {299.7, 2, 1, "300"},
      {33.333333, 3, 2, "33,3"},
      {25.0, 3, 1, "25.0"},
      {0.125, 2, 1, "0.13"},
      {-0.125, 2, 1, "-0.13"},
      {2.5, 1, 1, "3"},
      {1.005, 3, 1, "1.01"},
      {99.95, 3, 2, "100"},
      {0.0000123456, 2, 1, "0.000012"},
      {0.0, 2, 1, "0.0"},
      {1234.5, 6, 2, "1234,50"},
      {1.0 / 3.0, 0, 1, "0.333333333333333"},   // no digits asked: the value as it is
      {0.1, 40, 1, "0.100000000000000"},        // at most 15 digits
      {std::numeric_limits<double>::quiet_NaN(), 3, 1, ""},
      {std::numeric_limits<double>::infinity(), 3, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValueFormatter::FormatSignificant(c.value, c.digits, c.decimalFormat), QString::fromUtf8(c.text))
        << c.value << " with " << c.digits << " digits";
}

TEST(ValueFormatter, RoundSignificantIsTheNumberFormatSignificantWrites) {
  // The text read back: the same double, and nothing where reading the text gives no finite number.
  const auto readBack = [](double value, int digits) {
    // Format 1 is used because parseNumber reads a decimal point.
    return VariantConvert::parseNumber(ValueFormatter::FormatSignificant(value, digits, 1));  // decimal point
  };
  const struct {
    double value;
    int digits;
  } cases[] = {
      {2.5, 3},          {12.345, 3},          {-0.00049, 1},        {99.95, 3},       {0.1 + 0.2, 15},
      {1.005, 3},        {1234567.0, 2},       {0.0, 3},             {-0.0, 3},        {1.0 / 3.0, 0},
      {1e-310, 3},       {4.9e-324, 1},        {2.2250738585072014e-308, 15},        {1e308, 3},
      {std::numeric_limits<double>::max(), 15}, {std::numeric_limits<double>::max(), 3},
      {std::numeric_limits<double>::quiet_NaN(), 3}, {-std::numeric_limits<double>::infinity(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SCOPED_TRACE(c.digits);
    // Rounding and reading back must agree on whether there is a value. NaN and infinity give
    // none. The largest double rounded to 15 digits is 1.79769313486232e308, and rounded to 3
    // digits it is 1.80e308; both lie above the largest double, so neither gives a value.
    const auto expected = readBack(c.value, c.digits);
    const auto rounded = ValueFormatter::RoundSignificant(c.value, c.digits);
    ASSERT_EQ(rounded.has_value(), expected.has_value());
    if (expected) {
      // Bits are compared because == on doubles treats -0.0 and 0.0 as equal; comparing bits also
      // holds subnormals such as 4.9e-324 to the exact same value.
      EXPECT_EQ(std::bit_cast<uint64_t>(*rounded), std::bit_cast<uint64_t>(*expected));
    }
  }
  EXPECT_EQ(ValueFormatter::RoundSignificant(12.345, 3), 12.3);
  EXPECT_FALSE(ValueFormatter::RoundSignificant(std::numeric_limits<double>::max(), 15).has_value());
  // The fixed seed makes the 20000 random bit patterns the same on every run. These patterns can
  // be NaNs, infinities, subnormals or any exponent. The digits run from 0, which leaves the value
  // unrounded, to 16, above the 15-digit cap.
  std::mt19937_64 bits(1213);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(bits());
    const int digits = int(bits() % 17);
    const auto expected = readBack(value, digits);
    const auto rounded = ValueFormatter::RoundSignificant(value, digits);
    ASSERT_EQ(rounded.has_value(), expected.has_value()) << value << " " << digits;
    if (expected) {
      ASSERT_EQ(std::bit_cast<uint64_t>(*rounded), std::bit_cast<uint64_t>(*expected)) << value;
    }
  }
}

TEST(ValueFormatter, ConvertNumberTextChangesTheDecimalSignAndRoundsAsAsked) {
  struct Case {
    const char* text;
    int32_t target;
    int32_t source;
    int32_t decimals;
    const char* converted;
  };
  // Target and source formats follow the same numbering, 1 for a point and 2 for a comma. Rounding
  // is done on the text, halves away from zero: "37.25" gives "37.3". Decimals -1 keeps every
  // decimal. The result is padded with zeros to the number of decimals asked ("0.5" gives
  // "0,5000"). "-0.04" rounded to one decimal loses its sign and gives "0.0". Exponent text is
  // written out in full.
  const Case cases[] = {
      {"37.25", 2, 1, 1, "37,3"},           // a temperature with one decimal, halves away from zero
      {"37.25", 1, 1, 1, "37.3"},
      {"36.94", 2, 1, 1, "36,9"},
      {"1.8", 2, 1, 2, "1,80"},             // previous adjustment bounds with two decimals
      {"2.2", 1, 1, 2, "2.20"},
      {"0.5", 2, 1, 4, "0,5000"},
      {"1.234,5", 1, 2, -1, "1234.5"},      // a European result into the US form, all decimals kept
      {"12345.678", 2, 1, -1, "12345,678"},
      {"123456789012345678", 2, 1, -1, "123456789012345678"},  // no detour through a double
      {"-0.04", 1, 1, 1, "0.0"},
      {"1E+20", 1, 1, -1, "100000000000000000000"},
      {"Positive", 1, 2, -1, "Positive"},   // a qualitative result is no number and stays as it is
      {"", 2, 1, 2, ""},
      {"12,5", 1, 0, -1, "125"},            // format 0 (no configuration) reads as US: the comma groups
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValueFormatter::ConvertNumberText(QString::fromUtf8(c.text), c.target, c.source, c.decimals, 0),
              QString::fromUtf8(c.converted))
        << c.text;
  // The fifth argument below 0 and decimals below -1 are refused rather than clamped.
  EXPECT_EQ(caughtErrorNumber([] { ValueFormatter::ConvertNumberText("1.5", 2, 1, -1, -1); }), RuntimeError::InvalidProcedureCall);
  EXPECT_EQ(caughtErrorNumber([] { ValueFormatter::ConvertNumberText("1.5", 2, 1, -2, 0); }), RuntimeError::InvalidProcedureCall);
}

TEST(ValueFormatter, DatesAndTimesInEachFormat) {
  struct Case {
    int32_t dateFormat;
    int32_t timeFormat;
    const char* date;
    const char* time;
  };
  // Date format 1 is month first, 2 day first and 3 year first. Time format 1 is the twelve-hour
  // clock and 2 the twenty-four-hour clock. The unknown formats 4 and 3 fall back to the same
  // output as 0.
  const Case cases[] = {
      {1, 1, "01/02/2006", "02:05:09 PM"},
      {2, 2, "02/01/2006", "14:05:09"},
      {3, 1, "2006/01/02", "02:05:09 PM"},
      {0, 0, "01/02/2006", "02:05:09 PM"},  // no configured format: US date, standard time
      {4, 3, "01/02/2006", "02:05:09 PM"},
  };
  for (const auto& c : cases) {
    // The second argument only matters when a date arrives as text, as the text-reading tests
    // below show; here the value is a double.
    EXPECT_EQ(ValueFormatter::FormatDate(kAfternoon, 1, c.dateFormat), c.date) << c.dateFormat;
    EXPECT_EQ(ValueFormatter::FormatTime(kAfternoon, c.timeFormat), c.time) << c.timeFormat;
    // FormatDateTime is the date and the time of the same formats, joined by one space.
    EXPECT_EQ(ValueFormatter::FormatDateTime(kAfternoon, c.timeFormat, 1, c.dateFormat),
              QStringLiteral("%1 %2").arg(c.date, c.time));
  }
}

TEST(ValueFormatter, TwelveHourClockAroundMidnightAndNoon) {
  struct Case {
    int hour, minute, second;
    const char* standard;
    const char* military;
  };
  // Hour 0 is written as 12 AM and hour 12 as 12 PM. The hours 1 to 11 are unchanged in both
  // clocks.
  const Case cases[] = {
      {0, 0, 0, "12:00:00 AM", "00:00:00"},  {0, 30, 0, "12:30:00 AM", "00:30:00"},
      {11, 59, 59, "11:59:59 AM", "11:59:59"}, {12, 0, 0, "12:00:00 PM", "12:00:00"},
      {23, 59, 59, "11:59:59 PM", "23:59:59"},
  };
  for (const auto& c : cases) {
    const double value = OleDate::fromParts(2006, 1, 2, c.hour, c.minute, c.second);
    EXPECT_EQ(ValueFormatter::FormatTime(value, 1), c.standard);
    EXPECT_EQ(ValueFormatter::FormatTime(value, 2), c.military);
  }
}

TEST(ValueFormatter, DateValuesOfEveryKind) {
  // -1.25 lies one day before the zero date, on 29 December. The value can be a double, an Empty
  // variant, a QDate or a QDateTime, while a Null variant is refused with Invalid use of null.
  EXPECT_EQ(ValueFormatter::FormatDate(0.0, 1, 1), "12/30/1899");           // the zero date
  EXPECT_EQ(ValueFormatter::FormatDate(QVariant(), 1, 3), "1899/12/30");    // Empty reads as 0
  EXPECT_EQ(ValueFormatter::FormatDate(-1.25, 1, 2), "29/12/1899");
  EXPECT_EQ(ValueFormatter::FormatDate(QDate(2024, 2, 29), 1, 2), "29/02/2024");
  EXPECT_EQ(ValueFormatter::FormatDateTime(QDateTime(QDate(2006, 1, 2), QTime(14, 5, 9)), 2, 1, 3),
            "2006/01/02 14:05:09");
  // A moment that rounds up to midnight moves the date with it.
  EXPECT_EQ(ValueFormatter::FormatDateTime(OleDate::fromDate(QDate(2006, 1, 2)) + 0.9999999, 2, 1, 1),
            "01/03/2006 00:00:00");
  EXPECT_EQ(caughtErrorNumber([] { ValueFormatter::FormatDate(VariantConvert::null(), 1, 1); }), RuntimeError::InvalidUseOfNull);
  EXPECT_EQ(caughtErrorNumber([] { ValueFormatter::FormatTime(VariantConvert::null(), 1); }), RuntimeError::InvalidUseOfNull);
}

TEST(ValueFormatter, DateTextsAreReadInTheFormatTheyAreWrittenIn) {
  struct Case {
    const char* text;
    int32_t formatOfText;
    const char* iso;  // nullptr: Type mismatch
  };
  // The same text "01/02/2006" is read as 2 January in format 1 and as 1 February in format 2.
  // Format 2 also takes dots and format 3 takes dashes. A trailing time is read past without
  // changing the date. A month of 13, 29 February 2006 (not a leap year), hour 25 and words all
  // raise Type mismatch.
  const Case cases[] = {
      {"01/02/2006", 1, "2006/01/02"},
      {"01/02/2006", 2, "2006/02/01"},
      {"2006/01/02", 3, "2006/01/02"},
      {"02.01.2006", 2, "2006/01/02"},
      {"2006-01-02", 3, "2006/01/02"},
      {"1/2/2006 2:05:09 PM", 1, "2006/01/02"},
      {"1/2/29", 1, "2029/01/02"},          // two-digit years: 00 to 29 in this century
      {"1/2/30", 1, "1930/01/02"},
      {"12:00:00 AM", 1, "1899/12/30"},     // a time alone is a time on the zero date
      {"13/02/2006", 1, nullptr},
      {"29/02/2006", 2, nullptr},
      {"01/02/2006 25:00", 1, nullptr},
      {"yesterday", 1, nullptr},
  };
  for (const auto& c : cases) {
    if (c.iso == nullptr)
      EXPECT_EQ(caughtErrorNumber([&] { ValueFormatter::FormatDate(QString::fromUtf8(c.text), c.formatOfText, 3); }),
                RuntimeError::TypeMismatch)
          << c.text;
    else
      EXPECT_EQ(ValueFormatter::FormatDate(QString::fromUtf8(c.text), c.formatOfText, 3), c.iso) << c.text;
  }
}

TEST(ValueFormatter, TimeTextsGiveTheirTimeOfDay) {
  struct Case {
    const char* text;
    const char* military;  // nullptr: Type mismatch
  };
  // Hours are checked against the clock the text uses: 13 with PM and 24 are refused. Lower-case
  // pm is accepted. A date alone gives midnight.
  const Case cases[] = {
      {"2:05:09 PM", "14:05:09"}, {"12:00:00 AM", "00:00:00"}, {"12:30 pm", "12:30:00"},
      {"23:59:59", "23:59:59"},   {"01/02/2006 11:59:59 PM", "23:59:59"}, {"01/02/2006", "00:00:00"},
      {"13:00 PM", nullptr},      {"24:00:00", nullptr},       {"12:60", nullptr},  {"noon", nullptr},
  };
  for (const auto& c : cases) {
    if (c.military == nullptr)
      EXPECT_EQ(caughtErrorNumber([&] { ValueFormatter::FormatTime(QString::fromUtf8(c.text), 2); }), RuntimeError::TypeMismatch)
          << c.text;
    else
      EXPECT_EQ(ValueFormatter::FormatTime(QString::fromUtf8(c.text), 2), c.military) << c.text;
  }
}

// The date-range form joins the time of its time label and the text of its date label in US form and
// reads the joined text back as the moment the two labels show.
TEST(ValueFormatter, DateAndTimeFromTwoLabelsReadBackAsOneMoment) {
  // The time label reads 11:59:59 PM and the date label shows 2 January day first. The joined text
  // is written month first with the twelve-hour clock.
  const double endTime = ValueFormatter::TimeValue("11:59:59 PM");
  const QString joined = ValueFormatter::FormatDateTime(endTime, QStringLiteral("02/01/2006"), 1, 2, 1);
  EXPECT_EQ(joined, "01/02/2006 11:59:59 PM");
  // EXPECT_DOUBLE_EQ is used because 23:59:59 as a fraction of a day is not exact in binary.
  EXPECT_DOUBLE_EQ(ValueFormatter::DateTimeValue(joined, 1), OleDate::fromParts(2006, 1, 2, 23, 59, 59));
  EXPECT_DOUBLE_EQ(ValueFormatter::DateTimeValue("2006/01/02 00:00:00", 3), OleDate::fromParts(2006, 1, 2));
  EXPECT_EQ(caughtErrorNumber([] { ValueFormatter::DateTimeValue("02/01/2006 noon", 2); }), RuntimeError::TypeMismatch);
}
