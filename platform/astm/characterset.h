#pragma once
// The character set a LIS writes its record texts in. Latin-1 (ISO 8859-1) is what ASTM peers use
// unless told otherwise: one byte a character, every byte a character. UTF-8 is for a LIS set up for it.
// The delimiters and control characters are ASCII in both, so a record splits the same either way.
//
// Reading UTF-8 that is not valid UTF-8 (a LIS that writes Latin-1 after all) reads the record as
// Latin-1: a name keeps its letters rather than turning into replacement characters. Writing Latin-1
// gives "?" for a character Latin-1 has not.
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform::astm {

enum class CharacterSet { Latin1, Utf8 };

class CharacterSets {
 public:
  // "Latin-1" (also "ISO-8859-1", "Latin1") or "UTF-8" (also "UTF8"), in any case; none for any other.
  static std::optional<CharacterSet> fromName(const QString& name);
  static QString nameOf(CharacterSet set);
  static QString decode(const QByteArray& bytes, CharacterSet set);
  static QByteArray encode(const QString& text, CharacterSet set);
};

}  // namespace platform::astm
