// The restore script (scripts/restore-backup.sh) on the road, with the backup program (vl-backup --run)
// on data folders of their own, each with its settings file, as a lab runs them: a moment --from cannot
// name; data folders whose list of the runs they made no longer holds every run of their id (a folder
// put back from an archive older than its last runs, a workstation set up from a disk image taken before
// this release's first run there).
#include "programs/backup/tests/backupfixture.h"
#include "tests/backupruns.h"

#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <tuple>
#include <utility>

namespace {

using roadtest::moveEntries;
using roadtest::runMoments;
using roadtest::waitPastSecond;

struct Finished {
  int exitCode = -1;
  QString output;
  QString errors;
};

Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  Finished finished;
  if (!process.waitForStarted(-1) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return finished;
  finished.exitCode = process.exitCode();
  finished.output = QString::fromUtf8(process.readAllStandardOutput());
  finished.errors = QString::fromUtf8(process.readAllStandardError());
  return finished;
}

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush();
}

QString folderIdOf(const QString& folder) {
  return QRegularExpression(QStringLiteral("^id=(.*)$"), QRegularExpression::MultilineOption)
      .match(fileText(folder + QStringLiteral("/VARENLUX1000.folder")))
      .captured(1);
}

// The lab's name in the folder's main database: which run's data it holds.
QString labNameOf(const QString& folder) {
  return platform::db::Connection::open(folder + "/VARENLUX1000.db")
      ->scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration"))
      .toString();
}
bool nameLab(const QString& folder, const QString& name) {
  return platform::db::Connection::open(folder + "/VARENLUX1000.db")
             ->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_CompName = ?1"), {name}) == 1;
}

QStringList asideFolders(const QString& folder) { return QDir(folder).entryList({QStringLiteral("before-restore-*")}, QDir::Dirs); }

class FolderPutBack : public ::testing::Test, public safekeep::testing::BackupFixture {
 protected:
  // A data folder of the demonstration's databases with its own settings file, its backups going to
  // `backups`, keeping `keep` runs.
  bool makeFolder(const QString& folder, const QString& backups, int keep) {
    if (!QDir().mkpath(folder)) return false;
    const std::pair<QString, const char*> databases[] = {
        {mainPath(), "VARENLUX1000.db"}, {errorsPath(), "VARENLUX1000Errors.db"}, {languagesPath(), "VARENLUX1000Languages.db"}};
    for (const auto& [from, name] : databases) {
      const QString to = QDir(folder).filePath(QLatin1String(name));
      platform::db::Connection::open(from)->Execute(QStringLiteral("VACUUM INTO ?1"), {to});
      if (!QFileInfo::exists(to)) return false;
    }
    const QString settings = QStringLiteral(
                                 "[PATHS]\nPATH_TO_MAINDB=%1/VARENLUX1000.db\nPATH_TO_ERRORSDB=%1/VARENLUX1000Errors.db\n"
                                 "PATH_TO_LANGDB=%1/VARENLUX1000Languages.db\nPATH_TO_BACKUPS=%2\n\n[Safekeep]\nLDB_EXISTS_PAUSE=0\n"
                                 "MAX_BACKUPS=%3\n")
                                 .arg(folder, backups)
                                 .arg(keep);
    return writeText(folder + "/VARENLUX1000.ini", settings.toUtf8());
  }
  // The environment of a program on the folder, on a machine of that host name (the machine id the
  // test's own).
  QProcessEnvironment on(const QString& folder, const char* host = "lab-pc") {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(platform::SettingsStore::kLocationVariable), folder + "/VARENLUX1000.ini");
    environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
    environment.insert(QStringLiteral("TMPDIR"), this->folder.path());
    environment.insert(QStringLiteral("VL_MACHINE_ID_FILE"), machineIdFile());
    environment.insert(QStringLiteral("VL_HOST_NAME"), QLatin1String(host));
    return environment;
  }
  QString machineIdFile() {
    const QString file = folder.filePath(QStringLiteral("machine-id"));
    if (!QFileInfo::exists(file)) writeText(file, "11111111111111111111111111111111\n");
    return file;
  }
  // One backup run into `backups`, in a second after the last run there; what it said, empty when it failed.
  Finished backup(const QProcessEnvironment& environment, const QString& backups) {
    if (!runMoments(backups).isEmpty()) waitPastSecond(runMoments(backups).back());
    return run(QStringLiteral(VL_BACKUP_PROGRAM), {QStringLiteral("--run")}, environment);
  }
  static Finished restore(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
    return run(QStringLiteral("bash"), QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/restore-backup.sh")} + arguments, environment);
  }
  QString inodeOf(const QString& path) {
    return run(QStringLiteral("stat"), {"-c", "%d:%i", path}, QProcessEnvironment::systemEnvironment()).output.trimmed();
  }
};

}  // namespace

// Runs r1, r2; the data folder archived with tar; runs r3, r4; the folder lost and put back from the
// archive at its path (a new folder, or unpacked into the one there, its inode kept). Its list of the
// runs it made ends at r2, so r3 and r4, which it made but does not list, are another folder's of its id
// to it. The plain restore puts back no r2 over them: it names r3 and r4 and asks for --from, nothing
// changed. --from r4 is refused naming the option that takes it all the same; with it, r4's data is
// back. After the folder's next run (it takes an id of its own, saying so) r3 and r4 are still named as
// runs of the id it had before, and --from r4 with the option restores it.
TEST_F(FolderPutBack, AFolderPutBackFromAnArchiveOlderThanItsLastRunsIsNeverGivenAnOlderRunSilently) {
  const struct {
    const char* what;
    bool newInode;  // the data removed and unpacked anew, or emptied and unpacked into
    bool plain;     // the plain restore first, or --from r4
  } cases[] = {{"tape-new-plain", true, true}, {"tape-same-plain", false, true}, {"tape-new-from", true, false}, {"tape-same-from", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString data = dir.filePath("L");
    const QString backups = dir.filePath("backups outside");
    const QString archive = dir.filePath("L.tar");
    ASSERT_TRUE(makeFolder(data, backups, 5));
    const QProcessEnvironment lab = on(data);
    QStringList runs;
    const auto backupAs = [&](const char* name) {
      if (!nameLab(data, QLatin1String(name))) return false;
      const Finished made = backup(lab, backups);
      EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
      if (made.exitCode != 0) return false;
      runs << runMoments(backups).back();
      return true;
    };
    ASSERT_TRUE(backupAs("r1") && backupAs("r2"));
    const QString id = folderIdOf(data);
    ASSERT_EQ(run(QStringLiteral("tar"), {"-C", dir.path(), "-cf", archive, "L"}).exitCode, 0);
    ASSERT_TRUE(backupAs("r3") && backupAs("r4"));
    ASSERT_EQ(runs.size(), 4);
    const QString inode = inodeOf(data);
    if (c.newInode) {
      // Unpacked beside it while it is still there (so into a folder of another inode), then put at its path.
      const QString unpacked = dir.filePath("unpacked");
      ASSERT_TRUE(QDir().mkpath(unpacked));
      ASSERT_EQ(run(QStringLiteral("tar"), {"-C", unpacked, "-xf", archive}).exitCode, 0);
      ASSERT_TRUE(QDir(data).removeRecursively());
      ASSERT_TRUE(QDir().rename(unpacked + "/L", data));
    } else {
      for (const QString& name : QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFileInfo(data + "/" + name).isDir() ? QDir(data + "/" + name).removeRecursively() : QFile::remove(data + "/" + name));
      ASSERT_EQ(run(QStringLiteral("tar"), {"-C", dir.path(), "-xf", archive}).exitCode, 0);
    }
    EXPECT_EQ(inodeOf(data) == inode, !c.newInode);
    ASSERT_EQ(labNameOf(data), QStringLiteral("r2"));
    EXPECT_EQ(folderIdOf(data), id);

    if (c.plain) {
      const Finished plain = restore(lab);
      EXPECT_EQ(plain.exitCode, 1) << plain.output.toStdString() << plain.errors.toStdString();
      EXPECT_TRUE(plain.errors.contains(QStringLiteral("the backup run of %1, this data folder's made last, is older than the runs %2 %3")
                                            .arg(runs[1], runs[2], runs[3])))
          << plain.errors.toStdString();
      EXPECT_TRUE(plain.errors.contains(QStringLiteral("--from %1 for this folder's own, or --from %2 --another-folders-run").arg(runs[1], runs[3])))
          << plain.errors.toStdString();
      EXPECT_TRUE(asideFolders(data).isEmpty());
      EXPECT_EQ(labNameOf(data), QStringLiteral("r2"));
      // Named, the folder's own run is put back.
      const Finished own = restore(lab, {"--from", runs[1]});
      EXPECT_EQ(own.exitCode, 0) << own.errors.toStdString();
      EXPECT_EQ(labNameOf(data), QStringLiteral("r2"));
    } else {
      const Finished refused = restore(lab, {"--from", runs[3]});
      EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
      EXPECT_TRUE(refused.errors.contains(QStringLiteral("to restore it all the same, in place of this folder's data: --from %1 "
                                                         "--another-folders-run")
                                              .arg(runs[3])))
          << refused.errors.toStdString();
      EXPECT_EQ(labNameOf(data), QStringLiteral("r2"));
      const Finished taken = restore(lab, {"--from", runs[3], "--another-folders-run"});
      EXPECT_EQ(taken.exitCode, 0) << taken.errors.toStdString();
      EXPECT_TRUE(taken.output.contains(QStringLiteral("restored as --another-folders-run asked"))) << taken.output.toStdString();
      EXPECT_EQ(labNameOf(data), QStringLiteral("r4"));
    }

    // The next run: the folder takes an id of its own; r3 and r4 stay restorable by the option alone.
    const Finished next = backup(lab, backups);
    ASSERT_EQ(next.exitCode, 0) << next.errors.toStdString();
    EXPECT_TRUE((next.output + next.errors).contains(QStringLiteral("restores one only when it is named with --from and --another-folders-run")))
        << next.output.toStdString();
    EXPECT_NE(folderIdOf(data), id);
    const Finished listed = restore(lab, {"--list"});
    for (const QString& moment : {runs[2], runs[3]})
      EXPECT_TRUE(listed.output.contains(QRegularExpression(
          QRegularExpression::escape(moment) + QStringLiteral(":[^\\n]* of another data folder with the id %1 this folder had before").arg(id))))
          << listed.output.toStdString();
    EXPECT_TRUE(listed.output.contains(QStringLiteral("--from STAMP --another-folders-run"))) << listed.output.toStdString();
    const Finished again = restore(lab, {"--from", runs[3], "--another-folders-run"});
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_EQ(labNameOf(data), QStringLiteral("r4"));
  }
}

// A workstation set up from a disk image taken after the upgrade to this release and before its first
// backup run here: the image's folder lists no runs and its run's record says nothing of a list (the
// previous release's, played by taking out the two things this release writes). The original backs up
// (r1, listed by it); the clone, the same path, inode, machine id and host name (or another host name),
// restores no r1 (its plain restore names r1 and asks for --from, nothing changed), lists r1 as another
// folder's of its id, and its runs take an id of their own (saying so) and let r1 go by no rotation; the
// original restores r1 as its own.
TEST_F(FolderPutBack, AWorkstationImagedBeforeItsFirstRunOfThisReleaseTakesNoneOfTheOriginalsRuns) {
  const struct {
    const char* what;
    const char* cloneHost;
  } cases[] = {{"clone-image-emul, the same host name", "lab-pc"}, {"clone-image-emul, another host name", "lab-pc-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString data = dir.filePath("L");
    const QString backups = dir.filePath("shared backups");
    const QString originalDisk = dir.filePath("original's disk");
    const QString cloneDisk = dir.filePath("clone's disk");
    ASSERT_TRUE(QDir().mkpath(originalDisk) && QDir().mkpath(cloneDisk));
    const QProcessEnvironment original = on(data, "lab-pc");
    const QProcessEnvironment clone = on(data, c.cloneHost);
    QString said;
    const auto backupOn = [&](const QProcessEnvironment& environment) {
      const Finished made = backup(environment, backups);
      EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
      said = made.output + made.errors;
      return runMoments(backups).isEmpty() ? QString() : runMoments(backups).back();
    };
    const auto swapDisks = [&](const QString& outTo, const QString& inFrom) {
      return moveEntries(data, outTo) && moveEntries(inFrom, data);
    };
    ASSERT_TRUE(makeFolder(data, backups, 2));
    ASSERT_TRUE(nameLab(data, QStringLiteral("before")));
    const QString r0 = backupOn(original);
    ASSERT_FALSE(r0.isEmpty());
    const QString sharedId = folderIdOf(data);
    // The previous release's: no listed=yes in the record, no list in the folder's file.
    const QString record = backups + "/VARENLUX1000" + r0 + ".run";
    const QString idFile = data + "/VARENLUX1000.folder";
    for (const auto& [file, line] : {std::pair{record, QStringLiteral("^listed=yes\n")}, std::pair{idFile, QStringLiteral("^runs?=.*\n")}}) {
      const QString text = fileText(file);
      const QString previous = QString(text).remove(QRegularExpression(line, QRegularExpression::MultilineOption));
      ASSERT_NE(previous, text) << file.toStdString();
      ASSERT_TRUE(writeText(file, previous.toUtf8()));
    }
    // The image, taken before the first run of this release.
    ASSERT_EQ(run(QStringLiteral("cp"), {"-a", data + "/.", cloneDisk}).exitCode, 0);
    ASSERT_TRUE(nameLab(data, QStringLiteral("the original's")));
    const QString r1 = backupOn(original);
    ASSERT_EQ(runMoments(backups), QStringList({r0, r1}));

    ASSERT_TRUE(swapDisks(originalDisk, cloneDisk));
    ASSERT_EQ(labNameOf(data), QStringLiteral("before"));
    const Finished plain = restore(clone);
    EXPECT_EQ(plain.exitCode, 1) << plain.output.toStdString();
    EXPECT_TRUE(plain.errors.contains(QStringLiteral("is older than the runs %1, made after it").arg(r1))) << plain.errors.toStdString();
    EXPECT_TRUE(asideFolders(data).isEmpty());
    EXPECT_EQ(labNameOf(data), QStringLiteral("before"));
    const Finished listed = restore(clone, {"--list"});
    EXPECT_TRUE(listed.output.contains(QRegularExpression(QRegularExpression::escape(r1) +
                                                          QStringLiteral(":[^\\n]* of another data folder with this folder's id %1 [^\\n]*, not this one\\n")
                                                              .arg(sharedId))))
        << listed.output.toStdString();
    const Finished refused = restore(clone, {"--from", r1});
    EXPECT_EQ(refused.exitCode, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("--from %1 --another-folders-run").arg(r1))) << refused.errors.toStdString();

    const QString clone1 = backupOn(clone);
    EXPECT_TRUE(said.contains(QStringLiteral("under this data folder's id %1 that this folder did not make (%2)").arg(sharedId, r1)))
        << said.toStdString();
    EXPECT_NE(folderIdOf(data), sharedId);
    EXPECT_FALSE(fileText(data + "/VARENLUX1000.folder").contains(r1));
    backupOn(clone);
    const QString clone3 = backupOn(clone);
    // MAX_BACKUPS=2: the clone's first run goes, the original's runs stay.
    EXPECT_FALSE(runMoments(backups).contains(clone1));
    EXPECT_EQ(runMoments(backups).mid(0, 2), QStringList({r0, r1})) << runMoments(backups).join(' ').toStdString();
    EXPECT_EQ(runMoments(backups).size(), 4) << runMoments(backups).join(' ').toStdString();
    const Finished cloneRestore = restore(clone);
    EXPECT_EQ(cloneRestore.exitCode, 0) << cloneRestore.errors.toStdString();
    EXPECT_TRUE(cloneRestore.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, clone3)))
        << cloneRestore.output.toStdString();

    ASSERT_TRUE(swapDisks(cloneDisk, originalDisk));
    const Finished own = restore(original);
    EXPECT_EQ(own.exitCode, 0) << own.errors.toStdString();
    EXPECT_TRUE(own.output.contains(QStringLiteral("VARENLUX1000.db restored from %1/VARENLUX1000%2.bak").arg(backups, r1)))
        << own.output.toStdString();
    EXPECT_EQ(labNameOf(data), QStringLiteral("the original's"));
    const Finished originalList = restore(original, {"--list"});
    EXPECT_TRUE(originalList.output.contains(QRegularExpression(QRegularExpression::escape(r1) + QStringLiteral(":[^\\n]* of this folder\\n"))))
        << originalList.output.toStdString();
    EXPECT_EQ(folderIdOf(data), sharedId);
  }
}

// restore-backup.sh --from takes the start of a moment a copy can be named by: a month, day, hour, minute
// or second no clock shows (month 00, a 30 February) is refused naming the value and what is wrong with it,
// with the usage and exit code 2, before the settings store is read; a moment a clock does show (29
// February of a leap year) gets past the command line.
TEST(RestoreCommandLine, AMomentNoClockShowsIsRefusedNamingIt) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const struct {
    const char* from;
    const char* reason;  // empty: taken by the command line
  } cases[] = {
      {"20260001", "its month 00 is no month"},
      {"20261399", "its month 13 is no month"},
      {"202613", "its month 13 is no month"},
      {"20261232", "its day 32 is no day"},
      {"2026121725", "its hour 25 is no hour"},
      {"20260230", "its day 30 is not in the month 02 of 2026"},
      {"202612172360", "its minute 60 is no minute"},
      {"20261217235960", "its second 60 is no second"},
      {"20240229", ""},
      {"2026121723595", ""},
      {"2026", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    QProcess process;
    process.setWorkingDirectory(scratch.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), scratch.filePath(QStringLiteral("missing/VARENLUX1000.ini")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("bash"), {QStringLiteral(VL_SCRIPTS_FOLDER "/restore-backup.sh"), QStringLiteral("--from"),
                                           QLatin1String(c.from)});
    ASSERT_TRUE(process.waitForFinished(-1));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    const QString refusal = QStringLiteral("not '%1': %2").arg(QLatin1String(c.from), QLatin1String(c.reason));
    if (*c.reason) {
      EXPECT_EQ(process.exitCode(), 2) << errors.toStdString();
      EXPECT_TRUE(errors.contains(refusal)) << errors.toStdString();
      EXPECT_TRUE(errors.contains(QStringLiteral("usage:"))) << errors.toStdString();
    } else {
      EXPECT_NE(process.exitCode(), 2) << errors.toStdString();
      EXPECT_FALSE(errors.contains(QStringLiteral("not '%1'").arg(QLatin1String(c.from)))) << errors.toStdString();
    }
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  }
}

// An event log whose every row a purge took, written to again: the numbers of its rows go on after
// those the purge took, so the next run knows its own record and says nothing of a copy put back. The
// lab runs a backup every other day and writes no event between: before each run the rows, the runs
// and the record so far are set two days back, as if made then, on an event log kept for a day.
TEST_F(FolderPutBack, AnEventLogAPurgeTookWholeIsNotTakenForACopyPutBack) {
  QTemporaryDir dir;
  const QString data = dir.filePath("L");
  const QString backups = dir.filePath("backups");
  ASSERT_TRUE(makeFolder(data, backups, 5));
  ASSERT_TRUE(writeText(data + "/VARENLUX1000.ini", fileText(data + "/VARENLUX1000.ini").toUtf8() + "MAX_DAYS_ERRORS=1\n"));
  const QString errorsFile = data + "/VARENLUX1000Errors.db";
  const QString recordFile = data + "/VARENLUX1000.purge";
  const auto eventKeys = [&] {
    QList<qint64> keys;
    const QString all = platform::db::Connection::open(errorsFile)
                            ->scalar(QStringLiteral("SELECT group_concat(rowid) FROM (SELECT rowid FROM ZEPErrors ORDER BY rowid)"))
                            .toString();
    for (const QString& key : all.split(QLatin1Char(','), Qt::SkipEmptyParts)) keys << key.toLongLong();
    return keys;
  };
  constexpr double kDays = 1;
  const auto setBack = [&] {
    platform::db::Connection::open(errorsFile)->Execute(QStringLiteral("UPDATE ZEPErrors SET DateAndTime = DateAndTime - ?1"), {kDays});
    auto main = platform::db::Connection::open(data + "/VARENLUX1000.db");
    main->Execute(QStringLiteral("UPDATE RawData SET TimeCreated = TimeCreated - ?1"), {kDays});
    main->Execute(QStringLiteral("UPDATE Results SET Res_TimeCreated = Res_TimeCreated - ?1"), {kDays});
    main->Execute(QStringLiteral("UPDATE AdjustmentHistories SET AdjHist_TimeCreated = AdjHist_TimeCreated - ?1"), {kDays});
    main->Execute(QStringLiteral("UPDATE Samples SET Sam_TimeCreated = Sam_TimeCreated - ?1"), {kDays});
    QStringList lines;
    for (const QString& line : fileText(recordFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      QStringList fields = line.split(QLatin1Char(' '));
      if (fields.size() > 1) fields[1] = QString::number(fields[1].toDouble() - kDays, 'g', 17);
      for (QString& field : fields) {
        const qsizetype at = field.indexOf(QLatin1Char('@'));
        if (at > 0) field = field.left(at + 1) + QString::number(field.mid(at + 1).toDouble() - kDays, 'g', 17);
      }
      lines << fields.join(QLatin1Char(' '));
    }
    return writeText(recordFile, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  };
  const QProcessEnvironment lab = on(data);
  bool tookOld = false;
  for (int day = 0; day < 5; ++day) {
    SCOPED_TRACE(day);
    if (day > 0) {
      ASSERT_TRUE(setBack());
    }
    // The day's work: the main database's newest row.
    platform::db::Connection::open(data + "/VARENLUX1000.db")
        ->Execute(QStringLiteral("INSERT INTO RawData (Data, TimeCreated) VALUES ('day', ?1)"),
                  {platform::OleDate::fromDateTime(QDateTime::currentDateTime())});
    const QList<qint64> before = eventKeys();
    const Finished made = backup(lab, backups);
    ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    EXPECT_FALSE((made.output + made.errors).contains(QStringLiteral("a copy was put back since"))) << made.output.toStdString();
    // No number is given again: a row there now is one of before or numbered after them all.
    const QList<qint64> after = eventKeys();
    for (const qint64 key : after) {
      EXPECT_TRUE(before.contains(key) || before.isEmpty() || key > before.back()) << key << " given again";
    }
    if (!before.isEmpty() && (after.isEmpty() || after.front() >= before.back())) tookOld = true;
  }
  EXPECT_TRUE(tookOld) << "no run took every event older than a day";
}
