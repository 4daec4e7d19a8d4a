/*
 * Runs queries stored by name in the StoredQueries table against samples 1, 2 and 3, which have
 * status 0, 5 and 25. Lookup of the name ignores case, and parameters are listed by their first
 * appearance. Action queries return the number of rows they changed, and an unknown name raises
 * the engine's error.
 */
#include "platform/db/storedquery.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/db/dberror.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

namespace platform::db {
namespace {

using platform::testing::expectedError;

class StoredQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c->executeScript(R"sql(
      INSERT INTO Samples (Sam_ID, Sam_Status) VALUES (1, 0), (2, 5), (3, 25);
      INSERT INTO StoredQueries VALUES
        ('qrySamplesBetween', 'SELECT Sam_ID FROM Samples WHERE Sam_ID >= :Low AND Sam_ID <= :High OR Sam_ID = :Low ORDER BY Sam_ID'),
        ('qryCloseRunning', 'UPDATE Samples SET Sam_Status = 20 WHERE Sam_Status BETWEEN 1 AND 19'),
        ('qryFinished', 'SELECT Sam_ID FROM Samples WHERE Sam_Status >= 20');
      CREATE VIEW qryFinished AS SELECT Sam_ID FROM Samples WHERE Sam_Status >= 20;
    )sql");
  }
  testing::TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
};

TEST_F(StoredQueryTest, OpensWithParametersInOrderOfFirstAppearance) {
  // Low appears twice but is listed once. With Low 2 and High 3 the rows are 2 and 3, and a single
  // value for two parameters throws.
  EXPECT_EQ(StoredQuery::parameterNames(*c, "QRYSAMPLESBETWEEN"), QStringList({"Low", "High"}));
  auto rows = StoredQuery::open(c, "qrySamplesBetween", {2, 3});
  EXPECT_EQ(rows->RecordCount(), 2);
  EXPECT_EQ(rows->value(0).toInt(), 2);
  EXPECT_THROW(StoredQuery::open(c, "qrySamplesBetween", {2}), platform::Error);
}

TEST_F(StoredQueryTest, ActionQueriesAnswerTheRowsTheyChanged) {
  // Only sample 2 lies in 1 to 19, so the first run changes one row and the second none. The view
  // then counts samples 2 and 3.
  EXPECT_EQ(StoredQuery::execute(*c, "qryCloseRunning"), 1);
  EXPECT_EQ(StoredQuery::execute(*c, "qryCloseRunning"), 0);
  Recordset fromView(c);
  fromView.Open("SELECT Count(*) AS [Count of qryFinished] FROM qryFinished");
  EXPECT_EQ(fromView.value(0).toInt(), 2);
}

TEST_F(StoredQueryTest, AnUnknownNameRaisesTheEngineError) {
  const platform::Error error = expectedError([&] { StoredQuery::execute(*c, "qryNothing"); });
  EXPECT_EQ(error.number(), DbError::Engine);
  EXPECT_EQ(error.description(), "cannot find the input table or query 'qryNothing'");
}

}  // namespace
}  // namespace platform::db
