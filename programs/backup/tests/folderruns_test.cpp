// Whose each backup run in a backup folder is, as the rotation and the restore both ask it: by the data
// folder's id its record names; in a backup folder inside the data folder, a run another folder recorded
// is carried as this folder's own when it came with the folder (made into the recorded folder's own
// backup folder, which this one was copied from), and stays the other folder's when that folder made it
// from outside into this folder's backup folder; a record of an earlier build (no backup folder named)
// is the other folder's while that folder lives.
#include "programs/backup/backuprunrecords.h"
#include "programs/backup/folderruns.h"

#include "platform/core/datafolderidentity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using safekeep::BackupRunRecords;
using safekeep::FolderRuns;

namespace {

constexpr const char* kMoment = "20261216101500";

TEST(FolderRuns, ARunIsTheFoldersOwnWhenItsRecordNamesItOrItCameWithTheFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath("lab copy");
  const QString original = dir.filePath("lab");
  const QString training = dir.filePath("training");
  for (const QString& folder : {data, original, training}) ASSERT_TRUE(QDir().mkpath(folder + "/backups"));
  const QString dataId = platform::DataFolderIdentity::claim(data);
  const QString trainingId = platform::DataFolderIdentity::claim(training);
  const QString inside = platform::DataFolderIdentity::pathOf(data) + "/backups";
  const QString outside = dir.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(outside));
  const QString originalPath = platform::DataFolderIdentity::pathOf(original);
  const QString trainingPath = platform::DataFolderIdentity::pathOf(training);
  const QString gone = dir.filePath("removed lab");

  const struct {
    const char* what;
    bool inside;             // the backup folder lies inside the data folder
    QString id;              // of the record
    QString folder;          // the record's folder
    QString backups;         // the record's backup folder (empty: a record of an earlier build)
    FolderRuns::Owner owner;
  } cases[] = {
      {"its own id, inside", true, dataId, platform::DataFolderIdentity::pathOf(data), inside, FolderRuns::Owner::Own},
      {"its own id, outside", false, dataId, platform::DataFolderIdentity::pathOf(data), outside, FolderRuns::Owner::Own},
      {"made into the original's own backup folder, which came with the copy", true, "id-of-the-original", originalPath,
       originalPath + "/backups", FolderRuns::Owner::Carried},
      {"made by another folder from outside into this folder's backup folder", true, trainingId, trainingPath, inside,
       FolderRuns::Owner::Other},
      {"made by another folder into a backup folder outside both", true, trainingId, trainingPath, outside,
       FolderRuns::Owner::Other},
      {"another folder's, in a backup folder outside this one", false, "id-of-the-original", originalPath,
       originalPath + "/backups", FolderRuns::Owner::Other},
      {"an earlier build's record of a folder that lives", true, trainingId, trainingPath, QString(), FolderRuns::Owner::Other},
      {"an earlier build's record of a folder that is gone", true, "id-of-a-removed-folder", gone, QString(),
       FolderRuns::Owner::Carried},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString backups = c.inside ? inside : outside;
    const BackupRunRecords records(backups, QStringLiteral("VARENLUX1000"));
    records.remove(QLatin1String(kMoment));
    records.write(QLatin1String(kMoment), c.id, c.folder, c.backups, 1);
    const FolderRuns runs(records, backups, data, dataId);
    EXPECT_EQ(runs.inside(), c.inside);
    EXPECT_EQ(runs.ownerOf(QLatin1String(kMoment)), c.owner);
    // The restore and the rotation take the run as this folder's exactly when it is its own or carried.
    const bool own = c.owner != FolderRuns::Owner::Other;
    EXPECT_EQ(runs.ownOf({QLatin1String(kMoment)}, false).size(), own ? 1 : 0);
    EXPECT_EQ(runs.ownOf({QLatin1String(kMoment)}, true).size(), own ? 1 : 0);
  }
}

}  // namespace
