// The result rows of a sample, the reference ranges of a test and a control level, and stored ratio
// results.
#include "collaborators/review/adjsamprrcollab.h"
#include "collaborators/review/ctlrefrngrrcollab.h"
#include "collaborators/review/ctlsamprrcollab.h"
#include "collaborators/review/patsamprrcollab.h"
#include "collaborators/review/verfsamprrcollab.h"
#include "collaborators/review/patrefrngrrcollab.h"
#include "collaborators/review/ratioresultscollab.h"
#include "collaborators/review/resrrcollab.h"
#include "collaborators/review/samplereviewcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "platform/core/testing/errorcapture.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {
class ResultReview : public testsupport::CollaboratorsTest {
 protected:
  // Adds a result through the fixture's db, then sets its analysed time, which the fetches order
  // by. It also sets a CorrectedCPS of 1234 so that the bound value can be checked.
  int32_t result(int32_t sampleId, int32_t kitId, int status, double analysed) {
    const int32_t id = db.addResult(sampleId, kitId, status);
    db.execute("UPDATE Results SET Res_TimeAnalyzed = ?, Res_CorrectedCPS = 1234 WHERE Res_ID = ?", {analysed, id});
    return id;
  }
};
}  // namespace

// Before any fetch the collaborator sits on the empty "(Res_ID = -1)" selection. It is therefore
// both EOF and BOF, and the enum properties still hold their -1 defaults.
TEST_F(ResultReview, TheResultsOfASample) {
  const int32_t sample = addPatient(20, 1, "S1");
  const int32_t late = result(sample, 1, 20, 45950.9);    // TSH
  const int32_t early = result(sample, 2, 30, 45950.1);   // FT4
  const int32_t running = result(sample, 3, 4, 0);        // TPSA, not analysed yet
  // This finished result belongs to another sample, and no case may list it, which checks the
  // sample filter.
  result(addPatient(20, 2, "S2"), 1, 20, 45950.5);
  auto results = CollaboratorFactory().ResRRCollab();
  EXPECT_EQ(results->ResultType(), -1);
  EXPECT_EQ(results->ResultStatus(), -1);
  EXPECT_EQ(results->RatioFlag(), -1);
  EXPECT_EQ(results->TemperStatus(), -1);
  EXPECT_TRUE(results->IsEOF() && results->IsBOF());
  EXPECT_FALSE(results->MoveFirst());

  // The running result has analysed time 0, so it sorts first. Status 20 keeps the 30 result and
  // drops the 4 one, since the clause is a minimum. The quote case returns nothing because the
  // test code is bound as a value.
  const struct {
    const char* what;
    QString testCode;
    globals::enumStatus status;
    QStringList ids;
  } cases[] = {
      {"every result, earliest analysed first", "", globals::enumStatus(-1),
       {QString::number(running), QString::number(early), QString::number(late)}},
      {"finished, 30 and above included", "", globals::enumStatus(20), {QString::number(early), QString::number(late)}},
      {"one test", "FT4", globals::enumStatus(-1), {QString::number(early)}},
      {"a test the sample has none of", "CORT", globals::enumStatus(-1), {}},
      {"a quote in the test code is data", "FT4') OR ('a'='a", globals::enumStatus(-1), {}},
  };
  // One collaborator is refetched for every case, and each fetch replaces the selection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(results->FetchBySampleIDEtc(sample, c.testCode, c.status));
    EXPECT_EQ(listed(*results, "ResultID"), c.ids);
  }

  results->FetchBySampleIDEtc(sample);
  // Find works within the current selection, here the sample's three results.
  ASSERT_TRUE(results->Find(QStringLiteral("Res_ID = %1").arg(late)));
  EXPECT_EQ(results->TestCode(), "TSH");
  EXPECT_EQ(results->TestID(), 1);
  EXPECT_EQ(results->KitLotNum(), 2401);
  EXPECT_EQ(results->CorrectedCPS(), 1234);
  EXPECT_EQ(results->ResultType(), globals::SAMPLE_PATIENT);
  EXPECT_EQ(results->LevelsID(), 0);  // no control-level row
  EXPECT_FALSE(results->Find("Res_ID = -1"));
  results->MoveFirst();
  // MoveFirst lands on the running result, whose analysed time is 0.
  EXPECT_EQ(results->DateTimeAnalyzed(), 0.0);
  EXPECT_TRUE(results->MoveNext());
  EXPECT_TRUE(results->MoveNext());
  // There are three rows in all, so the third step fails and leaves the collaborator at EOF.
  EXPECT_FALSE(results->MoveNext());
  EXPECT_TRUE(results->IsEOF());

  results->PrepForDestroy();
  // With the base released, MoveFirst raises ObjectVariableNotSet. The error's source ends with
  // the class name given to ReviewCollab's trail.
  const platform::Error error = expectedError([&] { results->MoveFirst(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith("|ResRRCollab::MoveFirst"));
}

TEST_F(ResultReview, TheResultsOfTheSamplesMeetingAConditionComeBySampleInOneFetch) {
  // The sample called second is added first, so its lower id puts its result ahead when results
  // are ordered by sample id.
  const int32_t second = addPatient(20, 2, "S2");
  const int32_t first = addPatient(20, 1, "S1");
  const int32_t unfinished = addPatient(10, 3, "S3");
  const int32_t secondTsh = result(second, 1, 20, 45950.3);
  const int32_t firstFt4 = result(first, 2, 20, 45950.2);
  // This result is analysed earlier than firstFt4, so it comes first within its sample although it
  // is added later.
  const int32_t firstTsh = result(first, 1, 30, 45950.1);
  result(first, 3, 4, 0);  // not finished
  // Its sample does not meet the finished condition, so this result never appears.
  result(unfinished, 1, 20, 45950.4);
  auto results = CollaboratorFactory().ResRRCollab();
  // Selects finished samples only, with no time range because both dates are 0.
  const QString finished = SampleReviewCollab::sampleCondition(0, 0, QVariant(true));
  const auto ids = [](std::initializer_list<int32_t> values) {
    QStringList texts;
    for (const int32_t value : values) texts << QString::number(value);
    return texts;
  };
  const struct {
    const char* what;
    QString testCode;
    QStringList results;
    QStringList samples;
  } cases[] = {
      {"finished results, by sample, each sample's earliest analysed first", "",
       ids({secondTsh, firstTsh, firstFt4}), ids({second, first, first})},
      {"one test", "FT4", ids({firstFt4}), ids({first})},
      {"a quote in the test code is data", "FT4') OR ('a'='a", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(results->FetchBySampleConditionEtc(finished, c.testCode, globals::enumStatus(20)));
    EXPECT_EQ(listed(*results, "ResultID"), c.results);
    EXPECT_EQ(listed(*results, "SampleID"), c.samples);
  }
}

TEST_F(ResultReview, AControlResultCarriesItsLevel) {
  const int32_t sample = db.addSample(2, 20, 3, "C");
  const int32_t id = result(sample, 1, 20, 45950.2);
  // Links the result to level 2, and the fetch then carries that level in LevelsID.
  db.execute("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_LevelsID) VALUES (?, 2)", {id});
  auto results = CollaboratorFactory().ResRRCollab();
  results->FetchBySampleIDEtc(sample, "TSH", globals::enumStatus(20));
  ASSERT_TRUE(results->MoveFirst());
  EXPECT_EQ(results->LevelsID(), 2);
  EXPECT_EQ(results->ResultType(), globals::SAMPLE_CONTROL);

  auto limits = CollaboratorFactory().CtlRefRngRRCollab();
  EXPECT_FALSE(limits->MoveFirst());
  // The level read from the result row picks the control limits.
  limits->FetchByLevelsID(results->LevelsID());
  ASSERT_TRUE(limits->MoveFirst());
  EXPECT_EQ(limits->RefRngLowValue(), 6.5);
  EXPECT_EQ(limits->RefRngHighValue(), 9.5);
  EXPECT_FALSE(limits->MoveNext());
  // With no argument the fetch returns one row per Levels row, as the count check shows; 0 returns
  // none.
  limits->FetchByLevelsID();
  EXPECT_EQ(listed(*limits, "RefRngLowValue").size(), db.scalar("SELECT COUNT(*) FROM Levels").toInt());
  limits->FetchByLevelsID(0);
  EXPECT_FALSE(limits->MoveFirst());
  limits->PrepForDestroy();
  results->PrepForDestroy();
}

TEST_F(ResultReview, ReferenceRangesInRangeOrder) {
  // Range number 0 places the inserted row ahead of test 5's other ranges in the expected list.
  db.execute("INSERT INTO TestRanges (TR_TestsID, TR_RangeNum, TR_Low, TR_High, TR_Desc, TR_LowOperator, TR_HighOperator) "
             "VALUES (5, 0, 1, 2, 'Night', 3, 4)");
  auto ranges = CollaboratorFactory().PatRefRngRRCollab();
  EXPECT_TRUE(ranges->IsEOF() && ranges->IsBOF());
  ranges->FetchByTestID(5);
  EXPECT_EQ(listed(*ranges, "RefRngDescription"), (QStringList{"Night", "Morning (7 to 10 h)", "Afternoon (16 to 20 h)"}));
  ranges->MoveFirst();
  EXPECT_EQ(ranges->LowLimitOper(), 3);
  EXPECT_EQ(ranges->HighLimitOper(), 4);
  EXPECT_EQ(ranges->RefRngHighValue(), 2.0);
  // 0 and -1 differ here: 0 gives eight rows and -1 gives none.
  ranges->FetchByTestID(0);
  EXPECT_EQ(listed(*ranges, "RefRngDescription").size(), 8);
  ranges->FetchByTestID(-1);
  EXPECT_FALSE(ranges->MoveFirst());
  ranges->PrepForDestroy();
  // After PrepForDestroy a fetch raises an error whose source ends with this class's own
  // FetchByTestID step.
  EXPECT_TRUE(expectedError([&] { ranges->FetchByTestID(1); }).source().endsWith("|PatRefRngRRCollab::FetchByTestID"));
}

TEST_F(ResultReview, StoredRatioResults) {
  const int32_t sample = addPatient(20, 1, "R");
  const int32_t free = result(sample, 4, 20, 45950.1);
  const int32_t total = result(sample, 3, 20, 45950.1);
  db.execute("INSERT INTO RatioResults (RR_SampleID, RR_RatioDefConfigID, RR_Test1ResID, RR_Test2ResID, RR_Status) "
             "VALUES (?, 1, ?, ?, 20)",
             {sample, free, total});
  db.execute("INSERT INTO RatioResults (RR_SampleID, RR_RatioDefConfigID, RR_Test1ResID, RR_Test2ResID, RR_Status) "
             "VALUES (?, 7, 1, 2, 20)",
             {sample});  // its definition is missing
  auto ratios = CollaboratorFactory().RatioResultsCollab();
  // Before any fetch the selection is empty, so moves and Find fail and RatioActive keeps its
  // false default.
  EXPECT_FALSE(ratios->MoveFirst());
  EXPECT_FALSE(ratios->Find("RR_Status = 20"));
  EXPECT_FALSE(ratios->RatioActive());
  ratios->FetchRecords("");
  ASSERT_TRUE(ratios->MoveFirst());
  EXPECT_EQ(ratios->Test1ResId(), free);
  EXPECT_EQ(ratios->Test2ResId(), total);
  EXPECT_EQ(ratios->ResultStatus(), 20);
  EXPECT_EQ(ratios->RatioTestName(), "FPSA/TPSA");
  EXPECT_TRUE(ratios->RatioActive());
  // Only one row comes back, because the row whose definition has no match is not in the
  // selection.
  EXPECT_FALSE(ratios->MoveNext());
  ratios->FetchRecords(QStringLiteral("RR_SampleID = %1").arg(sample + 1));
  // There are no ratio rows for that sample id, so the selection is empty.
  EXPECT_TRUE(ratios->IsEOF() && ratios->IsBOF());

  // A condition the database refuses raises its error and leaves the previous selection in place.
  ratios->FetchRecords("");
  const platform::Error error = expectedError([&] { ratios->FetchRecords("RR_SampleID = "); });
  // The source lists the base's Fetch before the class's own FetchRecords step.
  EXPECT_TRUE(error.source().endsWith("|DynamicBaseCollab::Fetch|RatioResultsCollab::FetchRecords")) << error.source().toStdString();
  EXPECT_TRUE(ratios->MoveFirst());
  EXPECT_EQ(ratios->Test1ResId(), free);
  ratios->PrepForDestroy();
}

TEST_F(ResultReview, TheFactoryHandsOutEveryReviewCollaboratorEmpty) {
  addPatient(20, 1, "S");
  const CollaboratorFactory factory;
  const struct {
    const char* getter;
    std::function<std::shared_ptr<ReviewCollab>()> get;
  } cases[] = {
      {"PatSampRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.PatSampRRCollab()); }},
      {"VerfSampRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.VerfSampRRCollab()); }},
      {"AdjSampRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.AdjSampRRCollab()); }},
      {"CtlSampRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.CtlSampRRCollab()); }},
      {"ResRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.ResRRCollab()); }},
      {"PatRefRngRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.PatRefRngRRCollab()); }},
      {"CtlRefRngRRCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.CtlRefRngRRCollab()); }},
      {"RatioResultsCollab", [&] { return std::shared_ptr<ReviewCollab>(factory.RatioResultsCollab()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.getter);
    const auto first = c.get();
    const auto second = c.get();
    // Each call gives a new object, and each object starts empty.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsEOF() && first->IsBOF());
    EXPECT_FALSE(first->MoveFirst());
    first->PrepForDestroy();
    second->PrepForDestroy();
  }
  // Without the main path setting every getter raises an error whose source ends with that
  // getter's name.
  db.removeMainPathSetting();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.getter);
    const platform::Error error = expectedError([&] { c.get(); });
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|CollaboratorFactory::Get ") + c.getter)) << error.source().toStdString();
  }
}
