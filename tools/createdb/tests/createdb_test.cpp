// Runs the vl-createdb program as a user would.
#include "platform/core/oledate.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/db/connection.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One finished run of the program: its exit code, standard output and standard error.
struct ProgramRun {
  int exitCode;
  QString output;
  QString errors;
};

// Waits up to 60 seconds. A run that did not end normally reports -1, so a crash cannot pass for
// an exit code the program returns.
ProgramRun createdb(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(VL_CREATEDB_PROGRAM), arguments);
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Number of rows in the Tests table of the database at `path`.
int tests(const QString& path) {
  const auto connection = platform::db::Connection::open(path);
  return connection->scalar(QStringLiteral("SELECT COUNT(*) FROM Tests")).toInt();
}

TEST(CreateDb, CreatesTheNamedDatabases) {
  const platform::testing::AccessRuleScope umask022;
  QTemporaryDir dir;
  const QString main = dir.filePath("main.db");
  // The program reads the machine's clock: its day lies between the days before and after the run,
  // which differ when the run crosses midnight.
  const QDate before = QDate::currentDate();
  const ProgramRun run = createdb({"--main", main, "--errors", dir.filePath("errors.db"), "--languages",
                            dir.filePath("languages.db"), "--demo"});
  const QDate after = QDate::currentDate();
  ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
  // Closed to other accounts, though it was started with umask 022.
  for (const char* name : {"main.db", "errors.db", "languages.db"})
    EXPECT_EQ(platform::testing::accessOf(dir.filePath(name)).mode, 0600u) << name;
  // One "created the " line for each of the three databases.
  EXPECT_EQ(run.output.count(QStringLiteral("created the ")), 3);
  // The demo catalogue brings five tests.
  EXPECT_EQ(tests(main), 5);
  // The demo catalogue is dated for the day of the run: its active kits have not expired.
  const QRegularExpressionMatch dated =
      QRegularExpression(QStringLiteral("dated for (\\d{4}-\\d\\d-\\d\\d)")).match(run.output);
  ASSERT_TRUE(dated.hasMatch()) << qPrintable(run.output);
  const QDate day = QDate::fromString(dated.captured(1), Qt::ISODate);
  EXPECT_TRUE(day >= before && day <= after) << qPrintable(run.output);
  // The earliest expiry among active kits is compared as an OLE date number and must lie strictly
  // after the run's day.
  EXPECT_GT(platform::db::Connection::open(main)->scalar("SELECT MIN(Kits_ExpDate) FROM Kits WHERE Kits_Active <> 0").toDouble(),
            platform::OleDate::fromDate(day));

  // Without `--demo` the catalogue is empty. The folder then holds exactly the four databases
  // made, with no other files beside them.
  const QString empty = dir.filePath("empty.db");
  ASSERT_EQ(createdb({"--main", empty}).exitCode, 0);
  EXPECT_EQ(tests(empty), 0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

// `errors.db` already holds bytes. Although `main.db` is free, it must not be made, because every
// path is checked before anything is created, and the taken file keeps its content.
TEST(CreateDb, RefusesWhenAnyPathIsTakenAndCreatesNothing) {
  QTemporaryDir dir;
  QFile taken(dir.filePath("errors.db"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.write("keep me");
  taken.close();
  const ProgramRun run = createdb({"--main", dir.filePath("main.db"), "--errors", taken.fileName()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("already exists"))) << qPrintable(run.errors);
  EXPECT_FALSE(QFile::exists(dir.filePath("main.db")));
  ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
  EXPECT_EQ(taken.readAll(), QByteArray("keep me"));
}

TEST(CreateDb, ADatabaseThatCannotBeCreatedIsNamedAndTheOthersAreNotLeft) {
  QTemporaryDir dir;
  // The folder "gone" does not exist, so the errors database cannot be made there.
  const QString unreachable = dir.filePath("gone/errors.db");
  const ProgramRun run = createdb({"--main", dir.filePath("main.db"), "--errors", unreachable});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("cannot create the errors database %1").arg(unreachable)))
      << qPrintable(run.errors);
  // The folder must end empty, files and folders alike: no main database is left, and "gone" is
  // not made.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(CreateDb, AnswersWrongUseWithItsUsage) {
  // No path at all, `--demo` alone, `--main` without its value, a misspelled option, an extra
  // argument, and one file named twice as "x.db" and "./x.db", which resolve to the same absolute
  // path.
  const QStringList wrong[] = {{},
                               {"--demo"},
                               {"--main"},
                               {"--mian", "x.db"},
                               {"--main", "x.db", "extra"},
                               {"--main", "x.db", "--errors", "./x.db"}};
  for (const QStringList& arguments : wrong) {
    const ProgramRun run = createdb(arguments);
    EXPECT_EQ(run.exitCode, 2) << qPrintable(arguments.join(' '));
    // The usage text lists every option, so it holds "--languages".
    EXPECT_TRUE(run.errors.contains(QStringLiteral("--languages"))) << qPrintable(arguments.join(' '));
  }
}

}  // namespace

// The settings store gives the access rule of what is made: one named by VARENLUX1000_SETTINGS that is not
// there (a mistyped name) is said with the file, and nothing is made.
TEST(CreateDb, ANamedSettingsStoreThatIsNotThereIsRefusedAndNothingIsMade) {
  QTemporaryDir dir;
  // A settings file named inside a folder that does not exist. Neither it nor the database may be
  // created.
  const QString typo = dir.filePath("data/VARENLUX100.ini");
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), typo);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(VL_CREATEDB_PROGRAM), {"--main", dir.filePath("main.db")});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString errors = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
  // The refusal names the file it could not read.
  EXPECT_TRUE(errors.contains(QStringLiteral("the settings file %1 cannot be read: it is not there").arg(typo))) << errors.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("main.db")));
  EXPECT_FALSE(QFile::exists(typo));
}
