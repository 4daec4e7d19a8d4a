#pragma once
// The workstation's colour scheme: a number that windows read to pick their back colour. It is kept
// in the settings store (section Display, key COLOR_SCHEME); without a value, or with one that is no
// whole number, the scheme is 0.
#include "platform/core/settingsstore.h"

#include <cstdint>

namespace platform {

class ColorScheme {
 public:
  static constexpr const char* kSection = "Display";
  static constexpr const char* kKey = "COLOR_SCHEME";

  static int32_t SchemeNumber() {
    const std::optional<QString> value = SettingsStore::value(QString::fromLatin1(kSection), QString::fromLatin1(kKey));
    bool ok = false;
    const int32_t number = value ? value->trimmed().toInt(&ok) : 0;
    return ok ? number : 0;
  }
};

}  // namespace platform
