/*
 * Maps the configured language to a character-set number and a Qt writing system, then visits
 * every descendant widget of the window. Each control not kept apart gets that number in its
 * "charSet" property and, if its own family is not among the families installed for that writing
 * system, the first of those families. A language with no script entry returns at once and leaves
 * every control untouched.
 */
#include "programs/common/languagecharset.h"

#include "globals/varenluxglobals.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QWidget>

#include <optional>

namespace common {

namespace {
struct Script {
  int charSet;
  QFontDatabase::WritingSystem writingSystem;
};

std::optional<Script> scriptOf(int32_t language) {
  switch (language) {
    case globals::TURKISH: return Script{162, QFontDatabase::Latin};
    case globals::SIMPLIFIEDCHINESE: return Script{134, QFontDatabase::SimplifiedChinese};
    case globals::RUSSIAN: return Script{204, QFontDatabase::Cyrillic};
    default: return std::nullopt;
  }
}

bool keptApart(const QWidget& window, const QWidget& control, CharsetSkips skips) {
  if (qobject_cast<const QMenu*>(&control) || qobject_cast<const QMenuBar*>(&control)) return true;
  // With the backup skips, only progress bars are kept apart besides menus; pixmap labels, pickers
  // and "keepCharset" are not checked.
  if (skips == CharsetSkips::Backup) return qobject_cast<const QProgressBar*>(&control) != nullptr;
  if (const auto* label = qobject_cast<const QLabel*>(&control); label && !label->pixmap().isNull()) return true;
  // Climbs from the control up to, but not including, the window, so a marked or picker ancestor
  // inside the window keeps every control it holds apart.
  for (const QWidget* widget = &control; widget && widget != &window; widget = widget->parentWidget()) {
    if (widget->property("keepCharset").toBool()) return true;
    if (qobject_cast<const QCalendarWidget*>(widget) || qobject_cast<const QDateTimeEdit*>(widget)) return true;
  }
  return false;
}

void apply(QWidget& control, const Script& script, const QStringList& families) {
  control.setProperty("charSet", script.charSet);
  QFont font = control.font();
  // When no installed family covers the script, the font stays as it was, yet "charSet" is still
  // set.
  if (!families.contains(font.family()) && !families.isEmpty()) {
    font.setFamily(families.first());
    control.setFont(font);
  }
}
}  // namespace

void ApplyLanguageCharset(QWidget& window, int32_t language, CharsetSkips skips) {
  const std::optional<Script> script = scriptOf(language);
  if (!script) return;
  const QStringList families = QFontDatabase::families(script->writingSystem);
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (keptApart(window, *control, skips)) continue;
    apply(*control, *script, families);
  }
}

}  // namespace common
