#pragma once
// The per-user settings store of application VARENLUX1000: an INI file with sections (PATHS,
// Temperatures, ...). Section and key names are matched without regard to case.
// The file lives in the user's configuration folder unless VARENLUX1000_SETTINGS names another file.
// No file yet means every value is its default. A file that is there but cannot be read, or a change
// that cannot be saved, raises FileAccessError naming the file and the reason: started on defaults,
// the system would put databases and reports elsewhere without a word, and a write over a file it
// could not read would drop every other setting.
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

class SettingsStore {
 public:
  static constexpr const char* kApplication = "VARENLUX1000";
  static constexpr const char* kLocationVariable = "VARENLUX1000_SETTINGS";
  // The runtime's "Path/File access error".
  static constexpr int32_t FileAccessError = 75;

  // The file in use now (environment variable first, else the user-scope default).
  static QString filePath();
  // The user-scope default: VARENLUX1000/VARENLUX1000.ini in $XDG_CONFIG_HOME, else in ~/.config.
  static QString defaultFilePath();

  static std::optional<QString> value(const QString& section, const QString& key);
  static QString value(const QString& section, const QString& key, const QString& defaultValue);
  static void setValue(const QString& section, const QString& key, const QString& value);
  static void remove(const QString& section, const QString& key);
  // Removes what a change cut short (the program killed part way) left beside the file: the copy it
  // edited, the copy it read back and the half-written files of both. Done under the file's lock, so
  // that no change under way loses its files; a lock another program holds leaves them (it may be one).
  static void removeLeftovers();
};

}  // namespace platform
