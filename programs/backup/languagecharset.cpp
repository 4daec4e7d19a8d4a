/*
 * Picks the language's script with scriptOf, lists the installed font families for its writing
 * system once, then runs apply on each child control of the window, skipping menus, menu bars and
 * progress bars.
 */
#include "programs/backup/languagecharset.h"

#include "globals/varenluxglobals.h"

#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QWidget>

#include <optional>

namespace safekeep {

namespace {
struct Script {
  int charSet;
  QFontDatabase::WritingSystem writingSystem;
};

// Any other language gives no script, so ApplyLanguageCharset returns before touching a control.
std::optional<Script> scriptOf(int32_t language) {
  switch (language) {
    case globals::TURKISH: return Script{162, QFontDatabase::Latin};
    case globals::SIMPLIFIEDCHINESE: return Script{134, QFontDatabase::SimplifiedChinese};
    case globals::RUSSIAN: return Script{204, QFontDatabase::Cyrillic};
    default: return std::nullopt;
  }
}

void apply(QWidget& control, const Script& script, const QStringList& families) {
  control.setProperty("charSet", script.charSet);
  QFont font = control.font();
  // A control whose family is already listed keeps its font; with no families installed, only the
  // property is set.
  if (!families.contains(font.family()) && !families.isEmpty()) {
    font.setFamily(families.first());
    control.setFont(font);
  }
}
}  // namespace

void ApplyLanguageCharset(QWidget& window, int32_t language) {
  const std::optional<Script> script = scriptOf(language);
  if (!script) return;
  const QStringList families = QFontDatabase::families(script->writingSystem);
  // findChildren searches recursively, so nested controls are treated too.
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (qobject_cast<QMenu*>(control) || qobject_cast<QMenuBar*>(control) || qobject_cast<QProgressBar*>(control))
      continue;
    apply(*control, *script, families);
  }
}

}  // namespace safekeep
