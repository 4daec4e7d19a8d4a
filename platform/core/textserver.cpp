/*
 * Serves texts from the built-in catalogue in a server's language, with English as the fallback:
 * for each text alone, or for a whole group at once. The process language is kept in an atomic and
 * read only when a server is default-constructed, so a later setProcessLanguage leaves existing
 * servers unchanged.
 */
#include "platform/core/textserver.h"

#include "globals/varenluxglobals.h"
#include "platform/core/textcatalogue.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {
std::atomic<int32_t> g_processLanguage{globals::ENGLISH};
}  // namespace

TextServer::TextServer() : m_language(g_processLanguage.load()) {}

TextServer::TextServer(int32_t language) : m_language(language) {}

QString TextServer::GetText(int32_t lTextNumber) const {
  const TextCatalogue& catalogue = TextCatalogue::builtIn();
  // The server's language is tried first, then English. The empty text comes back only when
  // neither has the number.
  if (auto text = catalogue.text(lTextNumber, m_language)) return *text;
  if (auto english = catalogue.text(lTextNumber, globals::ENGLISH)) return *english;
  return QString();
}

QStringList TextServer::GetTextsOfOneLanguage(const QList<int32_t>& numbers) const {
  const TextCatalogue& catalogue = TextCatalogue::builtIn();
  const bool whole = std::all_of(numbers.begin(), numbers.end(),
                                 [&](int32_t number) { return catalogue.text(number, m_language).has_value(); });
  // When any one text is missing, every text comes from English. Looking them up through GetText
  // still gives the empty text for a number English lacks.
  const TextServer speaker(whole ? m_language : int32_t{globals::ENGLISH});
  QStringList texts;
  for (const int32_t number : numbers) texts << speaker.GetText(number);
  return texts;
}

void TextServer::setProcessLanguage(int32_t language) { g_processLanguage.store(language); }

int32_t TextServer::processLanguage() { return g_processLanguage.load(); }

}  // namespace platform
