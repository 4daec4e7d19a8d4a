#pragma once
// Every visible text of the workstation is fetched by number from a text server, in the configured
// language. A language that lacks a text shows the English one; a number the catalogue does not know
// gives the empty text. The same number always gives the same text.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

class TextServer {
 public:
  // A new server speaks the process language (see setProcessLanguage).
  TextServer();
  explicit TextServer(int32_t language);

  QString GetText(int32_t lTextNumber) const;
  // Texts that are shown together (the parts of one message): all in the server's language when it has
  // each of them, else all in English, so that a message never mixes two languages.
  QStringList GetTextsOfOneLanguage(const QList<int32_t>& numbers) const;

  int32_t Language() const { return m_language; }
  void setLanguage(int32_t language) { m_language = language; }

  // The configured language (IC_Language) that servers created from now on use. Programs set it once
  // at start, after reading the configuration; until then it is English.
  static void setProcessLanguage(int32_t language);
  static int32_t processLanguage();

 private:
  int32_t m_language;
};

}  // namespace platform
