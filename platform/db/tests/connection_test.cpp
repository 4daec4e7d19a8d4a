#include "platform/db/connection.h"

#include "platform/core/clock.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/dberror.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace platform::db {
namespace {

using platform::testing::expectedError;

TEST(Connection, RefusesPathsWhereNoDatabaseOpens) {
  QTemporaryDir dir;
  const QString notADatabase = dir.filePath("text.db");
  QFile file(notADatabase);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  for (const QString& path : {QString(), QString("   "), dir.filePath("missing.db"), notADatabase, dir.path()}) {
    const platform::Error error = expectedError([&] { Connection::open(path); }, path.toStdString());
    EXPECT_EQ(error.number(), DbError::Engine) << path.toStdString();
    EXPECT_FALSE(error.description().isEmpty());
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.db")));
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

}  // namespace
}  // namespace platform::db
