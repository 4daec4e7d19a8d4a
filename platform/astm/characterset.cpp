/*
 * Maps character set names to the enum and converts record texts both ways; decoding as UTF-8
 * falls back to Latin-1 when the bytes are not valid UTF-8.
 */
#include "platform/astm/characterset.h"

#include <QStringDecoder>

namespace platform::astm {

std::optional<CharacterSet> CharacterSets::fromName(const QString& name) {
  // Trimmed and lower-cased, so " UTF-8 " and "Utf8" both give Utf8.
  const QString n = name.trimmed().toLower();
  if (n == QLatin1String("latin-1") || n == QLatin1String("latin1") || n == QLatin1String("iso-8859-1"))
    return CharacterSet::Latin1;
  if (n == QLatin1String("utf-8") || n == QLatin1String("utf8")) return CharacterSet::Utf8;
  return std::nullopt;
}

QString CharacterSets::nameOf(CharacterSet set) {
  return set == CharacterSet::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Latin-1");
}

QString CharacterSets::decode(const QByteArray& bytes, CharacterSet set) {
  if (set == CharacterSet::Utf8) {
    // Stateless: each call decodes its bytes alone, so an invalid or cut-off sequence shows in
    // hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
  }
  return QString::fromLatin1(bytes);
}

QByteArray CharacterSets::encode(const QString& text, CharacterSet set) {
  return set == CharacterSet::Utf8 ? text.toUtf8() : text.toLatin1();
}

}  // namespace platform::astm
