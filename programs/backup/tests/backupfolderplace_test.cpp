// Where a backup folder lies against the data folder, told from real folders and links in a temporary
// folder: a folder beside the data folder whose name only begins with the data folder's (data_backups
// beside data) lies outside it, whether it is there yet or not.
#include "programs/backup/backupfolderplace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using safekeep::BackupFolderPlace;

namespace {

TEST(BackupFolderPlace, InsideIsBelowTheDataFolderNotANameThatBeginsLikeIt) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir top(root.path());
  for (const char* folder : {"data/backups", "data_backups", "elsewhere/runs"}) ASSERT_TRUE(top.mkpath(QLatin1String(folder)));
  ASSERT_TRUE(QFile::link(top.filePath(QStringLiteral("data")), top.filePath(QStringLiteral("alias"))));
  ASSERT_TRUE(QFile::link(top.filePath(QStringLiteral("elsewhere/runs")), top.filePath(QStringLiteral("data/linked"))));
  const struct {
    const char* backups;
    bool inside;
  } cases[] = {
      {"data", true},
      {"data/backups", true},
      {"data/backups/not-yet", true},
      {"data/./backups/../backups", true},
      {"alias/backups", true},            // through a link to the data folder
      {"data_backups", false},            // beside it, its name only beginning with the data folder's
      {"data_backups/not-yet", false},
      {"databackups-not-yet", false},
      {"data/linked", false},             // a link inside the data folder to another place
      {"elsewhere/runs", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backups);
    EXPECT_EQ(BackupFolderPlace::liesInside(top.filePath(QLatin1String(c.backups)), top.filePath(QStringLiteral("data"))), c.inside);
  }
}

}  // namespace
