// The work a restore takes away, told by the data: the samples of the database set aside begun after
// the backup copy (beyond its highest key) or run on after it (their status, or a result's, differs from
// the copy's, or a result the copy lacks), whatever their clock stamps say.
#include "programs/backup/workafterbackup.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/db/databasemaintenance.h"

#include <gtest/gtest.h>

#include <QDir>

using safekeep::WorkAfterBackup;
using safekeep::testing::BackupFixture;

namespace {

class WorkAfterBackupTest : public ::testing::Test, public BackupFixture {};

TEST_F(WorkAfterBackupTest, TheSamplesBegunOrRunOnAfterTheCopyAreNamedByKeyAccessionAndTest) {
  const QString test = db.scalar(QStringLiteral("SELECT Tests_Name FROM Tests JOIN Kits ON Kits_TestsID = Tests_ID WHERE Kits_ID = 1")).toString();
  ASSERT_FALSE(test.isEmpty());
  const int32_t finishedBefore = db.addSample(1, 20, 1, QStringLiteral("DONE-1"));
  db.addResult(finishedBefore, 1, 20);
  const int32_t pendingBefore = db.addSample(1, 0, 2, QStringLiteral("WAIT-1"));
  const int32_t pendingResult = db.addResult(pendingBefore, 1, 0);
  const QString copy = QDir(folder.path()).filePath(QStringLiteral("copy.bak"));
  platform::db::DatabaseMaintenance::copyDatabase(mainPath(), copy);

  // After the copy: the waiting sample's result finished, a new sample begun (its stamps set back a
  // year: the clock tells nothing), and a sample added and removed again.
  db.execute(QStringLiteral("UPDATE Results SET Res_Status = 20 WHERE Res_ID = ?"), {pendingResult});
  db.execute(QStringLiteral("UPDATE Samples SET Sam_Status = 20 WHERE Sam_ID = ?"), {pendingBefore});
  const int32_t begunAfter = db.addSample(1, 0, 3, QStringLiteral("NEW-1"));
  db.addResult(begunAfter, 1, 0);
  db.execute(QStringLiteral("UPDATE Samples SET Sam_TimeCreated = Sam_TimeCreated - 365 WHERE Sam_ID = ?"), {begunAfter});
  const int32_t removed = db.addSample(1, 0, 4, QStringLiteral("GONE-1"));
  db.execute(QStringLiteral("DELETE FROM Samples WHERE Sam_ID = ?"), {removed});

  const std::vector<WorkAfterBackup::Sample> samples = WorkAfterBackup::of(mainPath(), copy);
  QStringList lines;
  for (const auto& sample : samples) lines << WorkAfterBackup::line(sample);
  EXPECT_EQ(lines, QStringList({QStringLiteral("sample %1, accession WAIT-1: %2 (run on after the backup; finished)").arg(pendingBefore).arg(test),
                                QStringLiteral("sample %1, accession NEW-1: %2 (begun after the backup; not finished)").arg(begunAfter).arg(test)}));
  // Nothing changed since the copy: nothing to name.
  EXPECT_TRUE(WorkAfterBackup::of(copy, copy).empty());
}

}  // namespace
