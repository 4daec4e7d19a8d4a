/*
 * Builds the text shown when section [PATHS] of the settings store lacks keys. missing() picks the
 * unset keys, forKeys() turns them into lines of key and meaning, names the settings file and
 * whether it exists, and ends with pointAtDemonstration(). That sentence names a demonstration
 * settings file found by climbing from the program's folder, or explains where to find one.
 */
#include "programs/common/settingsadvice.h"

#include "platform/core/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace common {

namespace {
// The one section every lookup and message here uses.
const QString kSection = QStringLiteral("PATHS");

// The settings file a demonstration run left in the checkout this program was built from
// (build/programs/<program>/ under the checkout), when there is one.
QString demonstrationSettings() {
  QDir dir(QCoreApplication::applicationDirPath());
  // Checks the program's own folder and at most three folders above it, stopping early at the
  // file-system root or when cdUp fails.
  for (int up = 0; up < 4 && !dir.isRoot(); ++up) {
    const QString candidate = dir.filePath(QStringLiteral("data/VARENLUX1000.ini"));
    // The path is made absolute, so the advice works from any working folder.
    if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    if (!dir.cdUp()) break;
  }
  return {};
}
}  // namespace

QStringList SettingsAdvice::missing(const QStringList& keys) {
  QStringList lacking;
  for (const QString& key : keys)
    if (platform::SettingsStore::value(kSection, key, QString()).trimmed().isEmpty()) lacking << key;
  return lacking;
}

QString SettingsAdvice::meaning(const QString& key) {
  static const struct {
    const char* key;
    const char* meaning;
  } kMeanings[] = {{"PATH_TO_MAINDB", "the main database file"},
                   {"PATH_TO_ERRORSDB", "the event log database file"},
                   {"PATH_TO_LANGDB", "the languages database file"},
                   {"PATH_TO_REPORTS", "the folder of the report layouts, ending with /"},
                   {"PATH_TO_BACKUPS", "the folder the backups go to"},
                   {"PATH_TO_LISLOG", "the LIS log file"}};
  // Matched case-insensitively, so "path_to_maindb" gets the same meaning; a key not in the table
  // is called "a path".
  for (const auto& entry : kMeanings)
    if (key.compare(QLatin1String(entry.key), Qt::CaseInsensitive) == 0) return QString::fromLatin1(entry.meaning);
  return QStringLiteral("a path");
}

QString SettingsAdvice::pointAtDemonstration() {
  const QString variable = QString::fromLatin1(platform::SettingsStore::kLocationVariable);
  const QString demo = demonstrationSettings();
  // With a file found the advice gives a ready assignment, such as
  // VARENLUX1000_SETTINGS=/abs/data/VARENLUX1000.ini when that variable is the store's.
  if (!demo.isEmpty())
    return QStringLiteral("To use the demonstration's data, start the program with %1=%2").arg(variable, demo);
  return QStringLiteral("To use the demonstration's data, start the program with %1 naming the settings file in its data "
                        "folder (%1=data/VARENLUX1000.ini from the checkout, after scripts/run-main.sh)")
      .arg(variable);
}

QString SettingsAdvice::forKeys(const QStringList& missingKeys) {
  // No missing keys give an empty string, so callers can test isEmpty() to know whether to show
  // advice.
  if (missingKeys.isEmpty()) return {};
  QStringList lines;
  for (const QString& key : missingKeys) lines << QStringLiteral("  %1 = %2").arg(key, meaning(key));
  const QString file = platform::SettingsStore::filePath();
  const QString where = QFileInfo::exists(file) ? QStringLiteral("The settings file %1").arg(file)
                                                : QStringLiteral("The settings file %1 (not there yet)").arg(file);
  // Gives, e.g., "The settings file F lacks in section [PATHS]:\n  PATH_TO_MAINDB = the main
  // database file\n<demonstration sentence>."; the final period is added here, not by
  // pointAtDemonstration().
  return QStringLiteral("%1 lacks in section [%2]:\n%3\n%4.")
      .arg(where, kSection, lines.join(QLatin1Char('\n')), pointAtDemonstration());
}

}  // namespace common
