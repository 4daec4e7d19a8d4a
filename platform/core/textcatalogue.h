#pragma once
// The catalogue behind the text server: texts by number and language, read from tab-separated lines
// "number<TAB>language code<TAB>text". The built-in catalogue is texts/texts.tsv, compiled into the
// program so that no file has to be found at run time.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

class TextCatalogue {
 public:
  // Language codes in the order of the configured language numbers (0 English ... 9 Russian).
  static const QStringList& languageCodes();

  // Reads the lines of a catalogue. Empty lines and lines starting with "#" are skipped; a line that is
  // not a number, a known language code and a text, or that repeats a number and language, is left out
  // and reported by problems().
  static TextCatalogue parse(const QString& source);
  static const TextCatalogue& builtIn();

  // The text of a number in one language, without falling back to another language.
  std::optional<QString> text(int32_t number, int32_t language) const;
  QList<int32_t> numbers(int32_t language) const;
  const QStringList& problems() const { return m_problems; }

 private:
  static const char* builtInSource();
  static qint64 key(int32_t number, int32_t language) { return (qint64(language) << 32) | quint32(number); }
  QHash<qint64, QString> m_texts;
  QStringList m_problems;
};

}  // namespace platform
