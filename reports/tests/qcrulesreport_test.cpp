/*
 * Tests the QC rules report through ReportManager with report type Verdictors. The run helper
 * builds one QC run for test 1, then adds, for each control level, a sample, a result, a z-score
 * row and a QCEvaluation row whose rule columns get the given statuses. Printing the run gives the
 * result rows and two message lists, failed and not evaluated. QCMessageLists is also built
 * straight from qryQCRunMessages rows. A level whose control has no name makes the print fail
 * without a printout.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/core/testing/errorcapture.h"
#include "reports/docuforgeerrors.h"
#include "reports/qcmessagelists.h"
#include "reports/reportmanager.h"
#include "reports/reportquery.h"
#include "reports/tests/contentsfixture.h"

namespace docuforge {
namespace {

using platform::testing::expectedError;
using testing::lineStarting;
using testing::modelLines;

// The QC rules report of one TSH run of the demo thyroid control, levels 1 and 2.
class QCRulesReportTest : public testing::ContentsTest {
 protected:
  // One control level of the run, with the status to store in each QCEvaluation rule column.
  struct Level {
    int level;
    QVariantHash rules;  // QCEval_ column -> status
  };

  int run(const std::vector<Level>& levels) {
    data.main().Execute(QStringLiteral("INSERT INTO QCRunHistory (QCRun_TestsID, QCRun_Status) VALUES (1, 2)"));
    // last_insert_rowid reads the id of the run just inserted on the same connection.
    const int runID = data.main().scalar(QStringLiteral("SELECT last_insert_rowid()")).toInt();
    // The cups start at 60, so the expected rows show 60 for level 1 and 61 for level 2.
    int cup = 60;
    for (const Level& level : levels) {
      const int sample = data.sample(2, cup, QStringLiteral("C-%1").arg(cup));
      ++cup;
      data.main().Execute(QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) VALUES (?, 1, ?)"),
                          {sample, level.level});
      // Level 1 gets 0.71 and level 2 gets 8.1, which print as 0.71 and 8.10.
      const int result = data.result(sample, 1, level.level == 1 ? 0.71 : 8.1, 350000);
      data.main().Execute(QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_RunID, CLR_ZScore, CLR_LevelsID) "
                                         "VALUES (?, ?, 3.2, ?)"),
                          {result, runID, level.level});
      QStringList columns{QStringLiteral("QCEval_RunID"), QStringLiteral("QCEval_ResultsID")};
      QVariantList values{runID, result};
      // The hash has no set order, but the columns and values are appended together, so they stay
      // aligned.
      for (auto it = level.rules.cbegin(); it != level.rules.cend(); ++it) {
        columns << it.key();
        values << it.value();
      }
      // One "?" placeholder is made for each column, so the statement binds exactly the collected
      // values.
      data.main().Execute(QStringLiteral("INSERT INTO QCEvaluation (%1) VALUES (%2)")
                              .arg(columns.join(QLatin1Char(',')), QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                          values);
    }
    return runID;
  }
};

TEST_F(QCRulesReportTest, AFailedRunPrintsItsRowsAndBothMessageLists) {
  // The expected texts map the statuses: 3 gives failed high, 4 gives failed low, and 5 gives not
  // evaluated. Across columns print without a level prefix, while within columns are prefixed with
  // the control and level.
  const int runID = run({{1, {{"QCEval_1_3S", 3}, {"QCEval_2_2S_Across", 5}, {"QCEval_R_4S_Across", 4}}},
                         {2, {{"QCEval_2_2S_Within", 4}, {"QCEval_7T_Within", 5}, {"QCEval_10X_Within", 2}}}});
  ReportManager manager;
  manager.PrintReport(globals::Verdictors, runID, nullptr, 0, 0);
  const QStringList lines = modelLines(manager);
  const QString all = lines.join(QLatin1Char('\n'));
  for (const char* expected : {"QC RULES REPORT", "Thyroid Control TC2411 1 60 0.71", "Thyroid Control TC2411 2 61 8.10", "QC rules failed",
                               "Failed low: R-4s - across levels", "Thyroid Control level 1 - Failed high: 1-3s within the level",
                               "Thyroid Control level 2 - Failed low: 2-2s within the level", "QC rules not evaluated",
                               "2-2s not evaluated (not enough data) across levels",
                               "Thyroid Control level 2 7T not evaluated (not enough data) within the level"})
    EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " not in\n" << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("10x")));  // plain failed status: no message
  const QString text = lastPdfText();
  EXPECT_TRUE(text.contains(QStringLiteral("Failed high: 1-3s within the level"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("QC rules not evaluated"))) << text.toStdString();
}

// The not-evaluated messages print also when no rule failed.
TEST_F(QCRulesReportTest, NotEvaluatedRulesPrintWhenNothingFailed) {
  // Single rule status 0 on both levels fails nothing, but the across column with status 5 still
  // gives a not-evaluated line.
  const int runID = run({{1, {{"QCEval_SingleRule", 0}, {"QCEval_4_1S_Across", 5}}}, {2, {{"QCEval_SingleRule", 0}}}});
  ReportManager manager;
  manager.PrintReport(globals::Verdictors, runID, nullptr, 0, 0);
  const QString all = modelLines(manager).join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("QC rules not evaluated"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("4-1s not evaluated (not enough data) across levels"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("QC rules failed")));
}

TEST_F(QCRulesReportTest, MessageListsFollowTheRuleStatuses) {
  const struct {
    const char* name;
    std::vector<Level> levels;
    QStringList failed, notEvaluated;
  } cases[] = {
      {"a run without rows", {}, {}, {}},
      {"a passed single rule hides the level's failures",
       {{1, {{"QCEval_SingleRule", 1}, {"QCEval_1_3S", 3}}}},
       {},
       {}},
      {"a failed single rule gives one message without the level words",
       {{1, {{"QCEval_SingleRule", 3}, {"QCEval_1_3S", 3}, {"QCEval_4_1S_Within", 5}}}},
       {"Thyroid Control level 1 - Failed high: Single rule"},
       {}},
      {"across columns of the first row only",
       {{1, {{"QCEval_8X_Across", 5}}}, {2, {{"QCEval_9X_Across", 3}}}},
       {},
       {"8x not evaluated (not enough data) across levels"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int runID = run(c.levels);
    // The message query is run directly, and the lists are built from its rows without printing.
    const auto rows = ReportQuery::run(mainConnection(), QStringLiteral("qryQCRunMessages"), {{QStringLiteral("RunID"), runID}});
    const platform::TextServer texts;
    QCMessageLists lists(texts);
    lists.build(*rows);
    // The cases show that a passed single rule hides its level's failures. A failed single rule
    // gives one message and drops the level's not-evaluated line. Across columns are read from the
    // first row only, so level 2's 9X gives nothing.
    EXPECT_EQ(lists.failedMessages(), c.failed);
    EXPECT_EQ(lists.notEvaluatedMessages(), c.notEvaluated);
  }
}

TEST_F(QCRulesReportTest, ALevelWithoutAControlNameFailsThePrint) {
  const int runID = run({{1, {{"QCEval_1_3S", 3}}}});
  // A null control name on level 1 must fail the print.
  data.main().Execute(QStringLiteral("UPDATE Controls SET Ctl_Name = NULL WHERE Ctl_ID = 1"));
  ReportManager manager;
  const platform::Error error = expectedError([&] { manager.PrintReport(globals::Verdictors, runID, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  // The error source holds the call chain, and both the within-level check and the message step
  // must appear in it.
  EXPECT_TRUE(error.source().contains(QStringLiteral("|ReportManager::WithinQCCheck(ADOError)-"))) << error.source().toStdString();
  EXPECT_TRUE(error.source().contains(QStringLiteral("|ReportManager::QCMessages"))) << error.source().toStdString();
  EXPECT_TRUE(data.printouts().isEmpty());
}

}  // namespace
}  // namespace docuforge
