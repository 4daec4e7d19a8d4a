// The QC log data: the wrapper passes the data object's answers on with its spaced trail, the records
// follow the current row without writing to it, bind again after being released, and the tests list
// holds a test with several runs once.
#include "logs/qclogdata.h"
#include "logs/qclogdawrapper.h"
#include "logs/qclogtests.h"

#include "database/datamembers.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"

#include <gtest/gtest.h>

using namespace tallybook;
using strongbox::testsupport::StrongboxTestDatabase;

namespace {

// Each test starts with three runs added to the lowest Tests_ID, with statuses 1, 2 and 1 and the
// same completion time, so the tests can tell the runs apart by their status and their row order.
class QCLog : public ::testing::Test {
 protected:
  void SetUp() override {
    testId = db.scalar(QStringLiteral("SELECT MIN(Tests_ID) FROM Tests")).toInt();
    testName = db.scalar(QStringLiteral("SELECT Tests_Name FROM Tests WHERE Tests_ID = ?"), {testId}).toString();
    for (int status : {1, 2, 1})
      db.execute(QStringLiteral("INSERT INTO QCRunHistory (QCRun_TestsID, QCRun_Status, QCRun_TimeCompleted) VALUES (?, ?, ?)"),
                 {testId, status, platform::OleDate::fromParts(2031, 1, 2, 3, 4, 5)});
  }
  // This filter selects the fixture test's runs ordered by QCRun_ID, so the rows come in insertion
  // order: status 1, then 2, then 1.
  QString runsOfTest() const { return QStringLiteral("(QCRunHistory.QCRun_TestsID = %1) ORDER BY QCRun_ID").arg(testId); }

  StrongboxTestDatabase db;
  int testId = 0;
  QString testName;
};

// setRunStatus(9) changes only the bound record: after MoveNext the record shows the second run's
// status 2, and the first run's row in the database still holds 1.
TEST_F(QCLog, RecordsFollowTheRunsWithoutWritingToThem) {
  QCLogDAWrapper wrapper;
  wrapper.CreateDataMember(strongbox::QC_RUN_DATA, runsOfTest());
  QCLogData run;
  run.Init(wrapper.Strongbox());
  ASSERT_TRUE(wrapper.MoveFirst(strongbox::QC_RUN_DATA));
  EXPECT_EQ(run.TestName(), testName);
  EXPECT_EQ(run.RunStatus(), 1);
  EXPECT_DOUBLE_EQ(run.RunDate(), platform::OleDate::fromParts(2031, 1, 2, 3, 4, 5));
  const int firstRun = run.RunID();
  run.setRunStatus(9);
  wrapper.MoveNext(strongbox::QC_RUN_DATA);
  EXPECT_EQ(run.RunStatus(), 2);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT QCRun_Status FROM QCRunHistory WHERE QCRun_ID = ?"), {firstRun}).toInt(), 1);
  run.DestroyBindingCollection();
}

// Calling Init twice must still leave a single binding that follows the wrapper. After
// DestroyBindingCollection, a MoveNext to the third run leaves the record at 2. Init again reads
// the current row at once.
TEST_F(QCLog, BindsAgainAfterBeingReleasedAndOnceWhenInitTwice) {
  QCLogDAWrapper wrapper;
  wrapper.CreateDataMember(strongbox::QC_RUN_DATA, runsOfTest());
  QCLogData run;
  run.Init(wrapper.Strongbox());
  run.Init(wrapper.Strongbox());
  wrapper.MoveFirst(strongbox::QC_RUN_DATA);
  wrapper.MoveNext(strongbox::QC_RUN_DATA);
  EXPECT_EQ(run.RunStatus(), 2);
  run.DestroyBindingCollection();
  EXPECT_FALSE(run.isBound());
  wrapper.MoveNext(strongbox::QC_RUN_DATA);
  EXPECT_EQ(run.RunStatus(), 2);  // released: no longer follows
  run.Init(wrapper.Strongbox());
  EXPECT_TRUE(run.isBound());
  EXPECT_EQ(run.RunStatus(), 1);  // the third run, current when bound
  run.DestroyBindingCollection();
}

// The member is created with an empty filter. The loop counts the rows carrying the fixture's test
// ID, and the three runs must still give exactly one such row.
TEST_F(QCLog, ListsATestWithSeveralRunsOnce) {
  QCLogDAWrapper wrapper;
  wrapper.CreateDataMember(strongbox::TESTS_WITH_QC_RUNS, QString());
  QCLogTests test;
  test.Init(wrapper.Strongbox());
  int seen = 0;
  for (wrapper.MoveFirst(strongbox::TESTS_WITH_QC_RUNS); !wrapper.IsEOF(strongbox::TESTS_WITH_QC_RUNS);
       wrapper.MoveNext(strongbox::TESTS_WITH_QC_RUNS))
    if (test.ID() == testId) {
      ++seen;
      EXPECT_EQ(test.Name(), testName);
    }
  EXPECT_EQ(seen, 1);
  test.DestroyBindingCollection();
}

// A fetch that matches nothing returns false and leaves the member at EOF. A later fetch on the
// same member with a matching filter returns true.
TEST_F(QCLog, AnEmptyFetchAnswersFalseAndStandsAtTheEnd) {
  QCLogDAWrapper wrapper;
  wrapper.CreateDataMember(strongbox::QC_RUN_DATA, QString());
  EXPECT_FALSE(wrapper.Fetch(QStringLiteral("(QCRunHistory.QCRun_TestsID = -1)"), strongbox::QC_RUN_DATA));
  EXPECT_TRUE(wrapper.IsEOF(strongbox::QC_RUN_DATA));
  EXPECT_TRUE(wrapper.Fetch(runsOfTest(), strongbox::QC_RUN_DATA));
}

// The expected sources differ: the wrapper's Fetch step is joined with " | " (spaced), while
// QCLogTests::Init is joined with "|" (unspaced). Fetch is called on a member that was never
// created, with an unknown column.
TEST_F(QCLog, AddsItsStepToTheSourceOfAnError) {
  QCLogDAWrapper wrapper;
  try {
    wrapper.Fetch(QStringLiteral("(NoSuchColumn = 1)"), strongbox::QC_RUN_DATA);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_TRUE(error.source().endsWith(QStringLiteral(" | QCLogDAWrapper::Fetch"))) << error.source().toStdString();
  }
  QCLogTests test;
  try {
    test.Init(wrapper.Strongbox());  // the member was not created on the data object
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|QCLogTests::Init"))) << error.source().toStdString();
  }
}

}  // namespace
