/*
 * Tests DatabaseCreator against throwaway folders. It creates the main, errors and languages
 * databases with or without demo rows, refuses to replace files that already exist, builds under
 * per-process side names, and clears side files left by ended processes. It also checks that a
 * failed creation leaves no file and that older databases gain missing indexes and message texts
 * without losing their own rows. Each test builds a Folder whose temporary directory holds the
 * three paths and disappears with it. createMissing reports one line per database, in main,
 * errors, languages order, while addMissingIndexes and addMissingTexts report one line per change
 * or failure and nothing when nothing is due.
 */
#include "schema/databasecreator.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/connection.h"
#include "schema/tests/schematestdatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::testing::expectedError;
using schema::DatabaseCreator;
using schema::DatabaseKind;
using schema::DatabasePaths;
using schema::testing::SchemaTestDatabase;

// Opens a new connection on every call, so each count sees what earlier connections committed; the
// table name is pasted into the SQL, so only the tests' fixed names belong here.
int rowCount(const QString& path, const QString& table) {
  const auto connection = platform::db::Connection::open(path);
  return SchemaTestDatabase::scalar(*connection, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

// An unreadable or missing file yields an empty array, which never equals the non-empty contents
// the tests expect, so a deleted file fails those checks.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// dir must stay declared before paths: members are built in declaration order and the initializer
// of paths calls dir.filePath, so swapping them would read an unbuilt QTemporaryDir.
struct Folder {
  QTemporaryDir dir;
  DatabasePaths paths{dir.filePath("main.db"), dir.filePath("errors.db"), dir.filePath("languages.db")};
  // Lists regular files only, sorted by name, so the comparisons against fixed lists do not depend
  // on the order the creator wrote them.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// The rows of the message-text script, counted from its text: every one of them is to arrive.
int messageTextRows() {
  // Returns -1 when the script cannot be read, which the ASSERT_GT in the first test turns into a
  // stop rather than a count of zero rows.
  QFile script(QStringLiteral(VL_SOURCE_TREE "/schema/errortexts.sql"));
  if (!script.open(QIODevice::ReadOnly)) return -1;
  int rows = 0;
  // Counts a line only when, after leading blanks, it starts with an opening parenthesis, digits
  // and a comma, such as "(101, ..."; two tuples on one line count once, and a tuple's later lines
  // not at all.
  const QRegularExpression row(QStringLiteral("^\\s*\\(\\d+,"));
  for (const QByteArray& line : script.readAll().split('\n'))
    if (row.match(QString::fromUtf8(line)).hasMatch()) ++rows;
  return rows;
}

TEST(DatabaseCreator, CreatesEachDatabaseWithOrWithoutTheDemoRows) {
  // Counted once before the loop because both catalogues carry the same message texts; only the
  // main database's rows differ between them.
  const int messages = messageTextRows();
  ASSERT_GT(messages, 0);
  // Expected main-database counts per catalogue: the empty catalogue has no tests, kits or
  // configuration row, the demo one has 5, 6 and 1.
  const struct {
    DatabaseCreator::Catalogue catalogue;
    int tests, kits, configurationRows, messages;
  } cases[] = {
      {DatabaseCreator::Catalogue::Empty, 0, 0, 0, messages},
      {DatabaseCreator::Catalogue::Demo, 5, 6, 1, messages},
  };
  for (const auto& c : cases) {
    // A fresh Folder per case, so the second case cannot find and keep the first case's files.
    Folder folder;
    const QStringList done = DatabaseCreator(c.catalogue).createMissing(folder.paths);
    EXPECT_EQ(done.size(), 3);
    EXPECT_TRUE(done[0].startsWith("created the main database"));
    // Nothing but the three files: no side file of the creation and no journal is left behind.
    EXPECT_EQ(folder.files(), (QStringList{"errors.db", "languages.db", "main.db"}));
    EXPECT_EQ(rowCount(folder.paths.main, "Tests"), c.tests);
    EXPECT_EQ(rowCount(folder.paths.main, "Kits"), c.kits);
    EXPECT_EQ(rowCount(folder.paths.main, "VarenluxConfiguration"), c.configurationRows);
    // These counts are the same for both catalogues, so the catalogue choice is seen to change
    // only the demo rows.
    EXPECT_EQ(rowCount(folder.paths.main, "StoredQueries"), 28);
    EXPECT_EQ(rowCount(folder.paths.errors, "ZEPErrors"), 0);
    EXPECT_EQ(rowCount(folder.paths.languages, "Errors"), c.messages);
  }
}

TEST(DatabaseCreator, NeverTouchesAFileThatIsAlreadyThere) {
  Folder folder;
  // A foreign file at the errors path; create on a single kind must fail instead of taking it
  // over.
  QFile other(folder.paths.errors);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("someone else's file");
  other.close();
  const platform::Error error = expectedError(
      [&] { DatabaseCreator(DatabaseCreator::Catalogue::Demo).create(DatabaseKind::Errors, folder.paths.errors); },
      "an existing file was replaced");
  // Besides the number, the source must end in the creator's Create step, and the file's bytes
  // must be unchanged afterwards.
  EXPECT_EQ(error.number(), DatabaseCreator::FileAlreadyExists);
  EXPECT_TRUE(error.source().endsWith("|DatabaseCreator::Create"));
  EXPECT_EQ(contentOf(folder.paths.errors), QByteArray("someone else's file"));
}

TEST(DatabaseCreator, BuildsUnderANameOfItsOwnAndLeavesAnotherCreatorsFileAlone) {
  // Another creator at work on the same folder has its half-made file beside the final name (a
  // creator of an earlier build used this very name).
  Folder folder;
  // The bare ".creating" name beside main.db stands for another creator's working file, which must
  // neither be reused nor removed.
  const QString working = folder.paths.main + ".creating";
  QFile other(working);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("another creator's work");
  other.close();
  // filter keeps the lines containing the words, so 3 means all three databases were made even
  // with the foreign file in place.
  EXPECT_EQ(DatabaseCreator(DatabaseCreator::Catalogue::Demo).createMissing(folder.paths).filter("created the").size(), 3);
  EXPECT_EQ(contentOf(working), QByteArray("another creator's work"));
  EXPECT_EQ(rowCount(folder.paths.main, "Tests"), 5);
  // The foreign file is still the fourth file of the folder.
  EXPECT_EQ(folder.files(), (QStringList{"errors.db", "languages.db", "main.db", "main.db.creating"}));
}

TEST(DatabaseCreator, WhatAKilledCreatorLeftIsClearedAndALiveCreatorsWorkStays) {
  Folder folder;
  // A creator that has ended (reaped, so its number names no process; numbers are not handed out again
  // so soon).
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Builds side names in the creator's pattern, e.g. pid 4321 with "-journal" gives
  // main.db.4321-00112233aabbccdd.creating-journal.
  const auto side = [&](pid_t pid, const char* suffix) {
    return QStringLiteral("%1.%2-00112233aabbccdd.creating%3").arg(folder.paths.main).arg(pid).arg(QLatin1String(suffix));
  };
  const QStringList killed{side(ended, ""), side(ended, "-journal")};
  const QStringList live{side(::getpid(), ""), side(::getpid(), "-wal")};
  // Ends in ".creating" but lacks the pid part, so it must be left untouched.
  const QString unlike = folder.paths.main + QStringLiteral(".backup.creating");
  for (const QString& path : killed + live + QStringList{unlike}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("half made");
  }
  EXPECT_EQ(DatabaseCreator(DatabaseCreator::Catalogue::Demo).createMissing(folder.paths).filter("created the").size(), 3);
  // Side files of the ended pid, including its journal, are removed.
  for (const QString& path : killed) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  // Side files of this running process and the unlike file keep their contents.
  for (const QString& path : live + QStringList{unlike}) EXPECT_EQ(contentOf(path), QByteArray("half made")) << path.toStdString();
  EXPECT_EQ(rowCount(folder.paths.main, "Tests"), 5);
  // Another creator made the database while the killed one's file stayed: the next start clears it.
  QFile late(killed.first());
  ASSERT_TRUE(late.open(QIODevice::WriteOnly));
  late.close();
  EXPECT_EQ(DatabaseCreator(DatabaseCreator::Catalogue::Demo).createMissing(folder.paths).filter("kept the existing").size(), 3);
  EXPECT_FALSE(QFile::exists(killed.first()));
}

TEST(DatabaseCreator, ADatabaseThatCannotBeCreatedIsNamedAndNoneOfTheSetIsLeft) {
  const struct {
    DatabaseKind failing;
    const char* named;
  } cases[] = {{DatabaseKind::Main, "main database"},
               {DatabaseKind::Errors, "errors database"},
               {DatabaseKind::Languages, "languages database"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    Folder folder;
    DatabasePaths paths = folder.paths;
    // The subfolder is never made, so creating a file in it fails with the system's "No such file
    // or directory".
    const QString unreachable = folder.dir.filePath("no such folder/x.db");
    if (c.failing == DatabaseKind::Main) paths.main = unreachable;
    if (c.failing == DatabaseKind::Errors) paths.errors = unreachable;
    if (c.failing == DatabaseKind::Languages) paths.languages = unreachable;
    const platform::Error error = expectedError(
        [&] { DatabaseCreator(DatabaseCreator::Catalogue::Demo).createMissing(paths); }, "a database in a missing folder");
    // The description names the kind, the full path and the folder, then the system's reason.
    EXPECT_EQ(error.description(), QStringLiteral("cannot create the %1 %2 in the folder %3: No such file or directory")
                                       .arg(QLatin1String(c.named), unreachable, folder.dir.filePath("no such folder")));
    // Whichever kind fails, the folder ends empty, so no database of the set that could be made is
    // left either.
    EXPECT_EQ(folder.files(), QStringList());
  }
}

TEST(DatabaseCreator, CreatesOnlyTheMissingDatabasesAndKeepsTheRest) {
  Folder folder;
  const DatabaseCreator creator(DatabaseCreator::Catalogue::Demo);
  // Only main is created here; the deletion below stands for a lab's change that a recreation
  // would undo.
  creator.create(DatabaseKind::Main, folder.paths.main);
  {
    const auto main = platform::db::Connection::open(folder.paths.main);
    main->executeScript("DELETE FROM Tests WHERE Tests_ID = 5");
  }
  // Main is kept and the two absent databases are created, reported in main, errors, languages
  // order.
  const QStringList done = creator.createMissing(folder.paths);
  ASSERT_EQ(done.size(), 3);
  EXPECT_TRUE(done[0].startsWith("kept the existing main database"));
  EXPECT_TRUE(done[1].startsWith("created the errors database"));
  EXPECT_TRUE(done[2].startsWith("created the languages database"));
  EXPECT_EQ(rowCount(folder.paths.main, "Tests"), 4);  // the lab's change survives
  // A second run finds all three and keeps them.
  EXPECT_EQ(creator.createMissing(folder.paths).filter("kept").size(), 3);
  // A path left empty names no database to create.
  EXPECT_TRUE(creator.createMissing(DatabasePaths{}).isEmpty());
}

int indexCount(const QString& path, const QString& name) {
  const auto connection = platform::db::Connection::open(path);
  // Counts sqlite_master entries of type index with that name, so 1 means present and 0 absent.
  return SchemaTestDatabase::scalar(*connection,
                                    QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                                   "name = '%1'")
                                        .arg(name))
      .toInt();
}

TEST(DatabaseCreator, AnEarlierBuildsDatabaseGetsTheIndexesItIsMissingAndKeepsItsRows) {
  Folder folder;
  DatabaseCreator(DatabaseCreator::Catalogue::Demo).createMissing(folder.paths);
  // A freshly created set already has every index, so nothing is reported.
  EXPECT_TRUE(DatabaseCreator::addMissingIndexes(folder.paths).isEmpty()) << "a new database lacks an index";
  {
    const auto main = platform::db::Connection::open(folder.paths.main);
    main->executeScript("DROP INDEX Samples_SeqCupStatus; DROP INDEX Results_SampleKit");
    const auto errors = platform::db::Connection::open(folder.paths.errors);
    errors->executeScript("DROP INDEX ZEPErrors_Number");
  }
  // Expects the lines main first, and within main Samples_SeqCupStatus before Results_SampleKit.
  const QStringList done = DatabaseCreator::addMissingIndexes(folder.paths);
  ASSERT_EQ(done.size(), 3) << done.join('\n').toStdString();
  EXPECT_TRUE(done[0].startsWith("added the index Samples_SeqCupStatus to the main database"));
  EXPECT_TRUE(done[1].startsWith("added the index Results_SampleKit to the main database"));
  EXPECT_TRUE(done[2].startsWith("added the index ZEPErrors_Number to the errors database"));
  for (const auto& [path, name] : {std::pair{folder.paths.main, "Samples_SeqCupStatus"},
                                   {folder.paths.main, "Results_SampleKit"},
                                   {folder.paths.errors, "ZEPErrors_Number"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(indexCount(path, name), 1);
  }
  // Adding indexes leaves the demo rows in place.
  EXPECT_EQ(rowCount(folder.paths.main, "Tests"), 5);
  // Once restored, a second run has nothing to add.
  EXPECT_TRUE(DatabaseCreator::addMissingIndexes(folder.paths).isEmpty());
}

TEST(DatabaseCreator, AnIndexThatCannotBeAddedIsSaidAndTheFileStaysUsable) {
  Folder folder;
  {
    // A main database of another layout: its Samples table has none of the indexed columns.
    const auto main = platform::db::Connection::open(folder.paths.main, platform::db::Connection::OpenMode::CreateIfMissing);
    main->executeScript("CREATE TABLE Samples (Name TEXT); INSERT INTO Samples VALUES ('kept')");
  }
  // Empty errors and languages paths are skipped.
  const QStringList done = DatabaseCreator::addMissingIndexes({folder.paths.main, QString(), QString()});
  ASSERT_FALSE(done.isEmpty());
  // Every reported line is a failure line; none claims an index was added.
  EXPECT_EQ(done.filter("could not add the index").size(), done.size()) << done.join('\n').toStdString();
  // The line for Samples_SeqCupStatus carries the engine's reason, which names the missing column
  // Sam_SeqNum.
  EXPECT_TRUE(done.filter("Samples_SeqCupStatus").first().contains("Sam_SeqNum")) << "the engine's reason is not said";
  EXPECT_EQ(rowCount(folder.paths.main, "Samples"), 1);
  // Files that are not there are left for the creator.
  EXPECT_TRUE(DatabaseCreator::addMissingIndexes({QString(), folder.paths.errors, folder.paths.languages}).isEmpty());
  EXPECT_FALSE(QFile::exists(folder.paths.errors));
}

TEST(DatabaseCreator, ALanguagesDatabaseOfAnEarlierBuildGetsTheTextsItLacksAndKeepsItsOwn) {
  Folder folder;
  DatabaseCreator().createMissing(folder.paths);
  // A fresh languages database already holds every text of the script.
  EXPECT_TRUE(DatabaseCreator::addMissingTexts(folder.paths).isEmpty()) << "a new database lacks a text";
  {
    // An earlier build knew fewer numbers; the lab reworded one of those it knew.
    const auto languages = platform::db::Connection::open(folder.paths.languages);
    // Two numbers are removed and number 50 gets local words and severity, so exactly two texts
    // are due and 50 must keep its edit.
    languages->executeScript(
        "DELETE FROM Errors WHERE ID IN (101, 3092); UPDATE Errors SET English = 'our own words', Severity = 3 WHERE ID = 50");
  }
  const QStringList done = DatabaseCreator::addMissingTexts(folder.paths);
  ASSERT_EQ(done.size(), 1);
  EXPECT_TRUE(done[0].startsWith("added 2 message texts of this build to the languages database")) << done[0].toStdString();
  // After the top-up, the row count equals the script's rows again.
  EXPECT_EQ(rowCount(folder.paths.languages, "Errors"), messageTextRows());
  const auto languages = platform::db::Connection::open(folder.paths.languages);
  // ID 50 keeps the lab's words and severity; 101 and 3092 come back with the build's texts.
  for (const auto& [id, severity, english] : {std::tuple{50, 3, "our own words"},
                                              {101, 2, "QC graph: printing failed"},
                                              {3092, 3, "Database error"}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(languages->scalar("SELECT Severity FROM Errors WHERE ID = ?", {id}).toInt(), severity);
    EXPECT_EQ(languages->scalar("SELECT English FROM Errors WHERE ID = ?", {id}).toString(), QString(english));
  }
  EXPECT_TRUE(DatabaseCreator::addMissingTexts(folder.paths).isEmpty());
}

TEST(DatabaseCreator, TextsThatCannotBeAddedAreSaidAndAMissingFileIsLeftForTheCreator) {
  Folder folder;
  {
    const auto languages = platform::db::Connection::open(folder.paths.languages, platform::db::Connection::OpenMode::CreateIfMissing);
    // An Errors table without the build's columns, so inserting the build's texts must fail.
    languages->executeScript("CREATE TABLE Errors (ID INTEGER PRIMARY KEY, Words TEXT); INSERT INTO Errors VALUES (1, 'kept')");
  }
  const QStringList done = DatabaseCreator::addMissingTexts(folder.paths);
  ASSERT_EQ(done.size(), 1);
  EXPECT_TRUE(done[0].startsWith("could not add this build's message texts to the languages database")) << done[0].toStdString();
  // The failure leaves the existing row in place.
  EXPECT_EQ(rowCount(folder.paths.languages, "Errors"), 1);
  QFile::remove(folder.paths.languages);
  // With the file removed, nothing is reported and no file is created.
  EXPECT_TRUE(DatabaseCreator::addMissingTexts(folder.paths).isEmpty());
  EXPECT_FALSE(QFile::exists(folder.paths.languages));
}

TEST(DatabaseCreator, AFailedCreationLeavesNoFile) {
  Folder folder;
  const QString nowhere = folder.dir.filePath("no/such/folder/main.db");
  // A nested missing folder makes create throw and leaves no file at that path.
  EXPECT_THROW(DatabaseCreator().create(DatabaseKind::Main, nowhere), platform::Error);
  EXPECT_FALSE(QFile::exists(nowhere));
  // A path of blanks only is refused with InvalidProcedureCall instead of being opened.
  EXPECT_EQ(expectedError([] { DatabaseCreator().create(DatabaseKind::Languages, "  "); }, "an empty path was accepted")
                .number(),
            platform::RuntimeError::InvalidProcedureCall);
  EXPECT_TRUE(folder.files().isEmpty());
}

TEST(DatabaseCreator, CreatedDatabasesOpenThroughTheDatabaseLayer) {
  Folder folder;
  DatabaseCreator(DatabaseCreator::Catalogue::Demo).createMissing(folder.paths);
  // The fixed clock makes the RawData insert's TimeCreated predictable; EXPECT rather than ASSERT
  // lets the test reach reset even when a check fails, so later tests see the real clock.
  platform::Clock::setFixed(46000.5);
  const auto main = platform::db::Connection::open(folder.paths.main);
  main->Execute("INSERT INTO RawData (Data) VALUES ('status message')");
  EXPECT_EQ(main->scalar("SELECT TimeCreated FROM RawData").toDouble(), 46000.5);
  EXPECT_EQ(main->scalar("SELECT Tests_Name FROM Tests WHERE Tests_ID = 1").toString(), QStringLiteral("TSH"));
  platform::Clock::reset();
}

}  // namespace
