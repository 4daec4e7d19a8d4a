#pragma once
// The program's own character-set step for its window. The old fonts carried a character set per
// script; Qt fonts are Unicode and fall back per character, so what is left to do is to give every
// control a font family that covers the configured language's script where its own does not. Each
// control so treated carries the old character-set number in its "charSet" property (162 Turkish,
// 134 Simplified Chinese, 204 Russian). Menus and progress bars are left alone, as the other
// languages leave every control.
#include <cstdint>

class QWidget;

namespace safekeep {

void ApplyLanguageCharset(QWidget& window, int32_t language);

}  // namespace safekeep
