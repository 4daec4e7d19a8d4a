#include "platform/core/settingsstore.h"

#include "platform/core/fileaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace platform {

namespace {

std::unique_ptr<QSettings> openStore() {
  return std::make_unique<QSettings>(SettingsStore::filePath(), QSettings::IniFormat);
}

// The stored spelling of a name that matches without regard to case, or the name itself.
QString storedName(const QStringList& names, const QString& wanted) {
  for (const QString& name : names)
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  return wanted;
}

QString storedKeyPath(QSettings& store, const QString& section, const QString& key) {
  const QString group = storedName(store.childGroups(), section);
  store.beginGroup(group);
  const QString storedKey = storedName(store.childKeys(), key);
  store.endGroup();
  return group + QLatin1Char('/') + storedKey;
}

}  // namespace

QString SettingsStore::filePath() {
  const QString redirected = qEnvironmentVariable(kLocationVariable);
  if (!redirected.isEmpty()) return redirected;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(folder).filePath(QStringLiteral("VARENLUX1000/VARENLUX1000.ini"));
}

std::optional<QString> SettingsStore::value(const QString& section, const QString& key) {
  auto store = openStore();
  const QString path = storedKeyPath(*store, section, key);
  if (!store->contains(path)) return std::nullopt;
  return store->value(path).toString();
}

QString SettingsStore::value(const QString& section, const QString& key, const QString& defaultValue) {
  return value(section, key).value_or(defaultValue);
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
  const QString path = filePath();
  const bool existed = QFileInfo::exists(path);
  auto store = openStore();
  store->setValue(storedKeyPath(*store, section, key), value);
  store->sync();
  // The store keeps the paths of the lab's data: it follows the same access rule.
  FileAccess::narrow(path, existed ? FileAccess::Found::ThereBefore : FileAccess::Found::JustMade);
}

void SettingsStore::remove(const QString& section, const QString& key) {
  auto store = openStore();
  store->remove(storedKeyPath(*store, section, key));
  store->sync();
}

}  // namespace platform
