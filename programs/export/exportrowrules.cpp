/*
 * Builds the texts of one export row, each rule on its own and taking only its arguments. The
 * rules are a zero-padded cup number, a joined patient name, a result with its grouping separators
 * dropped, flags fitted behind a result into a fixed width, a "<" or ">" prefix split off, and a
 * result rewritten without grouping commas.
 */
#include "programs/export/exportrowrules.h"

#include "platform/core/valueformatter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace outfeed {

namespace {
// The width, in characters, that FitFlags fits the result, the dash and the flags into.
constexpr int kDisplayWidth = 14;
}

// The digits are written right to left into a 16-unit buffer, which is enough for ten digits,
// padding and a sign. For example, 7 gives "007", -5 gives "-005" and 1234 gives "1234".
QString CupText(int32_t nSampleCupNum) {
  if (nSampleCupNum == 0) return {};
  // At least three digits, after the sign, written from the right into one buffer: one text made
  // per row instead of four.
  char16_t room[16];
  char16_t* const end = room + std::size(room);
  char16_t* first = end;
  // Widening to 64 bits lets the most negative 32-bit cup number be made positive without
  // overflow.
  for (int64_t rest = std::abs(static_cast<int64_t>(nSampleCupNum)); rest > 0; rest /= 10)
    *--first = static_cast<char16_t>(u'0' + rest % 10);
  while (end - first < 3) *--first = u'0';
  if (nSampleCupNum < 0) *--first = u'-';
  // QChar is one UTF-16 unit, the same size as char16_t, so the buffer is read as QChars directly.
  return QString(reinterpret_cast<const QChar*>(first), end - first);
}

// Both parts are trimmed before joining: " A " and "B" give "A, B", while " A " and "  " give "A".
QString PatientName(const QString& sLastName, const QString& sFirstName) {
  const QString last = sLastName.trimmed();
  const QString first = sFirstName.trimmed();
  if (last.isEmpty() || first.isEmpty()) return last + first;
  return last + QStringLiteral(", ") + first;
}

// Every occurrence of the separator is removed. With the European format "1.234,5" becomes
// "1234,5"; otherwise "1,234.5" becomes "1234.5".
QString RemoveGroupingSeparators(const QString& sResult, globals::enumDecimalFormat enNumberFormat) {
  QString text = sResult;
  text.remove(enNumberFormat == globals::EUROPEAN_DECIMAL ? QLatin1Char('.') : QLatin1Char(','));
  return text;
}

// For example, result "12.5" leaves 10 characters of room, so flags "H,CRIT" (7 with the dash)
// give "12.5-H,CRIT". With 6 characters of room, "H,LOW,X" is cut at its last comma, which needs
// 6, and gives "-H,LOW".
QString FitFlags(const QString& sResult, const QString& sFlags) {
  const int room = kDisplayWidth - static_cast<int>(sResult.size());
  if (room < 4 || sFlags.isEmpty()) return sResult;
  const int whole = static_cast<int>(sFlags.size()) + 1;
  if (whole <= room) return sResult + QLatin1Char('-') + sFlags;
  if (!sFlags.contains(QLatin1Char(','))) return sResult;
  // p is the 1-based position of a comma: "-" and the p - 1 characters before it take p characters.
  int p = static_cast<int>(sFlags.lastIndexOf(QLatin1Char(','))) + 1;
  while (p >= 1) {
    // The flags are cut just before the comma, so only whole flags are kept.
    if (p <= room) return sResult + QLatin1Char('-') + sFlags.left(p - 1);
    // The search goes on from the character before the current comma to the next comma further
    // left; when there is none, p becomes 0 and the loop ends.
    p = p >= 2 ? static_cast<int>(sFlags.lastIndexOf(QLatin1Char(','), p - 2)) + 1 : 0;
  }
  return sResult;
}

// For example, "<0.5" gives the prefix "<" and the value "0.5"; "12" gives an empty prefix and
// "12".
SplitResult SplitPrefix(const QString& sUnformatted) {
  if (sUnformatted.contains(QLatin1Char('<')) || sUnformatted.contains(QLatin1Char('>')))
    return {sUnformatted.left(1), sUnformatted.mid(1)};
  return {QString(), sUnformatted};
}

// With the European format, the text is first passed through ValueFormatter::ConvertNumberText;
// every comma is then removed from whichever text results.
QString UnformattedResult(const QString& sValue, globals::enumDecimalFormat enNumberFormat) {
  QString text = sValue;
  if (enNumberFormat == globals::EUROPEAN_DECIMAL)
    text = platform::ValueFormatter::ConvertNumberText(text, globals::US_DECIMAL, globals::EUROPEAN_DECIMAL, -1, 0);
  text.remove(QLatin1Char(','));
  return text;
}

}  // namespace outfeed
