#pragma once
// The per-user settings store of application VARENLUX1000: an INI file with sections (PATHS,
// Temperatures, ...). Section and key names are matched without regard to case, as the old store did.
// The file lives in the user's configuration folder unless VARENLUX1000_SETTINGS names another file.
#include <QString>
#include <optional>

namespace platform {

class SettingsStore {
 public:
  static constexpr const char* kApplication = "VARENLUX1000";
  static constexpr const char* kLocationVariable = "VARENLUX1000_SETTINGS";

  // The file in use now (environment variable first, else the user-scope default).
  static QString filePath();

  static std::optional<QString> value(const QString& section, const QString& key);
  static QString value(const QString& section, const QString& key, const QString& defaultValue);
  static void setValue(const QString& section, const QString& key, const QString& value);
  static void remove(const QString& section, const QString& key);
};

}  // namespace platform
