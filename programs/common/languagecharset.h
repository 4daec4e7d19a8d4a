#pragma once
// The character-set step of every window's load. Qt fonts are Unicode and fall back per character,
// so the step gives every control a font family that covers the configured language's script where
// its own does not. Each control so treated carries the script's character-set number in its "charSet"
// property (162 Turkish, 134 Simplified Chinese, 204 Russian); other languages leave every control's
// font as the window set it.
//
// Left alone: menus, and the controls a program keeps apart. The windows of the event log viewer, the
// batch print program and the export program keep apart their pictures (labels showing a pixmap) and
// the calendar and time pickers (and what they hold); the backup window keeps apart its progress bars.
// A control with the property "keepCharset" set to true is kept apart with all it holds.
#include <cstdint>

class QWidget;

namespace common {

enum class CharsetSkips { Windows, Backup };

void ApplyLanguageCharset(QWidget& window, int32_t language, CharsetSkips skips = CharsetSkips::Windows);

}  // namespace common
