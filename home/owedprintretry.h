#pragma once
// The reports whose automatic print failed during a run, printed again while the run goes on, and the
// rounds of owed prints that hand them over. The rules, in one place:
// - A report of its own whose print failed waits for its place (the queue or folder prints go to). A
//   sample on the short patient page is not held here: the report writer keeps its page, and the page
//   prints it, once.
// - At a cycle, with a report waiting and no round under way, the place is asked whether it takes jobs
//   (never assumed). While it refuses, nothing is tried; once it takes them, every report waiting is
//   printed again, once, in one round.
// - A report printed again whose print fails again failed for a fault of its own: it is not tried at
//   every cycle, but waits until the place has refused jobs and takes them again.
// - One round of owed prints at a time (the start's catch-up, or a round of prints again): none begins
//   while another is handed over and not done, so that no report is handed over twice.
// The states are kept on the host's thread; the question to the place runs where prints run.
#include "home/printnotes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace frontdesk {

class OwedPrintRetry {
 public:
  // A report: what it is of, and that record's key.
  using Key = std::pair<PrintNotes::Record, int32_t>;
  // Where a report whose print failed during the run stands.
  enum class State {
    AwaitingPlace,  // printed again once its place takes jobs
    PrintingAgain,  // handed over by the round of prints again under way
    FailedAgain,    // failed again while its place took jobs: waits until the place refused jobs and takes them again
  };

  // Whether the place prints go to takes jobs now: a print folder, or a queue that accepts jobs and is
  // not stopped. Asks the printer service: called where prints run.
  static bool placeTakesJobs();

  // The print of `key` failed; `onPage`: a sample that joined the short patient page.
  void failed(const Key& key, bool onPage);
  // Where `key` stands; nothing when it is not held here (none of its prints failed during the run, or
  // it printed since).
  std::optional<State> state(const Key& key) const;

  // A round of owed prints begins (the start's catch-up), or the one under way is done: the reports it
  // printed again that did not fail again are done with.
  void beginRound();
  void endRound();
  bool roundUnderWay() const { return m_roundUnderWay; }

  // At a cycle: whether the place is to be asked now (a report held, no round under way); when it is, a
  // round begins with the question.
  bool askThePlace();
  // The place's answer to the round's question: the reports to print again now, which the round then
  // holds; none when the place refuses jobs (the reports that failed again then wait for it again) or
  // when nothing waits, and the round is done.
  std::vector<Key> placeAnswered(bool takesJobs);

 private:
  std::map<Key, State> m_reports;
  bool m_roundUnderWay = false;
};

}  // namespace frontdesk
