#pragma once
// A window read in one language: every text a person sees on it (the window's title, labels, buttons,
// group titles, tab texts, column headings, menu entries, placeholders) must be made of texts of the
// catalogue as the text server gives them in that language (English where the language has none of a
// number) and of the data the window shows: numbers, dates, the language's month and day names and the
// values the test names. A text written into the code instead of fetched from the catalogue shows up in
// any language but English.
#include "platform/core/textcatalogue.h"
#include "platform/core/textserver.h"
#include "globals/varenluxglobals.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace common::testsupport {

class CatalogueWalk {
 public:
  // What a placeholder (%1) of a catalogue text may stand for. AnyText: whatever is shown there. A
  // window's texts after an action (a save, a print) set words of their own into catalogue sentences
  // ("13 Zeilen gedruckt: PDF files in /x"): DataOrCatalogue reads such a placeholder too, which may
  // hold the data named and texts of the catalogue only.
  enum class Placeholders { AnyText, DataOrCatalogue };

  // `data`: texts the window shows that are no words of its own (test names, a file's path, a login).
  explicit CatalogueWalk(int32_t language, QStringList data = {}, Placeholders placeholders = Placeholders::AnyText)
      : m_data(std::move(data)), m_placeholder(placeholders == Placeholders::AnyText ? QStringLiteral(".*?")
                                                                                       : QStringLiteral("[^\\p{L}]*?")) {
    const platform::TextCatalogue& catalogue = platform::TextCatalogue::builtIn();
    const platform::TextServer server(language);
    QList<int32_t> numbers = catalogue.numbers(globals::ENGLISH) + catalogue.numbers(language);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList texts;
    for (const int32_t number : numbers) texts << server.GetText(number);
    // Longest first, so that a sentence is taken whole before a word of it.
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& text : texts) {
      if (!hasLetters(QString(text).remove(kPlaceholder))) continue;
      m_patterns.push_back(pattern(text));
    }
    // The calendar's month and day names are the language's own, from the locale.
    const QLocale locale(platform::TextCatalogue::languageCodes().value(language, QStringLiteral("en")));
    for (int month = 1; month <= 12; ++month) {
      for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        m_data << locale.monthName(month, format) << locale.standaloneMonthName(month, format);
      }
    }
    for (int day = 1; day <= 7; ++day) m_data << locale.dayName(day, QLocale::LongFormat) << locale.dayName(day, QLocale::ShortFormat);
    std::sort(m_data.begin(), m_data.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Whole words too: "Mai" is no part of "Main".
    for (const QString& value : m_data) {
      if (!value.isEmpty()) m_dataPatterns.push_back(pattern(value, false));
    }
  }

  // Whether a text shown is made of catalogue texts and data only.
  bool isCatalogueText(const QString& shown) const {
    QString rest = shown;
    for (const QRegularExpression& value : m_dataPatterns) rest.replace(value, QStringLiteral(" "));
    // Longest first, and from the longest again after each text taken: a sentence whose placeholder
    // holds another catalogue text is taken whole once that text has gone, before its words are.
    for (auto text = m_patterns.begin(); text != m_patterns.end();) {
      const QString before = rest;
      rest.replace(*text, QStringLiteral(" "));
      text = rest == before ? text + 1 : m_patterns.begin();
    }
    return !hasLetters(rest);
  }

  // The texts on `window` and its shown controls that are not catalogue texts, each as
  // "control: text".
  QStringList strangers(const QWidget& window) const {
    QStringList found;
    const auto check = [&](const QObject& owner, const QString& text) {
      if (!text.trimmed().isEmpty() && !isCatalogueText(text)) found << owner.objectName() + QStringLiteral(": ") + text;
    };
    if (window.isWindow()) check(window, window.windowTitle());
    for (const QWidget* control : window.findChildren<QWidget*>()) {
      if (!control->isVisibleTo(&window) || control->isWindow()) continue;
      if (const auto* label = qobject_cast<const QLabel*>(control)) check(*label, plain(label->text()));
      if (const auto* button = qobject_cast<const QAbstractButton*>(control)) check(*button, button->text().remove(QLatin1Char('&')));
      if (const auto* group = qobject_cast<const QGroupBox*>(control)) check(*group, group->title().remove(QLatin1Char('&')));
      if (const auto* tabs = qobject_cast<const QTabBar*>(control)) {
        for (int i = 0; i < tabs->count(); ++i) check(*tabs, tabs->tabText(i).remove(QLatin1Char('&')));
      }
      if (const auto* edit = qobject_cast<const QLineEdit*>(control)) check(*edit, edit->placeholderText());
      if (const auto* header = qobject_cast<const QHeaderView*>(control); header && header->model()) {
        for (int section = 0; section < header->count(); ++section) {
          if (header->isSectionHidden(section)) continue;
          check(*header, header->model()->headerData(section, header->orientation()).toString());
        }
      }
      if (const auto* menus = qobject_cast<const QMenuBar*>(control)) {
        for (const QAction* action : menus->actions()) check(*menus, action->text().remove(QLatin1Char('&')));
      }
    }
    return found;
  }
  // The strangers of `window`, one a line, for a test's message ("" when there are none).
  std::string said(const QWidget& window) const { return strangers(window).join(QLatin1Char('\n')).toStdString(); }

 private:
  static inline const QRegularExpression kPlaceholder{QStringLiteral("%[1-9]")};

  static bool hasLetters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
  }
  static QString plain(QString text) {
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  }
  // A text as a pattern matched as whole words; the placeholders of a catalogue text stand for what
  // m_placeholder matches.
  QRegularExpression pattern(const QString& text, bool placeholders = true) const {
    QStringList parts;
    for (const QString& part : placeholders ? text.split(kPlaceholder) : QStringList{text}) parts << QRegularExpression::escape(part);
    QString expression = parts.join(m_placeholder);
    if (text.front().isLetterOrNumber()) expression.prepend(QStringLiteral("(?<![\\p{L}\\p{N}])"));
    if (text.back().isLetterOrNumber()) expression.append(QStringLiteral("(?![\\p{L}\\p{N}])"));
    return QRegularExpression(expression, QRegularExpression::UseUnicodePropertiesOption);
  }

  std::vector<QRegularExpression> m_patterns;
  QStringList m_data;
  QString m_placeholder;
  std::vector<QRegularExpression> m_dataPatterns;
};

// The process language of the text servers made while it lives; English again at its end.
class SpokenLanguage {
 public:
  explicit SpokenLanguage(int32_t language) { platform::TextServer::setProcessLanguage(language); }
  ~SpokenLanguage() { platform::TextServer::setProcessLanguage(globals::ENGLISH); }
  SpokenLanguage(const SpokenLanguage&) = delete;
  SpokenLanguage& operator=(const SpokenLanguage&) = delete;
};

// The languages the windows are read in: two that the catalogue holds many texts of.
inline constexpr int32_t kWalkedLanguages[] = {globals::GERMAN, globals::FRENCH};

}  // namespace common::testsupport
