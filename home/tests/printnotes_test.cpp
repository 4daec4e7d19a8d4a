// The rule of a report's print notes, as a table: where a print a stop left begun is looked for, when
// what its place says finds it printed, and what a print step notes once it ran.
#include "home/printnotes.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/db/statement.h"

#include <gtest/gtest.h>

namespace frontdesk {
namespace {

using Job = reporting::PrintQueue::Job;
using State = Job::State;
using Kind = reporting::PrintDestination::Kind;

PrintNotes::Begun begunIn(Kind kind, std::optional<int> job = std::nullopt) {
  return {reporting::PrintDestination{kind, QStringLiteral("VLPDF"), QString()}, QStringLiteral("PatientShort"), job};
}

TEST(PrintNotesTest, ABegunPrintIsFoundPrintedOnlyWhereItsPlaceSaysItIsWhole) {
  const struct Case {
    const char* name;
    PrintNotes::Begun begun;
    PrintNotes::Sighting seen;
    PrintNotes::Look look;
    bool found;
  } cases[] = {
      {"a file there whole", begunIn(Kind::Folder), {true, std::nullopt}, PrintNotes::Look::File, true},
      {"a file missing or cut", begunIn(Kind::Folder), {false, std::nullopt}, PrintNotes::Look::File, false},
      {"a file that cannot be read", begunIn(Kind::Folder), {}, PrintNotes::Look::File, false},
      // A stop before the queue answered: nothing to ask, whatever a job of its name did.
      {"a queue's print without a number", begunIn(Kind::Queue), {std::nullopt, Job{State::Completed, 1}},
       PrintNotes::Look::Nowhere, false},
      {"a job completed", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Completed, 1}}, PrintNotes::Look::QueueJob, true},
      {"a job completed, listed without its documents", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Completed, -1}},
       PrintNotes::Look::QueueJob, true},
      {"a job held with its document", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Waiting, 1}},
       PrintNotes::Look::QueueJob, true},
      {"a job without its document", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Waiting, 0}},
       PrintNotes::Look::QueueJob, false},
      {"a job waiting, its documents not said", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Waiting, -1}},
       PrintNotes::Look::QueueJob, false},
      {"a job cancelled", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Cancelled, 1}}, PrintNotes::Look::QueueJob, false},
      {"a job aborted", begunIn(Kind::Queue, 12), {std::nullopt, Job{State::Aborted, 1}}, PrintNotes::Look::QueueJob, false},
      {"a job unknown to the queue", begunIn(Kind::Queue, 12), {std::nullopt, Job{}}, PrintNotes::Look::QueueJob, false},
      {"a queue that does not answer", begunIn(Kind::Queue, 12), {}, PrintNotes::Look::QueueJob, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintNotes::lookFor(c.begun), c.look);
    EXPECT_EQ(PrintNotes::foundPrinted(c.begun, c.seen), c.found);
  }
}

TEST(PrintNotesTest, APrintStepNotesItsReportPrintedUnlessItFailedOrWaitsForItsPage) {
  using After = PrintNotes::After;
  const struct Case {
    bool onPage, found, failed;
    After after;
  } cases[] = {
      {false, false, false, After::Printed},        {false, true, false, After::Printed},
      {true, false, false, After::WaitsForItsPage}, {true, true, false, After::Printed},
      {false, false, true, After::Failed},          {true, false, true, After::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "on the page " << c.onPage << ", found " << c.found << ", failed " << c.failed);
    EXPECT_EQ(PrintNotes::afterPrint(c.onPage, c.found, c.failed), c.after);
  }
}

// A retry of a few owed prints reads those samples by their keys, whatever else is owed: three finished
// samples owed, one printed, one not finished.
TEST(PrintNotesTest, TheSamplesARetryAsksForAreReadByTheirKeysAlone) {
  strongbox::testsupport::StrongboxTestDatabase db;
  std::vector<int32_t> owed;
  for (int16_t cup = 1; cup <= 3; ++cup)
    owed.push_back(db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_FINISHED, cup, QStringLiteral("A-%1").arg(cup)));
  const int32_t printed = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_FINISHED, 4, QStringLiteral("A-4"));
  db.execute(QStringLiteral("INSERT INTO SampleAutoPrints (SAP_SamplesID) VALUES (?)"), {printed});
  const int32_t running = db.addSample(globals::SAMPLE_PATIENT, globals::STATUS_IN_PROCESS, 5, QStringLiteral("A-5"));
  PrintNotes notes(db.main());
  ASSERT_EQ(notes.owedSamples().size(), 3u);

  const auto ids = [](const std::vector<PrintNotes::OwedSample>& samples) {
    std::vector<int32_t> keys;
    for (const auto& sample : samples) keys.push_back(sample.sample.lSampleID);
    return keys;
  };
  EXPECT_EQ(ids(notes.owedSamples({owed[2], owed[0]})), (std::vector<int32_t>{owed[0], owed[2]}));
  EXPECT_EQ(ids(notes.owedSamples({printed, running, owed[1], 999999})), std::vector<int32_t>{owed[1]});
  const auto one = notes.owedSamples({owed[1]});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].sample.sAccessionNum, QStringLiteral("A-2"));

  // Found by the key, not by a walk of everything owed.
  platform::db::Statement plan(db.main().handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + PrintNotes::owedSamplesText(true));
  plan.bind(1, owed[1]);
  QStringList steps;
  while (plan.step()) steps << plan.value(3).toString();
  EXPECT_TRUE(steps.join('\n').contains(QStringLiteral("SEARCH SampleAutoPrintsDue"))) << steps.join('\n').toStdString();
  EXPECT_FALSE(steps.join('\n').contains(QStringLiteral("SCAN"))) << steps.join('\n').toStdString();
}

}  // namespace
}  // namespace frontdesk
