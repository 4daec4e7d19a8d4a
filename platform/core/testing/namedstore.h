#pragma once
// A test's own settings store, named by VARENLUX1000_SETTINGS and made empty: a store the variable names
// must be there (the host and the programs refuse a named store that is not, as a mistyped name).
#include "platform/core/settingsstore.h"

#include <QFile>
#include <QString>

namespace platform::testing {

// True when the empty store is there and named.
inline bool nameEmptyStore(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.close();
  qputenv(SettingsStore::kLocationVariable, QFile::encodeName(path));
  return true;
}

}  // namespace platform::testing
