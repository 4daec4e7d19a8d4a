// The order of backup runs and where their backup folder lies, at both doors: a run's rotation and the
// restore script's choice of the newest run. Runs are ordered by when they were made, whatever the
// wall clock's text in their names says (summer time ending, a time-zone change, a clock once set a year
// ahead); a name the folder holds already is never written over; a backup folder lies where its links
// lead. The clean-up of a run says when the clock is behind or far ahead of what the lab last stored.
#include "programs/backup/backup.h"
#include "programs/backup/backupcopies.h"
#include "programs/backup/backuprunrecords.h"
#include "programs/backup/tests/backupfixture.h"

#include "platform/core/clock.h"
#include "platform/core/datafolderidentity.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/timesync.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <vector>

using namespace safekeep;
using safekeep::testing::BackupFixture;
using safekeep::testing::RecordedEvents;

namespace {

double at(int year, int month, int day, int hour, int minute, int second = 0) {
  return platform::OleDate::fromParts(year, month, day, hour, minute, second);
}
QString momentOf(double clock) { return BackupCopies::momentText(clock); }

struct Ended {
  int exitCode = -1;
  QString output;
  QString errors;
};

class BackupOrder : public ::testing::Test, public BackupFixture {
 protected:
  QString dataFolder() const { return QFileInfo(mainPath()).absolutePath(); }
  void useBackupFolder(const QString& path) {
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"), path);
  }
  // A finished patient sample with that many results, and every moment the main database holds at
  // `stored`; answers the sample.
  int32_t storedAt(int results, double stored) {
    const int32_t patient = db.addSample(1, 20, 1, QStringLiteral("P"));
    for (int made = 0; made < results; ++made) db.addResult(patient, 1, 20);
    for (const char* table : {"UPDATE Samples SET Sam_TimeCreated = ?", "UPDATE Results SET Res_TimeCreated = ?",
                              "UPDATE RawData SET TimeCreated = ?", "UPDATE AdjustmentHistories SET AdjHist_TimeCreated = ?"})
      db.execute(QString::fromLatin1(table), {stored});
    return patient;
  }
  // One backup run at that wall-clock time, of the main database marked with `mark`; answers its lines.
  QStringList runAt(double clock, const QString& mark) {
    // Through a connection of its own: a restore put another file in the main database's place.
    platform::db::Connection::open(mainPath())->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = ?"), {mark});
    platform::Clock::setFixed(clock);
    RecordedEvents events;
    Backup backup;
    backup.setEventListener(&events);
    backup.BackupAndArchive();
    return events.steps;
  }
  // The mark of the main database as it is in its place now (read afresh: a restore replaced the file).
  QString mark() const {
    return platform::db::Connection::open(mainPath())->scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration")).toString();
  }
  // The restore script on this data folder's settings store, to its end.
  static Ended restore(const QStringList& arguments = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), platform::SettingsStore::filePath());
    environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/restore-backup.sh")} + arguments);
    Ended ended;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return ended;
    ended.exitCode = process.exitCode();
    ended.output = QString::fromUtf8(process.readAllStandardOutput());
    ended.errors = QString::fromUtf8(process.readAllStandardError());
    return ended;
  }
  // A copy of each database into `folder` under the names a run of `moment` gives them (`laterMoment` for
  // the others, as an earlier build named them a second later).
  bool placeRun(const QString& folder, const QString& moment, const QString& laterMoment) const {
    return QDir().mkpath(folder) && QFile::copy(mainPath(), QDir(folder).filePath("main" + moment + ".bak")) &&
           QFile::copy(errorsPath(), QDir(folder).filePath("mainErrors" + laterMoment + ".bak")) &&
           QFile::copy(languagesPath(), QDir(folder).filePath("languages" + laterMoment + ".bak"));
  }
  static bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
  }
};

}  // namespace

// Runs at the wall-clock times given, each of the main database marked with its number: after each run
// its own copies are there (it never removes them), the rotation keeps the runs made last, and the
// restore without --from puts back the run made last. In a backup folder outside the data folder and in
// the folder's own; beside a run of an earlier build (no record, its copies a second apart) named before
// the runs, which counts as made before them.
TEST_F(BackupOrder, RunsAreOrderedByWhenTheyWereMadeWhateverTheClockSays) {
  enum class Earlier { None, Unrecorded, Unnumbered };
  const struct {
    const char* what;
    int keep;
    bool inside;
    Earlier earlier;
    std::vector<double> clocks;
    QStringList kept;  // the moments of the main database's copies left, by name
  } cases[] = {
      {"summer time ends", 2, false, Earlier::None, {at(2026, 10, 25, 2, 20), at(2026, 10, 25, 2, 50), at(2026, 10, 25, 2, 15)},
       {"20261025021500", "20261025025000"}},
      {"summer time ends, inside", 2, true, Earlier::None,
       {at(2026, 10, 25, 2, 20), at(2026, 10, 25, 2, 50), at(2026, 10, 25, 2, 15)}, {"20261025021500", "20261025025000"}},
      {"a time-zone change westwards", 2, false, Earlier::None,
       {at(2026, 3, 10, 12, 0), at(2026, 3, 10, 7, 30), at(2026, 3, 10, 8, 0)}, {"20260310073000", "20260310080000"}},
      {"one run a year ahead, one kept", 1, false, Earlier::None,
       {at(2027, 12, 16, 10, 0), at(2026, 12, 16, 10, 0), at(2026, 12, 17, 10, 0)}, {"20261217100000"}},
      {"one run a year ahead, one kept, inside", 1, true, Earlier::None,
       {at(2027, 12, 16, 10, 0), at(2026, 12, 16, 10, 0), at(2026, 12, 17, 10, 0)}, {"20261217100000"}},
      {"an earlier build's run named before, inside", 1, true, Earlier::Unrecorded,
       {at(2026, 12, 16, 10, 0), at(2026, 12, 17, 10, 0)}, {"20261217100000"}},
      {"an earlier build's run named before, outside", 5, false, Earlier::Unrecorded,
       {at(2026, 12, 16, 10, 0), at(2026, 12, 17, 10, 0)}, {"20251201000000", "20261216100000", "20261217100000"}},
      {"an unnumbered run of this folder named before", 1, false, Earlier::Unnumbered,
       {at(2026, 12, 16, 10, 0), at(2026, 12, 17, 10, 0)}, {"20261217100000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString backups = c.inside ? QDir(dataFolder()).filePath("backups") : backupFolder();
    ASSERT_TRUE(QDir(backups).removeRecursively());
    useBackupFolder(backups);
    setSetting("MAX_BACKUPS", QString::number(c.keep));
    if (c.earlier != Earlier::None) {
      ASSERT_TRUE(placeRun(backups, "20251201000000", c.earlier == Earlier::Unrecorded ? "20251201000001" : "20251201000000"));
      const QString ownId = platform::DataFolderIdentity::claim(dataFolder());
      if (c.earlier == Earlier::Unnumbered) {
        ASSERT_TRUE(writeFile(QDir(backups).filePath("main20251201000000.run"), "folder-id=" + ownId.toUtf8() + "\nfolder=here\n"));
      }
    }
    for (size_t made = 0; made < c.clocks.size(); ++made) {
      const QStringList lines = runAt(c.clocks[made], QStringLiteral("run %1").arg(made));
      const QString own = "main" + momentOf(c.clocks[made]) + ".bak";
      EXPECT_TRUE(QFileInfo::exists(QDir(backups).filePath(own))) << own.toStdString();
      EXPECT_FALSE(lines.contains("deleted the old copy " + own)) << lines.join('\n').toStdString();
    }
    EXPECT_EQ(BackupCopies(backups).momentsOf(QStringLiteral("main")), c.kept);
    const Ended restored = restore();
    EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
    const QString last = "main" + momentOf(c.clocks.back()) + ".bak";
    EXPECT_TRUE(restored.output.contains(QStringLiteral("%1 restored from %2").arg(mainPath(), QDir(backups).filePath(last))))
        << restored.output.toStdString();
    EXPECT_EQ(mark(), QStringLiteral("run %1").arg(c.clocks.size() - 1));
  }
}

// After numbered runs, a run without a run number named after one of them: an earlier build run again
// (a downgrade, then a new upgrade), or a record of a build that numbered no run. Whether it was made
// before or after the numbered runs cannot be told: the rotation of a run that would remove one of them
// removes none and says so, and a restore without --from says so and asks for the run; --from takes it.
// Outside the data folder an earlier build's run is no folder's to rotate, so the rotation goes on there.
TEST_F(BackupOrder, WhereTheOrderOfTheRunsCannotBeToldNoneIsGuessed) {
  enum class Earlier { Unrecorded, Unnumbered };
  const struct {
    const char* what;
    bool inside;
    Earlier earlier;
    QStringList kept;  // the moments of the main database's copies left, by name
  } cases[] = {
      {"an earlier build's run after a downgrade, inside", true, Earlier::Unrecorded,
       {"20261216100000", "20261217100000", "20261218100000", "20261219100000"}},
      {"an earlier build's run after a downgrade, outside", false, Earlier::Unrecorded,
       {"20261217100000", "20261218100000", "20261219100000"}},
      {"a record of this folder without a run number, outside", false, Earlier::Unnumbered,
       {"20261216100000", "20261217100000", "20261218100000", "20261219100000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString backups = c.inside ? QDir(dataFolder()).filePath("backups") : backupFolder();
    ASSERT_TRUE(QDir(backups).removeRecursively());
    useBackupFolder(backups);
    setSetting("MAX_BACKUPS", QStringLiteral("2"));
    runAt(at(2026, 12, 16, 10, 0), QStringLiteral("run 0"));
    runAt(at(2026, 12, 17, 10, 0), QStringLiteral("run 1"));
    platform::db::Connection::open(mainPath())->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = 'unnumbered'"));
    ASSERT_TRUE(placeRun(backups, "20261218100000", c.earlier == Earlier::Unrecorded ? "20261218100001" : "20261218100000"));
    if (c.earlier == Earlier::Unnumbered) {
      const QString ownId = platform::DataFolderIdentity::claim(dataFolder());
      ASSERT_TRUE(writeFile(QDir(backups).filePath("main20261218100000.run"), "folder-id=" + ownId.toUtf8() + "\nfolder=here\n"));
    }
    eventLog.clear();
    const QStringList lines = runAt(at(2026, 12, 19, 10, 0), QStringLiteral("run 2"));
    EXPECT_EQ(BackupCopies(backups).momentsOf(QStringLiteral("main")), c.kept);
    const bool said = c.kept.size() == 4;
    const QString warning = QStringLiteral("no old copy is deleted: the order of this data folder's runs in %1 cannot be told, as the "
                                           "runs 20261218100000")
                                .arg(backups);
    EXPECT_EQ(!lines.filter(warning).isEmpty(), said) << lines.join('\n').toStdString();
    bool logged = false;
    for (const auto& [type, text] : eventLog) logged = logged || text.startsWith(warning);
    EXPECT_EQ(logged, said);

    const Ended refused = restore();
    EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("which backup run of this data folder was made last cannot be told: the runs "
                                                       "20261218100000 20261219100000")))
        << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("Name the run to restore with --from"))) << refused.errors.toStdString();
    EXPECT_EQ(mark(), QStringLiteral("run 2"));
    const Ended listed = restore({"--list"});
    EXPECT_TRUE(listed.output.contains(QStringLiteral("whether it was made before or after them cannot be told"))) << listed.output.toStdString();
    const Ended named = restore({"--from", "20261218"});
    EXPECT_EQ(named.exitCode, 0) << named.errors.toStdString();
    EXPECT_EQ(mark(), QStringLiteral("unnumbered"));
  }
}

// A run's record whose number cannot be followed or holds two numbers, a record damaged (emptied, cut,
// edited on another system, a line or a key twice that is not the program's, a link to nothing), or the
// data folder's id file emptied: the next run is refused before it copies anything, naming the file, what
// is wrong with it and what to do (never writing a number below 1, never taking a damaged record for a
// run of an earlier build or of another folder); a restore is refused naming it too, except beside the
// highest number, which still orders the runs.
TEST_F(BackupOrder, ARecordOrIdFileThatCannotBeFollowedIsRefusedNamingIt) {
  enum class Fault { HighestNumber, TwoNumbers, IdFileEmptied, Damaged };
  const struct {
    const char* what;
    Fault fault;
    QString said;  // %1: the file
    int restoreExitCode;
    QByteArray damaged = {};  // the record, %1 the folder's id (Fault::Damaged); "->" a link to nothing
  } cases[] = {
      {"a run number no run can follow", Fault::HighestNumber, "%1 holds run number 9223372036854775807, which no run can follow", 0},
      {"two run numbers, the later smaller", Fault::TwoNumbers, "%1 holds two run numbers (run-number=7, run-number=2)", 1},
      {"the folder's id file emptied", Fault::IdFileEmptied, "%1 is empty: it is damaged", 1},
      {"a record emptied", Fault::Damaged, "%1 is empty: which data folder made its run cannot be told", 1, ""},
      {"a record cut short", Fault::Damaged, "%1 is cut short (its last line has no line break): which data folder", 1,
       "folder-id=%1\nfolder=here\nrun-number=1"},
      {"a record with its id cut", Fault::Damaged, "%1 is cut short (its last line has no line break): which data folder", 1,
       "folder-id=%1"},
      {"a record edited on another system", Fault::Damaged,
       "%1 has lines ended by a carriage return (it was edited on another system): which data folder", 1,
       "folder-id=%1\r\nfolder=here\r\nrun-number=1\r\n"},
      {"a record with two ids", Fault::Damaged, "%1 holds two folder-id= lines (%2, another folder): which data folder", 1,
       "folder-id=%1\nfolder-id=another folder\nfolder=here\nrun-number=1\n"},
      {"a record with an empty id", Fault::Damaged, "%1 names no data folder (no folder-id= line, or an empty one): which data folder",
       1, "folder-id=\nfolder=here\nrun-number=1\n"},
      {"a record with a line of something else", Fault::Damaged,
       "%1 holds a line that is no key=value line (backed up by hand): which data folder", 1,
       "folder-id=%1\nbacked up by hand\nrun-number=1\n"},
      {"a record that is a link to nothing", Fault::Damaged, "%1 is a link to %3, which is not there: which data folder", 1, "->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(backupFolder()).removeRecursively());
    QFile::remove(QDir(dataFolder()).filePath(QLatin1String(platform::DataFolderIdentity::kFileName)));
    runAt(at(2026, 12, 16, 10, 0), QStringLiteral("run 0"));
    const QString ownId = platform::DataFolderIdentity::claim(dataFolder());
    QString file = QDir(backupFolder()).filePath("main20261217100000.run");
    ASSERT_TRUE(placeRun(backupFolder(), "20261217100000", "20261217100000"));
    QByteArray record = "folder-id=" + ownId.toUtf8() + "\nfolder=here\n";
    record += c.fault == Fault::TwoNumbers ? "run-number=7\nrun-number=2\n" : "run-number=9223372036854775807\n";
    const QString nowhere = QDir(backupFolder()).filePath("gone.run");
    if (c.fault == Fault::Damaged) record = QString::fromUtf8(c.damaged).replace(QLatin1String("%1"), ownId).toUtf8();
    if (c.damaged == "->") {
      QFile::remove(file);
      ASSERT_TRUE(QFile::link(nowhere, file));
    } else {
      ASSERT_TRUE(writeFile(file, record));
    }
    if (c.fault == Fault::IdFileEmptied) {
      file = QDir(dataFolder()).filePath(QLatin1String(platform::DataFolderIdentity::kFileName));
      ASSERT_TRUE(writeFile(file, QByteArray()));
    }
    const QStringList before = QDir(backupFolder()).entryList(QDir::Files, QDir::Name);
    const QString said = QString(c.said)
                             .replace(QLatin1String("%2"), ownId)
                             .replace(QLatin1String("%3"), nowhere)
                             .replace(QLatin1String("%1"), file);
    const platform::Error error = platform::testing::expectedError([&] { runAt(at(2026, 12, 18, 10, 0), QStringLiteral("run 1")); });
    EXPECT_TRUE(error.description().contains(said)) << error.description().toStdString();
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files, QDir::Name), before);

    const Ended restored = restore();
    EXPECT_EQ(restored.exitCode, c.restoreExitCode) << restored.errors.toStdString();
    if (c.restoreExitCode != 0) {
      EXPECT_TRUE(restored.errors.contains(said)) << restored.errors.toStdString();
    }
  }
}

// The clock reads the same second again (summer time ending at 02:15, or two runs in one second), and a
// copy of an earlier build bears the next name: each run takes the first second no copy or record bears,
// never writing over another run's copy, and the restore takes the run made last.
TEST_F(BackupOrder, ANameTheFolderHoldsIsNeverWrittenOver) {
  const double clock = at(2026, 10, 25, 2, 15);
  runAt(clock, QStringLiteral("first"));
  runAt(clock, QStringLiteral("second"));
  ASSERT_TRUE(writeFile(QDir(backupFolder()).filePath("mainErrors20261025021502.bak"), "an earlier build's copy"));
  runAt(clock, QStringLiteral("third"));
  EXPECT_EQ(BackupCopies(backupFolder()).momentsOf(QStringLiteral("main")),
            QStringList({"20261025021500", "20261025021501", "20261025021503"}));
  const QStringList marks = {"first", "second", "third"};
  const QStringList moments = {"20261025021500", "20261025021501", "20261025021503"};
  const BackupRunRecords records(backupFolder(), QStringLiteral("main"));
  for (int run = 0; run < 3; ++run) {
    const auto copy = platform::db::Connection::open(QDir(backupFolder()).filePath("main" + moments[run] + ".bak"));
    EXPECT_EQ(copy->scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration")).toString(), marks[run]);
    EXPECT_EQ(records.runNumberOf(moments[run]), run + 1);
  }
  QFile stranger(QDir(backupFolder()).filePath("mainErrors20261025021502.bak"));
  ASSERT_TRUE(stranger.open(QIODevice::ReadOnly));
  EXPECT_EQ(stranger.readAll(), QByteArray("an earlier build's copy"));
  const Ended restored = restore();
  EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
  EXPECT_EQ(mark(), QStringLiteral("third"));
}

// A backup folder reached through a link, beside a run of another data folder (older, numbered): a
// data/backups that is a link to another drive lies outside the data folder, so the other folder's run
// stays and the restore lists the runs there, takes this folder's newest and refuses the other's; a
// backup folder named through a link to data/backups lies inside it, so every run there is the folder's
// and the rotation lets the other's go.
TEST_F(BackupOrder, ABackupFolderLiesWhereItsLinksLead) {
  const struct {
    const char* what;
    bool linkInDataFolder;  // data/backups a link to a folder elsewhere; else a link elsewhere to data/backups
    bool othersRunKept;
  } cases[] = {{"data/backups a link to another drive", true, true}, {"a link elsewhere to data/backups", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString inData = QDir(dataFolder()).filePath("backups");
    const QString elsewhere = folder.filePath("another drive/backups");
    for (const QString& path : {inData, elsewhere}) {
      QFile::remove(path);
      ASSERT_TRUE(QDir(path).removeRecursively());
    }
    const QString real = c.linkInDataFolder ? elsewhere : inData;
    const QString named = c.linkInDataFolder ? inData : elsewhere;
    ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(QFileInfo(named).absolutePath()));
    ASSERT_TRUE(QFile::link(real, named));
    ASSERT_TRUE(placeRun(real, "20251019100000", "20251019100000"));
    ASSERT_TRUE(writeFile(QDir(real).filePath("main20251019100000.run"), "folder-id=another folder\nfolder=/labs/T\nrun-number=1\n"));
    useBackupFolder(named);
    setSetting("MAX_BACKUPS", QStringLiteral("1"));
    runAt(at(2026, 12, 16, 10, 0), QStringLiteral("run 0"));
    runAt(at(2026, 12, 17, 10, 0), QStringLiteral("run 1"));
    const QStringList expected = c.othersRunKept ? QStringList({"20251019100000", "20261217100000"}) : QStringList({"20261217100000"});
    EXPECT_EQ(BackupCopies(real).momentsOf(QStringLiteral("main")), expected);
    EXPECT_EQ(QFileInfo::exists(QDir(real).filePath("mainErrors20251019100000.bak")), c.othersRunKept);

    const Ended restored = restore();
    EXPECT_EQ(restored.exitCode, 0) << restored.errors.toStdString();
    EXPECT_TRUE(restored.output.contains(QStringLiteral("%1 restored from %2").arg(mainPath(), QDir(named).filePath("main20261217100000.bak"))))
        << restored.output.toStdString();
    EXPECT_EQ(mark(), QStringLiteral("run 1"));
    if (c.othersRunKept) {
      const Ended refused = restore({"--from", "20251019100000"});
      EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
      EXPECT_TRUE(refused.errors.contains(QStringLiteral("is the data folder /labs/T's, not this data folder")))
          << refused.errors.toStdString();
    }
  }
}

// What the lab last stored at 2026-12-15 12:00; a run with the clock a year ahead, two hours behind, an
// hour behind (summer time's repeated hour, or a time sync's minutes more) or a day ahead: the first two
// say so in the run's lines and the event log, the others say nothing of the clock; a year ahead purges
// none of the results (62 days kept from the newest moment).
TEST_F(BackupOrder, ARunSaysWhenTheClockIsBehindOrFarAheadOfTheNewestMomentStored) {
  const double stored = at(2026, 12, 15, 12, 0);
  storedAt(3, stored);
  const int results = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt();
  ASSERT_GT(results, 0);
  const struct {
    const char* what;
    double clock;
    QString said;  // empty: nothing said of the clock
  } cases[] = {
      {"a year ahead", stored + 365,
       "the clock (2027-12-15 12:00:00) is 365 days past the newest moment the main database holds (2026-12-15 12:00:00): "
       "the retention is counted back from 2026-12-15 12:00:00; check the clock"},
      {"two hours behind", stored - 2.0 / 24,
       "the clock (2026-12-15 10:00:00) is behind the newest moment the main database holds (2026-12-15 12:00:00): the "
       "retention is counted back from the clock; check the clock"},
      {"an hour and a time sync behind", stored - (3600.0 + platform::TimeSync::kLargestStepSeconds) / 86400, QString()},
      {"a day ahead", stored + 1, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    eventLog.clear();
    const QStringList lines = runAt(c.clock, QStringLiteral("marked"));
    const QStringList aboutTheClock = lines.filter(QStringLiteral("the clock ("));
    EXPECT_EQ(aboutTheClock, c.said.isEmpty() ? QStringList() : QStringList{c.said}) << lines.join('\n').toStdString();
    bool logged = false;
    for (const auto& [type, text] : eventLog) logged = logged || (type == platform::ApplicationEventLog::Type::Warning && text == c.said);
    EXPECT_EQ(logged, !c.said.isEmpty());
    // The event log the lab reads holds it too, as a warning of the backup run.
    const int inEventLog = platform::db::Connection::open(errorsPath())
                               ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source = 'Backup' AND SeverityLevel = 1 "
                                                       "AND Number IN (2913, 2914) AND AdditionalString = ?"),
                                        {c.said})
                               .toInt();
    EXPECT_EQ(inEventLog, c.said.isEmpty() ? 0 : 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), results);
  }
}

// Today's work and a backup run, then one more run of the analyser and a backup run with the clock a year
// ahead: the first run says it purges nothing made before it; the second holds back the purge of every
// older result, and says so in its lines and the event log.
TEST_F(BackupOrder, APurgeAClockSetAheadAsksForIsHeldBackAndSaid) {
  const double today = at(2026, 12, 15, 12, 0);
  const int32_t patient = storedAt(13, today);
  const auto said = [&](const QStringList& lines, const QString& start) {
    const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(start)));
    bool logged = false;
    for (const auto& [type, text] : eventLog)
      logged = logged || (type == platform::ApplicationEventLog::Type::Warning && found.contains(text));
    return found.size() == 1 && logged;
  };
  const QStringList first = runAt(today, QStringLiteral("first"));
  EXPECT_TRUE(said(first, QStringLiteral("no earlier backup run of this folder recorded where it ended")))
      << first.join('\n').toStdString();

  platform::Clock::setFixed(today + 365);
  db.addResult(patient, 1, 20);
  const int results = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt();
  eventLog.clear();
  const QStringList ahead = runAt(today + 365, QStringLiteral("ahead"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), results);
  EXPECT_TRUE(ahead.contains(QStringLiteral("purged 0 patient results older than 62 days (created up to 2027-10-14 00:00)")))
      << ahead.join('\n').toStdString();
  EXPECT_TRUE(said(ahead, QStringLiteral("held back a purge of "))) << ahead.join('\n').toStdString();
}
