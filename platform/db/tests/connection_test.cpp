#include "platform/db/connection.h"

#include "platform/core/clock.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/dberror.h"
#include "platform/db/readtransaction.h"
#include "platform/db/tests/fulldiskvfs.h"
#include "platform/db/tests/statementcounter.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sqlite3.h>

#include <functional>

#include <QDate>
#include <QDateTime>

#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTemporaryDir>

namespace platform::db {
namespace {

using platform::testing::caughtErrorNumber;
using platform::testing::expectedError;

// Left to the next open (a program asked to stop, told so or from the moment its stop is asked), the log
// is copied into the database file neither by a commit that fills it nor at the last close; by default
// both copy it in. The next open reads it whole.
std::atomic<bool> g_stopAsked{false};
bool stopAsked() { return g_stopAsked.load(); }

TEST(Connection, LogsLeftToTheNextOpenAreCopiedInNeitherByAFullLogNorAtTheLastClose) {
  enum class Left { No, Told, OnceAsked };
  for (const Left left : {Left::No, Left::Told, Left::OnceAsked}) {
    SCOPED_TRACE(static_cast<int>(left));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.db"));
    const auto restore = qScopeGuard([] {
      Connection::leaveLogsToNextOpen(false);
      Connection::leaveLogsToNextOpenOnceAsked(nullptr);
      g_stopAsked = false;
    });
    // Asked after the setting: until then the logs are copied in as by default.
    if (left == Left::OnceAsked) Connection::leaveLogsToNextOpenOnceAsked(&stopAsked);
    EXPECT_FALSE(Connection::logsLeftToNextOpen());
    {
      const auto db = Connection::open(path, Connection::OpenMode::CreateIfMissing);
      db->Execute(QStringLiteral("CREATE TABLE Blobs (B BLOB)"));
      db->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
      const qint64 before = QFileInfo(path).size();
      if (left == Left::Told) Connection::leaveLogsToNextOpen(true);
      if (left == Left::OnceAsked) g_stopAsked = true;
      EXPECT_EQ(Connection::logsLeftToNextOpen(), left != Left::No);
      // One commit of far more pages than the log is let grow to.
      db->Execute(QStringLiteral("INSERT INTO Blobs VALUES (zeroblob(8 * 1024 * 1024))"));
      EXPECT_EQ(QFileInfo(path).size() > before + 4 * 1024 * 1024, left == Left::No) << QFileInfo(path).size();
      db->Execute(QStringLiteral("INSERT INTO Blobs VALUES (x'01')"));
    }
    EXPECT_EQ(QFileInfo::exists(path + QStringLiteral("-wal")), left != Left::No);
    Connection::leaveLogsToNextOpen(false);
    Connection::leaveLogsToNextOpenOnceAsked(nullptr);
    EXPECT_EQ(Connection::open(path)->scalar(QStringLiteral("SELECT COUNT(*) FROM Blobs")).toInt(), 2);
  }
}

TEST(Connection, RefusesPathsWhereNoDatabaseOpens) {
  QTemporaryDir dir;
  const QString notADatabase = dir.filePath("text.db");
  QFile file(notADatabase);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  for (const QString& path : {QString(), QString("   "), dir.filePath("missing.db"), notADatabase, dir.path(),
                              dir.filePath("no/such/folder/main.db")}) {
    const platform::Error error = expectedError([&] { Connection::open(path); }, path.toStdString());
    EXPECT_EQ(error.number(), DbError::Engine) << path.toStdString();
    EXPECT_FALSE(error.description().isEmpty());
    // The file at fault is named, so that a person knows which of the databases it is.
    if (!path.trimmed().isEmpty()) {
      EXPECT_TRUE(error.description().endsWith(": " + path)) << error.description().toStdString();
    }
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
}

TEST(Connection, AWriteTheFileCannotTakeNamesTheFile) {
  testing::TestDatabase db;
  testing::FullDiskVfs disk;
  auto c = db.connect();
  disk.setFull(true);
  const platform::Error error = expectedError([&] { c->Execute("INSERT INTO Notes VALUES ('lost')"); });
  disk.setFull(false);
  EXPECT_TRUE(error.description().startsWith("database or disk is full")) << error.description().toStdString();
  EXPECT_TRUE(error.description().endsWith(": " + db.path())) << error.description().toStdString();
  // A fault of the statement itself is no fault of the file.
  EXPECT_EQ(expectedError([&] { c->Execute("SELECT missing FROM Notes"); }).description(),
            QStringLiteral("no such column: missing"));
}

TEST(Connection, AStatementPreparedOnTheHandleMayOutliveTheConnection) {
  // The engine closes its connection only with the last statement; nothing of it may call back into
  // the object gone meanwhile (a commit, a rollback, a statement starting).
  testing::TestDatabase db;
  sqlite3_stmt* write = nullptr;
  sqlite3_stmt* undo = nullptr;
  {
    auto c = db.connect();
    ASSERT_EQ(sqlite3_prepare_v2(c->handle(), "UPDATE Samples SET Sam_Status = 1", -1, &write, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(c->handle(), "ROLLBACK", -1, &undo, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
  EXPECT_EQ(sqlite3_step(undo), SQLITE_ERROR);  // no transaction to roll back
  sqlite3_finalize(write);
  sqlite3_finalize(undo);
}

TEST(Connection, AStatementGoesBackToItsTextWhateverLeftTheCacheWhileItWasLent) {
  // Its text's entry gone meanwhile (the schema cache cleared, or room made for other texts), a
  // statement given back is kept under its text anew and lent again from there.
  const QString text = "SELECT count(*) FROM Samples WHERE Sam_Status = ?1";
  const std::function<void(Connection&)> meanwhile[] = {
      [](Connection&) {},
      [](Connection& c) { c.clearSchemaCache(); },
      [](Connection& c) {
        for (int other = 0; other < 300; ++other) c.prepareCached(QString("SELECT %1").arg(other));
      },
  };
  for (size_t k = 0; k < std::size(meanwhile); ++k) {
    SCOPED_TRACE(k);
    testing::TestDatabase db;
    auto c = db.connect();
    { Connection::Lease first = c->prepareCached(text); }  // the text has its entry from here on
    const Statement* lent = nullptr;
    {
      Connection::Lease lease = c->prepareCached(text);
      lent = &*lease;
      meanwhile[k](*c);
    }
    Connection::Lease again = c->prepareCached(text);
    EXPECT_EQ(&*again, lent);
    again->bind(1, 5);
    ASSERT_TRUE(again->step());
    EXPECT_EQ(again->value(0).toInt(), 0);
  }
}

TEST(Connection, AnEmptyFileIsNoDatabaseAndStaysAsItWas) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.db");
  QFile file(empty);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const platform::Error error = expectedError([&] { Connection::open(empty); });
  EXPECT_EQ(error.number(), DbError::Engine);
  EXPECT_TRUE(error.description().contains("not a database")) << error.description().toStdString();
  EXPECT_EQ(QFileInfo(empty).size(), 0);
  EXPECT_NO_THROW(Connection::open(empty, Connection::OpenMode::CreateIfMissing));  // creating one is asked for
}

TEST(Connection, CreationTimesComeFromTheInjectableClockAndTheJournalStaysWal) {
  testing::TestDatabase db;
  platform::Clock::setFixed(45123.25);
  auto other = db.connect();
  other->Execute("INSERT INTO Samples (Sam_AccessionNum) VALUES ('A')");
  EXPECT_EQ(db.main()->scalar("SELECT Sam_TimeCreated FROM Samples").toDouble(), 45123.25);
  EXPECT_EQ(db.main()->scalar("SELECT journal_mode FROM pragma_journal_mode").toString(), "wal");
  EXPECT_THROW(db.main()->Execute("PRAGMA journal_mode=DELETE"), platform::Error);
  EXPECT_THROW(db.main()->executeScript("PRAGMA locking_mode=EXCLUSIVE;"), platform::Error);
  EXPECT_EQ(db.main()->scalar("PRAGMA journal_mode").toString(), "wal");
  platform::Clock::reset();
}

TEST(Connection, TransactionsNestAndAnswerTheirLevel) {
  testing::TestDatabase db;
  auto c = db.main();
  EXPECT_EQ(c->BeginTrans(), 1);
  c->Execute("INSERT INTO Notes VALUES ('outer')");
  EXPECT_EQ(c->BeginTrans(), 2);
  c->Execute("INSERT INTO Notes VALUES ('inner, kept')");
  c->CommitTrans();
  EXPECT_EQ(c->BeginTrans(), 2);
  EXPECT_EQ(c->Execute("INSERT INTO Notes VALUES ('inner, undone'), ('and this')"), 2);
  c->RollbackTrans();
  c->CommitTrans();
  EXPECT_EQ(db.connect()->scalar("SELECT group_concat(Note_Text, '/') FROM Notes").toString(), "outer/inner, kept");
  EXPECT_EQ(c->transactionLevel(), 0);
  EXPECT_THROW(c->RollbackTrans(), platform::Error);
}

// The schema version as the engine answers it now, asked past the connection.
int64_t engineSchemaVersion(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &statement, nullptr);
  const int64_t version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return version;
}

// A statement that writes rows changes no schema, in whatever letters it is written: the schema version
// kept is not asked of the engine again after it.
TEST(Connection, RowWritesInAnyLettersLeaveTheKeptSchemaVersion) {
  testing::TestDatabase db;
  auto c = db.main();
  c->BeginTrans();
  const int64_t version = c->schemaVersion();
  for (const char* write : {"INSERT INTO Notes VALUES ('a')", "insert into Notes values ('b')",
                            "Update Notes SET Note_Text = 'c'", "delete from Notes WHERE Note_Text = 'x'"})
    ASSERT_EQ(sqlite3_exec(c->handle(), write, nullptr, nullptr, nullptr), SQLITE_OK) << write;  // as written
  const testing::StatementCounter counter(*c);  // (it takes the connection's own watch of statements away)
  EXPECT_EQ(c->schemaVersion(), version);
  EXPECT_EQ(counter.started, 0) << counter.texts.join('\n').toStdString();
  c->RollbackTrans();
}

TEST(Connection, TheSchemaVersionFollowsEveryChangeOfTheSchemaInsideATransactionAndOut) {
  testing::TestDatabase db;
  auto c = db.main();
  auto other = db.connect();
  struct Step {
    const char* what;
    std::function<void()> run;
    bool moves;
  };
  const Step steps[] = {
      {"another connection adds a table", [&] { other->Execute("CREATE TABLE Elsewhere (E_ID INTEGER)"); }, true},
      {"our transaction begins", [&] { c->BeginTrans(); }, false},
      {"a row is written in it", [&] { c->Execute("INSERT INTO Notes VALUES ('row')"); }, false},
      {"a table is added in it", [&] { c->Execute("CREATE TABLE Inside (I_ID INTEGER)"); }, true},
      {"a column is added, the text opening with blanks",
       [&] { c->Execute("  ALTER TABLE Inside ADD COLUMN I_Text TEXT"); }, true},
      {"a savepoint begins", [&] { c->BeginTrans(); }, false},
      {"a table is added in the savepoint", [&] { c->Execute("CREATE TABLE Undone (U_ID INTEGER)"); }, true},
      {"the savepoint is rolled back", [&] { c->RollbackTrans(); }, true},
      {"our transaction commits", [&] { c->CommitTrans(); }, false},
      {"another connection drops a table", [&] { other->Execute("DROP TABLE Elsewhere"); }, true},
      {"a second transaction of ours begins", [&] { c->BeginTrans(); }, false},
      {"an index is made by a script in it", [&] { c->executeScript("CREATE INDEX InsideText ON Inside (I_Text)"); },
       true},
      {"it commits", [&] { c->CommitTrans(); }, false},
  };
  int64_t before = c->schemaVersion();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Asked twice before the step: an answer kept from the first ask must still hold after the step.
    EXPECT_EQ(c->schemaVersion(), before);
    step.run();
    const int64_t after = c->schemaVersion();
    EXPECT_EQ(after, engineSchemaVersion(c->handle()));
    EXPECT_EQ(after != before, step.moves);
    before = after;
  }
}

TEST(Connection, AReadTransactionReadsOneSnapshotAndRefusesWritesUntilItEnds) {
  testing::TestDatabase db;
  auto c = db.main();
  auto other = db.connect();
  const auto notes = [&] { return c->scalar("SELECT count(*) FROM Notes").toInt(); };
  {
    ReadTransaction read(c);
    EXPECT_EQ(notes(), 0);
    other->Execute("INSERT INTO Notes VALUES ('written elsewhere')");
    EXPECT_EQ(notes(), 0);  // still the snapshot of the first read
    {
      ReadTransaction inner(c);
      EXPECT_EQ(notes(), 0);
    }
    EXPECT_TRUE(c->readTransactionOpen());
    EXPECT_EQ(notes(), 0);  // the inner one ended nothing
    EXPECT_EQ(caughtErrorNumber([&] { c->Execute("INSERT INTO Notes VALUES ('here')"); }), DbError::NotAllowedInContext);
    EXPECT_EQ(caughtErrorNumber([&] { c->BeginTrans(); }), DbError::NotAllowedInContext);
    EXPECT_EQ(c->transactionLevel(), 0);
  }
  EXPECT_FALSE(c->readTransactionOpen());
  EXPECT_EQ(notes(), 1);
  EXPECT_EQ(c->Execute("INSERT INTO Notes VALUES ('here')"), 1);
  // Inside a transaction of BeginTrans's it adds nothing: writes go on, and its end commits nothing.
  c->BeginTrans();
  {
    ReadTransaction read(c);
    EXPECT_FALSE(c->readTransactionOpen());
    EXPECT_EQ(c->Execute("INSERT INTO Notes VALUES ('in the unit')"), 1);
  }
  c->RollbackTrans();
  EXPECT_EQ(notes(), 2);
  EXPECT_EQ(caughtErrorNumber([&] { c->endRead(); }), DbError::NoTransaction);
}

TEST(Connection, AFailedUnitLeavesNothingBehind) {
  testing::TestDatabase db;
  auto c = db.main();
  EXPECT_THROW(c->runAtomically([&] {
    c->Execute("INSERT INTO Notes VALUES ('first')");
    c->Execute("INSERT INTO Samples (Sam_Type) VALUES (NULL)");  // NOT NULL
  }),
               platform::Error);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Notes").toInt(), 0);
  const platform::Error error = expectedError([&] { c->Execute("INSERT INTO Samples (Sam_Type) VALUES (NULL)"); });
  EXPECT_EQ(error.number(), DbError::IntegrityViolation);
  EXPECT_TRUE(error.description().contains("NOT NULL"));
}

TEST(Connection, AUnitTheEngineRolledBackRefusesWritesUntilTheCallerRollsBack) {
  testing::TestDatabase db;
  testing::FullDiskVfs disk;
  auto c = db.connect();  // through the disk that fills up
  auto other = db.connect();
  EXPECT_EQ(c->BeginTrans(), 1);
  c->Execute("INSERT INTO Notes VALUES ('first')");
  EXPECT_EQ(c->BeginTrans(), 2);
  c->Execute("INSERT INTO Notes VALUES ('second')");
  c->CommitTrans();
  disk.setFull(true);
  EXPECT_EQ(caughtErrorNumber([&] { c->CommitTrans(); }), DbError::Engine);  // the disk is full
  disk.setFull(false);

  // The engine has undone the unit; the caller still counts one level, and nothing may be written
  // outside the unit it believes open.
  EXPECT_EQ(c->transactionLevel(), 1);
  for (const char* write : {"INSERT INTO Notes VALUES ('third')", "DELETE FROM Notes"}) {
    SCOPED_TRACE(write);
    EXPECT_EQ(caughtErrorNumber([&] { c->Execute(write); }), DbError::TransactionAborted);
  }
  EXPECT_EQ(caughtErrorNumber([&] { c->scalar("INSERT INTO Notes VALUES ('x') RETURNING rowid"); }),
            DbError::TransactionAborted);
  EXPECT_EQ(caughtErrorNumber([&] { c->BeginTrans(); }), DbError::TransactionAborted);
  EXPECT_EQ(caughtErrorNumber([&] { c->CommitTrans(); }), DbError::TransactionAborted);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Notes").toInt(), 0);  // reading is fine
  EXPECT_EQ(other->scalar("SELECT count(*) FROM Notes").toInt(), 0);

  c->RollbackTrans();
  EXPECT_EQ(c->transactionLevel(), 0);
  // The next outermost begin takes the write lock at once again.
  EXPECT_EQ(c->BeginTrans(), 1);
  EXPECT_EQ(sqlite3_txn_state(c->handle(), "main"), SQLITE_TXN_WRITE);
  c->Execute("INSERT INTO Notes VALUES ('after')");
  c->CommitTrans();
  EXPECT_EQ(other->scalar("SELECT group_concat(Note_Text) FROM Notes").toString(), "after");
}

TEST(Connection, AFullDiskInsideAUnitOfItsOwnLeavesNothingAndNoTransaction) {
  testing::TestDatabase db;
  testing::FullDiskVfs disk;
  auto c = db.connect();
  disk.setFull(true);
  EXPECT_NE(caughtErrorNumber([&] {
              c->runAtomically([&] { c->Execute("INSERT INTO Notes VALUES ('lost')"); });
            }),
            0);
  disk.setFull(false);
  EXPECT_EQ(c->transactionLevel(), 0);
  c->Execute("INSERT INTO Notes VALUES ('kept')");
  EXPECT_EQ(db.connect()->scalar("SELECT group_concat(Note_Text) FROM Notes").toString(), "kept");
}

TEST(Connection, SqlTextWithANulCharacterIsRefusedAndTextValuesKeepTheirs) {
  testing::TestDatabase db;
  auto c = db.main();
  c->Execute("INSERT INTO Notes VALUES ('keep'), ('drop')");
  const QString cut = QString("DELETE FROM Notes") + QChar(0) + " WHERE Note_Text = 'drop'";
  EXPECT_EQ(caughtErrorNumber([&] { c->Execute(cut); }), DbError::Engine);
  EXPECT_EQ(caughtErrorNumber([&] { c->scalar(cut); }), DbError::Engine);
  EXPECT_EQ(caughtErrorNumber([&] { c->executeScript(cut); }), DbError::Engine);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Notes").toInt(), 2);

  const QString withNul = QString("before") + QChar(0) + "after";
  c->Execute("INSERT INTO Notes VALUES (?)", {withNul});
  EXPECT_EQ(c->scalar("SELECT length(CAST(Note_Text AS BLOB)) FROM Notes WHERE rowid = 3").toInt(), 12);
  EXPECT_EQ(c->scalar("SELECT Note_Text FROM Notes WHERE rowid = 3").toString(), withNul);
}

TEST(Connection, AnInvalidDateIsStoredAsNull) {
  testing::TestDatabase db;
  auto c = db.main();
  const QVariant invalid[] = {QDate(), QDateTime(), QDateTime(QDate(), QTime(10, 0))};
  for (const QVariant& value : invalid) c->Execute("INSERT INTO Notes VALUES (?)", {value});
  EXPECT_EQ(c->scalar("SELECT group_concat(typeof(Note_Text)) FROM Notes").toString(), "null,null,null");
  c->Execute("INSERT INTO Notes VALUES (?)", {QDate(1899, 12, 31)});
  EXPECT_EQ(c->scalar("SELECT Note_Text FROM Notes WHERE rowid = 4").toDouble(), 1.0);
}

}  // namespace
}  // namespace platform::db
