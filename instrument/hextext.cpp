/*
 * Reads the analyser's upper-case hex fields as integers, checks a body's byte sum, and cuts
 * 1-based fields out of a body. An overflow is published, not raised.
 */
#include "instrument/hextext.h"

#include "instrument/singletons.h"

#include <limits>

namespace instrument {

namespace {
int digitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}
}  // namespace

int32_t HexText::HexToDec(QStringView text) {
  // Eight digits led by anything above '7' are at least 0x80000000, past int32, so they read 0
  // without an overflow report.
  if (text.size() == 8 && text.at(0) > QLatin1Char('7')) return 0;
  int64_t value = 0;
  for (const QChar c : text) {
    const int digit = digitValue(c);
    if (digit < 0) return 0;
    const int64_t next = value * 16 + digit;
    // This is reachable only with nine or more digits: "123456789" publishes the overflow and
    // answers 0x12345678.
    if (next > std::numeric_limits<int32_t>::max()) {
      platform::Error overflow = platform::Error::runtime(platform::RuntimeError::Overflow,
                                                          QString::fromLatin1(Singletons::kLibrary));
      Singletons::publishCaught(overflow, platform::trailEntry(QStringLiteral("MessageHandler"),
                                                               QStringLiteral("HexToDec")));
      return static_cast<int32_t>(value);
    }
    value = next;
  }
  // For example, "FFFF" reads 65535 and becomes -1.
  if (text.size() == 4 && value > 32767) value -= 65536;
  return static_cast<int32_t>(value);
}

bool HexText::ChecksumOK(QStringView text) {
  int64_t sum = 0;
  // For example, "01FF" sums 1 + 255 = 256 and passes.
  for (qsizetype i = 0; i < text.size(); i += 2) sum += HexToDec(text.mid(i, 2));
  return sum % 256 == 0;
}

bool HexText::isUpperHex(QStringView text) {
  for (const QChar c : text) {
    if (digitValue(c) < 0) return false;
  }
  return true;
}

int32_t HexText::field(const QString& body, int position, int digits) {
  return HexToDec(QStringView(body).mid(position - 1, digits));
}

}  // namespace instrument
