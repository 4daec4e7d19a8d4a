/*
 * Converts raw line bytes to text a person can read, and back again. Each byte below 32 becomes
 * its name from kNames in angle brackets, and 127 becomes "<DEL>". Every other byte becomes the
 * Latin-1 character with the same code. bytes() looks names up in the same table, so both
 * directions agree on the 32 control names.
 */
#include "platform/astm/linktext.h"

#include <array>

namespace platform::astm {

namespace {
constexpr std::array<const char*, 32> kNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
}

QString LinkText::readable(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size() + 16);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < kNames.size()) {
      out += QLatin1Char('<') + QLatin1String(kNames[u]) + QLatin1Char('>');
    } else if (u == 127) {
      out += QStringLiteral("<DEL>");
    } else {
      out += QChar(u);
    }
  }
  return out;
}

QByteArray LinkText::bytes(const QString& readableText) {
  QByteArray out;
  for (qsizetype i = 0; i < readableText.size(); ++i) {
    if (readableText[i] == QLatin1Char('<')) {
      const qsizetype close = readableText.indexOf(QLatin1Char('>'), i);
      // indexOf gives -1 when no '>' follows. That case, and a name not in the table, both fall
      // through, so the '<' goes out as a plain byte and scanning resumes at the next character.
      // For example, "<X>" stays three bytes.
      if (close > i) {
        const QString name = readableText.mid(i + 1, close - i - 1);
        bool found = false;
        for (size_t k = 0; k < kNames.size(); ++k) {
          if (name == QLatin1String(kNames[k])) {
            out.append(static_cast<char>(k));
            found = true;
            break;
          }
        }
        if (found) {
          // The loop's ++i then steps past the '>'.
          i = close;
          continue;
        }
      }
    }
    // A character above U+00FF keeps only its low byte.
    out.append(static_cast<char>(readableText[i].unicode() & 0xFF));
  }
  return out;
}

}  // namespace platform::astm
