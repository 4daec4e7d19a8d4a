#include "database/maindatabase.h"

#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

namespace strongbox {

QString MainDatabase::path() {
  return platform::SettingsStore::value(QString::fromLatin1(kSection), QString::fromLatin1(kPathKey), QString());
}

std::shared_ptr<platform::db::Connection> MainDatabase::connect() {
  return platform::db::Connection::open(path(), platform::db::Connection::OpenMode::ExistingFile);
}

}  // namespace strongbox
