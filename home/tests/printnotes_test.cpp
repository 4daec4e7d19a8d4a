// The rule of a report's print notes, as a table: where a print a stop left begun is looked for, when
// what its place says finds it printed, and what a print step notes once it ran.
#include "home/printnotes.h"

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

}  // namespace
}  // namespace frontdesk
