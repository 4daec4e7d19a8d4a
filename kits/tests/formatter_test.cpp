/*
 * Checks Formatter's text for numbers, dates and times. It covers US and European decimals with
 * thousands grouping and up to 13 decimals, each stored date and time format, and the US, 12-hour
 * fallback for codes outside the named formats. It also checks that a later Init replaces formats
 * set earlier.
 */
#include "kits/formatter.h"

#include <gtest/gtest.h>

#include "kits/adjlogenums.h"
#include "platform/core/oledate.h"

namespace calibledger {
namespace {

TEST(Formatter, Decimals) {
  // One third shows as "0." followed by thirteen 3s, so thirteen decimals are kept. The European
  // form only swaps the point for a comma.
  const QString thirds = QStringLiteral("0.") + QString(13, QLatin1Char('3'));
  const struct {
    double number;
    QString us, european;
  } cases[] = {
      {0, QStringLiteral("0"), QStringLiteral("0")},
      {12.5, QStringLiteral("12.5"), QStringLiteral("12,5")},
      {-0.25, QStringLiteral("-0.25"), QStringLiteral("-0,25")},
      {1234, QStringLiteral("1,234"), QStringLiteral("1.234")},
      {1234.5, QStringLiteral("1,234.5"), QStringLiteral("1.234,5")},
      {1234567.891, QStringLiteral("1,234,567.891"), QStringLiteral("1.234.567,891")},
      {1.0 / 3, thirds, QString(thirds).replace(QLatin1Char('.'), QLatin1Char(','))},
      {999, QStringLiteral("999"), QStringLiteral("999")},
      {-5, QStringLiteral("-5"), QStringLiteral("-5")},
      {-1234567, QStringLiteral("-1,234,567"), QStringLiteral("-1.234.567")},
      {123456.7, QStringLiteral("123,456.7"), QStringLiteral("123.456,7")},
      // A fraction that the 13 decimals round away leaves a whole number, without a bare point.
      {1 + 1e-14, QStringLiteral("1"), QStringLiteral("1")},
      {0.00000000000004, QStringLiteral("0"), QStringLiteral("0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    Formatter us;
    EXPECT_EQ(us.FormatDecimal(c.number), c.us);  // never given Init: US
    Formatter european;
    // Only the decimal code matters for these cases; the date and time codes are set to the US
    // ones.
    european.Init(US_DATE, STANDARD_TIME, EUROPEAN_DECIMAL);
    EXPECT_EQ(european.FormatDecimal(c.number), c.european);
  }
}

TEST(Formatter, DatesAndTimesByTheStoredFormats) {
  // OleDate serials; 14:05:09 shows as 02:05:09 PM in standard time and as 14:05:09 in military
  // time.
  const double date = platform::OleDate::fromParts(2006, 1, 2, 14, 5, 9);
  const double halfPastMidnight = platform::OleDate::fromParts(2006, 1, 2, 0, 30, 0);
  const double noon = platform::OleDate::fromParts(2006, 1, 2, 12, 0, 0);
  // With no time given, fromParts gives midnight at the start of 3 January.
  const double midnight = platform::OleDate::fromParts(2006, 1, 3);
  // Codes 0/0, 4/3 and -1/-1 match none of the named formats, and each falls back to US dates and
  // 12-hour time.
  const struct {
    int32_t dateFormat, timeFormat;
    const char *date, *time, *halfPastMidnight, *noon, *midnight;
  } cases[] = {
      {US_DATE, STANDARD_TIME, "01/02/2006", "02:05:09 PM", "12:30:00 AM", "12:00:00 PM", "12:00:00 AM"},
      {EUROPEAN_DATE, MILITARY_TIME, "02/01/2006", "14:05:09", "00:30:00", "12:00:00", "00:00:00"},
      {ISO_DATE, MILITARY_TIME, "2006/01/02", "14:05:09", "00:30:00", "12:00:00", "00:00:00"},
      {0, 0, "01/02/2006", "02:05:09 PM", "12:30:00 AM", "12:00:00 PM", "12:00:00 AM"},
      {4, 3, "01/02/2006", "02:05:09 PM", "12:30:00 AM", "12:00:00 PM", "12:00:00 AM"},
      {-1, -1, "01/02/2006", "02:05:09 PM", "12:30:00 AM", "12:00:00 PM", "12:00:00 AM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dateFormat << "/" << c.timeFormat);
    Formatter formatter;
    // Init answers false in every case here, including a decimal code of 0.
    EXPECT_FALSE(formatter.Init(c.dateFormat, c.timeFormat, 0));
    EXPECT_EQ(formatter.FormatDate(date), QString::fromLatin1(c.date));
    EXPECT_EQ(formatter.FormatTime(date), QString::fromLatin1(c.time));
    // In standard time hour 0 shows as 12 AM and hour 12 as 12 PM: half past midnight is 12:30:00
    // AM, and noon is 12:00:00 PM.
    EXPECT_EQ(formatter.FormatTime(halfPastMidnight), QString::fromLatin1(c.halfPastMidnight));
    EXPECT_EQ(formatter.FormatTime(noon), QString::fromLatin1(c.noon));
    EXPECT_EQ(formatter.FormatTime(midnight), QString::fromLatin1(c.midnight));
  }
}

TEST(Formatter, InitMayChangeTheFormatsAgain) {
  Formatter formatter;
  // Init runs twice on one formatter; the second call replaces all three formats.
  EXPECT_FALSE(formatter.Init(ISO_DATE, MILITARY_TIME, EUROPEAN_DECIMAL));
  EXPECT_EQ(formatter.FormatDecimal(1234.5), QStringLiteral("1.234,5"));
  EXPECT_FALSE(formatter.Init(US_DATE, STANDARD_TIME, US_DECIMAL));
  EXPECT_EQ(formatter.FormatDecimal(1234.5), QStringLiteral("1,234.5"));
  EXPECT_EQ(formatter.FormatDate(platform::OleDate::fromParts(2006, 1, 2)), QStringLiteral("01/02/2006"));
}

}  // namespace
}  // namespace calibledger
