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

// A data folder and one made from a disk image of it: the same id, path, device and inode, host name,
// machine and boot id, all recorded alike in the runs' records. Only the folder's list of the runs it
// made tells them apart: a run it lists is its own (rotated and restored), one under its id it does not
// list is the other folder's (neither); once it took an id of its own, the runs it listed under the
// shared id are restored as its own and let go by no rotation. A folder whose file lists no runs (the
// previous release's) takes them as the places tell: here both are its own.
TEST(FolderRuns, AFolderWithEverythingOfAnotherSameTellsItsRunsByTheRunsItMade) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath("lab");
  const QString backups = dir.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(backups));
  const QString id = platform::DataFolderIdentity::claim(data);
  const QString path = platform::DataFolderIdentity::pathOf(data);
  const BackupRunRecords::Place place = BackupRunRecords::Place::of(data);
  const BackupRunRecords records(backups, QStringLiteral("VARENLUX1000"));
  const QString made = QStringLiteral("20261216101500");
  const QString other = QStringLiteral("20261216101600");
  records.write(made, id, path, backups, 1, place, true);
  records.write(other, id, path, backups, 2, place, true);
  using Owner = FolderRuns::Owner;
  const auto owners = [&] {
    const FolderRuns runs(records, backups, data, platform::DataFolderIdentity::of(data));
    return std::pair{runs.ownerOf(made), runs.ownerOf(other)};
  };
  EXPECT_EQ(owners(), std::pair(Owner::Own, Owner::Own));

  EXPECT_EQ(platform::DataFolderIdentity::recordRun(data, 1, made, {}, false), id);
  EXPECT_EQ(owners(), std::pair(Owner::Own, Owner::Namesake));
  {
    const FolderRuns runs(records, backups, data, id);
    EXPECT_EQ(runs.ownOf({made, other}, true), QStringList{made});
    EXPECT_EQ(runs.ownOf({made, other}, false), QStringList{made});
    EXPECT_EQ(runs.namesakesOf({made, other}), QStringList{other});
  }

  const QString own = platform::DataFolderIdentity::recordRun(data, 3, QStringLiteral("20261216101700"), {}, true);
  EXPECT_NE(own, id);
  EXPECT_EQ(platform::DataFolderIdentity::of(data), own);
  EXPECT_EQ(owners(), std::pair(Owner::Former, Owner::Other));
  const FolderRuns runs(records, backups, data, own);
  EXPECT_TRUE(runs.ownOf({made, other}, true).isEmpty());
  EXPECT_EQ(runs.ownOf({made, other}, false), QStringList{made});
}

}  // namespace
