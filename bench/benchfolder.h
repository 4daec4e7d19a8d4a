#pragma once
// A benchmark's own test data folder made current again: every benchmark of the one vl_bench process
// points the settings store and the clock where it needs them, so the one that runs next finds its own
// folder's settings, not those of the one before.
#include <QDir>
#include <QFileInfo>

#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "schema/testing/testdatafolder.h"

namespace vlbench {

inline void useFolder(const schema::testing::TestDataFolder& folder, double fixedNow) {
  const QString settings =
      QFileInfo(folder.path(schema::DatabaseKind::Main)).dir().filePath(QStringLiteral("settings.ini"));
  qputenv(platform::SettingsStore::kLocationVariable, settings.toUtf8());
  platform::Clock::setFixed(fixedNow);
}

}  // namespace vlbench
