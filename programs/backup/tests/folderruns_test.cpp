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
#include <QFile>
#include <QTemporaryDir>

using safekeep::BackupRunRecords;
using safekeep::FolderRuns;

namespace {

constexpr const char* kMoment = "20261216101500";

// A data folder "lab" with its id and a backup folder "shared" beside it, in a temporary folder.
struct LabAndSharedBackups {
  QTemporaryDir dir;
  QString data = dir.filePath("lab");
  QString backups = dir.filePath("shared");
  bool made = dir.isValid() && QDir().mkpath(data) && QDir().mkpath(backups);
  QString id = made ? platform::DataFolderIdentity::claim(data) : QString();
  QString path = platform::DataFolderIdentity::pathOf(data);
  BackupRunRecords records{backups, QStringLiteral("VARENLUX1000")};
};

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
// previous release's, or one imaged before its first run of this release) made none of the runs their
// folder listed: both are another folder's of its id.
TEST(FolderRuns, AFolderWithEverythingOfAnotherSameTellsItsRunsByTheRunsItMade) {
  const LabAndSharedBackups lab;
  ASSERT_TRUE(lab.made);
  const QString& data = lab.data;
  const QString& backups = lab.backups;
  const QString& id = lab.id;
  const QString& path = lab.path;
  const BackupRunRecords::Place place = BackupRunRecords::Place::of(data);
  const BackupRunRecords& records = lab.records;
  const QString made = QStringLiteral("20261216101500");
  const QString other = QStringLiteral("20261216101600");
  records.write(made, id, path, backups, 1, place, true);
  records.write(other, id, path, backups, 2, place, true);
  using Owner = FolderRuns::Owner;
  const auto owners = [&] {
    const FolderRuns runs(records, backups, data, platform::DataFolderIdentity::of(data));
    return std::pair{runs.ownerOf(made), runs.ownerOf(other)};
  };
  EXPECT_EQ(owners(), std::pair(Owner::Namesake, Owner::Namesake));
  {
    const FolderRuns runs(records, backups, data, id);
    EXPECT_TRUE(runs.ownOf({made, other}, false).isEmpty());
    EXPECT_TRUE(runs.ownOf({made, other}, true).isEmpty());
    EXPECT_EQ(runs.namesakesOf({made, other}), QStringList({made, other}));
    EXPECT_TRUE(runs.madeAsPlacesTell({made, other}).isEmpty());
  }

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
  // The other folder's run stays another folder's of the id this one had; it takes no further id for it.
  EXPECT_EQ(owners(), std::pair(Owner::Former, Owner::Namesake));
  const FolderRuns runs(records, backups, data, own);
  EXPECT_TRUE(runs.ownOf({made, other}, true).isEmpty());
  EXPECT_EQ(runs.ownOf({made, other}, false), QStringList{made});
  EXPECT_TRUE(runs.namesakesOf({made, other}).isEmpty());
}

// Runs of the previous release (no listed=yes) under this folder's id, made at its inode, are told by
// where they were made: on this host and machine they are its own; on another host or another machine
// (a folder of the same id and inode there, such as one unpacked from an image) after this folder's
// first run here they are that folder's, and before it this folder's earlier history, restored but never
// let go here. So whether the folder lists its runs or not.
TEST(FolderRuns, AnUnlistedRunOfThisFoldersIdAndInodeFromAnotherHostOrMachineIsNotItsOwn) {
  using Owner = FolderRuns::Owner;
  // This machine's id, whatever the system holds.
  QTemporaryDir machineDir;
  ASSERT_TRUE(machineDir.isValid());
  QFile machineId(machineDir.filePath("machine-id"));
  ASSERT_TRUE(machineId.open(QIODevice::WriteOnly) && machineId.write("11111111111111111111111111111111\n") > 0);
  machineId.close();
  const QByteArray machineVariable(platform::DataFolderIdentity::kMachineIdFileVariable);
  qputenv(machineVariable.constData(), machineId.fileName().toLocal8Bit());
  const struct Unset {
    QByteArray name;
    ~Unset() { qunsetenv(name.constData()); }
  } unset{machineVariable};
  const BackupRunRecords::Place here = BackupRunRecords::Place::of(machineDir.path());
  ASSERT_FALSE(here.host.isEmpty());
  BackupRunRecords::Place otherHost;
  otherHost.host = QStringLiteral("another-host");
  BackupRunRecords::Place otherMachine;
  otherMachine.machine = QStringLiteral("99999999999999999999999999999999");
  const struct {
    const char* what;
    BackupRunRecords::Place where;  // the host and machine the run was made on (empty: this one's)
    qint64 number;                  // this folder's own first run here is number 5
    Owner owner;
  } cases[] = {
      {"this host and machine, after its first run here", {}, 7, Owner::Own},
      {"another host, after its first run here", otherHost, 7, Owner::Other},
      {"another machine, after its first run here", otherMachine, 7, Owner::Other},
      {"another host, before its first run here", otherHost, 2, Owner::Elsewhere},
      {"another machine, before its first run here", otherMachine, 2, Owner::Elsewhere},
  };
  for (const bool listing : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (listing ? ", the folder lists its runs" : ", the folder lists none"));
      const LabAndSharedBackups lab;
      ASSERT_TRUE(lab.made);
      const QString& data = lab.data;
      const QString& backups = lab.backups;
      const QString& id = lab.id;
      const QString& path = lab.path;
      BackupRunRecords::Place place = BackupRunRecords::Place::of(data);
      const BackupRunRecords& records = lab.records;
      const QString own = QStringLiteral("20261216101500");
      const QString run = QStringLiteral("20261216101600");
      ASSERT_TRUE(records.write(own, id, path, backups, 5, place, false));
      if (listing) {
        ASSERT_EQ(platform::DataFolderIdentity::recordRun(data, 5, own, {}, false), id);
      }
      // The same id and inode; the host and machine of the case, the boot of that machine.
      place.boot = QStringLiteral("another-boot");
      if (!c.where.host.isEmpty()) place.host = c.where.host;
      if (!c.where.machine.isEmpty()) place.machine = c.where.machine;
      if (c.where.host.isEmpty() && c.where.machine.isEmpty()) place.boot = here.boot;
      ASSERT_TRUE(records.write(run, id, path, backups, c.number, place, false));
      const FolderRuns runs(records, backups, data, id);
      EXPECT_EQ(runs.ownerOf(own), Owner::Own);
      EXPECT_EQ(runs.ownerOf(run), c.owner);
      EXPECT_EQ(runs.ownOf({run}, false).size(), c.owner == Owner::Other ? 0 : 1);
      EXPECT_EQ(runs.ownOf({run}, true).size(), c.owner == Owner::Own ? 1 : 0);
    }
  }
}

// A folder that took an id of its own on finding runs of another folder under the id it had: those runs,
// listed by the folder that made them, stay that folder's, also in a backup folder inside this one, where
// a run of another id made into the recorded folder's own backup folder would be one this folder came
// with; the runs it listed under the id it had before are its own to restore, never let go here.
TEST(FolderRuns, ARunOfTheIdAFolderHadThatItDidNotListStaysTheOtherFoldersAlsoInsideIt) {
  using Owner = FolderRuns::Owner;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath("lab");
  ASSERT_TRUE(QDir().mkpath(data + "/backups"));
  const QString backups = platform::DataFolderIdentity::pathOf(data) + "/backups";
  const QString shared = platform::DataFolderIdentity::claim(data);
  const QString path = platform::DataFolderIdentity::pathOf(data);
  const BackupRunRecords::Place place = BackupRunRecords::Place::of(data);
  const BackupRunRecords records(backups, QStringLiteral("VARENLUX1000"));
  const QString made = QStringLiteral("20261216101500");
  const QString other = QStringLiteral("20261216101600");
  ASSERT_EQ(platform::DataFolderIdentity::recordRun(data, 1, made, {}, false), shared);
  ASSERT_TRUE(records.write(made, shared, path, backups, 1, place, true));
  ASSERT_TRUE(records.write(other, shared, path, backups, 2, place, true));
  const QString own = platform::DataFolderIdentity::recordRun(data, 3, QStringLiteral("20261216101700"), {}, true);
  ASSERT_NE(own, shared);
  const FolderRuns runs(records, backups, data, own);
  ASSERT_TRUE(runs.inside());
  EXPECT_EQ(runs.ownerOf(made), Owner::Former);
  EXPECT_EQ(runs.ownerOf(other), Owner::Namesake);
  EXPECT_EQ(runs.ownOf({made, other}, false), QStringList{made});
  EXPECT_TRUE(runs.ownOf({made, other}, true).isEmpty());
  // Under the id it had, not the one it has: no reason to take yet another.
  EXPECT_TRUE(runs.namesakesOf({made, other}).isEmpty());
}

}  // namespace
