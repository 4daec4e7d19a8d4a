/*
 * Checks a delimiter set and reads one from a header's delimiter item or from the start of a
 * received header record; any set that fails valid() gives none.
 */
#include "platform/astm/delimiters.h"

#include "platform/astm/recordtype.h"

#include <QByteArray>
#include <cctype>

namespace platform::astm {

namespace {
bool usable(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Printable ASCII other than space, letters and digits, that is 33 to 126, so '|' passes while
  // 'A' and ' ' fail.
  return u > 32 && u < 127 && !std::isalnum(u);
}
}  // namespace

bool Delimiters::valid() const {
  const char all[] = {field, repeat, component, escape};
  for (int i = 0; i < 4; ++i) {
    if (!usable(all[i])) return false;
    for (int k = i + 1; k < 4; ++k)
      if (all[i] == all[k]) return false;
  }
  return true;
}

QString Delimiters::definition() const {
  return QString(QChar::fromLatin1(repeat)) + QChar::fromLatin1(component) + QChar::fromLatin1(escape);
}

std::optional<Delimiters> Delimiters::fromDefinition(const QString& item) {
  Delimiters d;
  const QByteArray bytes = item.toLatin1();
  // Three bytes keep the default field delimiter '|'; an empty item keeps all four defaults.
  if (bytes.size() == 3) {
    d.repeat = bytes[0];
    d.component = bytes[1];
    d.escape = bytes[2];
  } else if (bytes.size() == 4) {
    d.field = bytes[0];
    d.repeat = bytes[1];
    d.component = bytes[2];
    d.escape = bytes[3];
  } else if (!bytes.isEmpty()) {
    return std::nullopt;
  }
  if (!d.valid()) return std::nullopt;
  return d;
}

std::optional<Delimiters> Delimiters::fromHeaderText(const QByteArray& headerText) {
  if (headerText.size() < 5 || recordTypeOf(headerText.first(1)) != 'H') return std::nullopt;
  Delimiters d{headerText[1], headerText[2], headerText[3], headerText[4]};
  if (!d.valid()) return std::nullopt;
  // A sixth character must repeat the field delimiter to close the delimiter field: H|\^&| passes,
  // H|\^&X does not.
  if (headerText.size() > 5 && headerText[5] != d.field) return std::nullopt;
  return d;
}

}  // namespace platform::astm
