/*
 * Checks FormatPattern::apply against a table of value, pattern and expected text. The table
 * covers numeric masks with rounding, grouping, zero padding and percent, the named Fixed and
 * Short Date patterns, and date masks applied to one OLE date. A null value gives an empty text
 * and a string passes through unchanged.
 */
#include <gtest/gtest.h>

#include "platform/core/oledate.h"
#include "reports/formatpattern.h"

namespace docuforge {
namespace {

TEST(FormatPatternTest, NumbersDatesAndNamedPatterns) {
  const double when = platform::OleDate::fromParts(2026, 3, 4, 14, 5, 9);
  const struct {
    QVariant value;
    const char* pattern;
    const char* text;
  } cases[] = {
      {QVariant(), "0.00", ""},
      {2.5, "0.00", "2.50"},
      {2.345, "0.00", "2.35"},
      {-2.345, "0.0", "-2.3"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {0.25, "#.##", ".25"},
      {7.0, "000", "007"},
      {0.125, "0.0%", "12.5%"},
      {3.14159, "Fixed", "3.14"},
      {when, "yyyy-mm-dd hh:nn:ss", "2026-03-04 14:05:09"},
      {when, "dd/mm/yy", "04/03/26"},
      {when, "h:mm AM/PM", "2:05 PM"},
      {when, "d mmm yyyy", "4 Mar 2026"},
      {when, "Short Date", "2026-03-04"},
      {QStringLiteral("text"), "0.00", "text"},
  };
  for (const auto& c : cases) {
    // Each failure is tagged with its pattern, because several cases share the same value.
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatPattern::apply(c.value, QString::fromLatin1(c.pattern)).toStdString(), c.text);
  }
}

}  // namespace
}  // namespace docuforge
