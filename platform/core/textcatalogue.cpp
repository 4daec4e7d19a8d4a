/*
 * Builds a table of texts keyed by number and language from tab-separated source lines. parse
 * splits each line into its fields, checks the three fields, unescapes the text and stores it
 * under a key with the language in the high 32 bits and the number in the low 32. Malformed or
 * repeated lines go to the problem list instead of the table. builtIn parses the compiled-in
 * source once and keeps it for the life of the process; text and numbers only read the table.
 */
#include "platform/core/textcatalogue.h"

#include <algorithm>

namespace platform {

namespace {

QString unescape(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A backslash that is the last character has nothing to escape, so it is kept as it is.
    if (c != QLatin1Char('\\') || i + 1 == text.size()) {
      result.append(c);
      continue;
    }
    const QChar next = text.at(++i);
    if (next == QLatin1Char('n'))
      result.append(QLatin1Char('\n'));
    else if (next == QLatin1Char('t'))
      result.append(QLatin1Char('\t'));
    else
      result.append(next);  // "\\" and any other escaped character stand for themselves
  }
  return result;
}

}  // namespace

const QStringList& TextCatalogue::languageCodes() {
  static const QStringList codes{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"),
                                 QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("es"),
                                 QStringLiteral("pl"), QStringLiteral("tr"), QStringLiteral("zh"),
                                 QStringLiteral("ru")};
  return codes;
}

TextCatalogue TextCatalogue::parse(const QString& source) {
  TextCatalogue catalogue;
  const QStringList lines = source.split(QLatin1Char('\n'));
  for (qsizetype index = 0; index < lines.size(); ++index) {
    QString line = lines.at(index);
    // Dropping a trailing "\r" lets CRLF sources parse like LF ones.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Only a "#" in the first column marks a comment. An indented "#" line is parsed and reported
    // as malformed.
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // Reported line numbers count from 1 and include skipped lines.
    const QString where = QStringLiteral("line %1: ").arg(index + 1);
    const QStringList fields = line.split(QLatin1Char('\t'));
    bool numeric = false;
    // Any field count other than three leaves numeric false, so the line is reported. A raw tab
    // inside the text gives four fields; a tab in a text must be written as "\t".
    const int32_t number = fields.size() == 3 ? fields.at(0).toInt(&numeric) : 0;
    const int32_t language = fields.size() == 3 ? int32_t(languageCodes().indexOf(fields.at(1))) : -1;
    const QString text = fields.size() == 3 ? unescape(fields.at(2)) : QString();
    // A text that is empty after unescaping counts as malformed too.
    if (!numeric || language < 0 || text.isEmpty()) {
      catalogue.m_problems.append(where + QStringLiteral("expected number, language code and text"));
      continue;
    }
    const qint64 entry = key(number, language);
    // The first line for a number and language wins; later ones are reported and dropped.
    if (catalogue.m_texts.contains(entry)) {
      catalogue.m_problems.append(where + QStringLiteral("text %1 given twice for %2").arg(number).arg(fields.at(1)));
      continue;
    }
    catalogue.m_texts.insert(entry, text);
  }
  return catalogue;
}

const TextCatalogue& TextCatalogue::builtIn() {
  static const TextCatalogue catalogue = parse(QString::fromUtf8(builtInSource()));
  return catalogue;
}

std::optional<QString> TextCatalogue::text(int32_t number, int32_t language) const {
  const auto found = m_texts.constFind(key(number, language));
  if (found == m_texts.constEnd()) return std::nullopt;
  return *found;
}

QList<int32_t> TextCatalogue::numbers(int32_t language) const {
  QList<int32_t> result;
  for (auto it = m_texts.constBegin(); it != m_texts.constEnd(); ++it)
    if ((it.key() >> 32) == language) result.append(int32_t(quint32(it.key() & 0xFFFFFFFF)));
  // QHash order is unspecified, so sorting gives callers an ascending list.
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace platform
