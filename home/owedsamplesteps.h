#pragma once
// What a finished patient sample sets off, and owes from the moment it finishes: the ratio rows of its
// ratio tests, and the follow-up sample its repeated qualitative test may ask for. The engine notes the
// debt in the transaction that finishes the sample (SampleStepsDue); the host does the steps right after
// the sample's event, and a start, or the closing of a stopped run, does what a stop left undone.
//
// The rule, in one place:
// - Each step is done once however often it is tried: a ratio row of the sample, or a sample linked to
//   it, keyed after the newest key of its table when the debt was noted was made by the step, which is
//   then done already. The ratio step stores its rows as one unit, so that none of them is left half.
// - A sample owed nothing on the record (its event came, but the record does not hold it) has both
//   steps, as its event asks; a sample that is gone, or no patient sample, owes nothing; one that is no
//   longer finished (put in process again) is left on the record for when it finishes.
// - The debt leaves the record once its steps ran without a failure of the database; after one it stays
//   for the next start.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::db {
class Connection;
}

namespace frontdesk {

class OwedSampleSteps {
 public:
  // What is known of a sample when its steps are judged.
  struct Facts {
    bool onRecord = false;      // the record notes its debt
    bool stored = false;        // its row is there
    bool patient = false;
    bool finished = false;      // status 20
    bool ratioDone = false;     // a ratio row of it keyed after the debt's mark
    bool followupDone = false;  // a sample linked to it keyed after the debt's mark
  };
  // What to do for it now.
  struct Steps {
    bool ratio = false;
    bool followup = false;
    bool dropDebt = false;  // once the steps ran without a failure of the database
    bool operator==(const Steps&) const = default;
  };
  static Steps decide(const Facts& facts);

  // The facts of a sample as the database holds them. Raises the database's failure.
  static Facts read(platform::db::Connection& db, int32_t sampleId);
  // The samples on the record, in the order they finished. Raises the database's failure.
  static std::vector<int32_t> owed(platform::db::Connection& db);

  // How the host does each step, and whether the database failed it since a mark.
  struct Host {
    std::function<void(int32_t sampleId)> ratio;
    std::function<void(int32_t sampleId)> followup;
    std::function<uint64_t()> failures;  // a count that moves with each failure of the database
  };
  // Judges each sample and applies what it owes: the one place that does. Answers the samples whose
  // steps ran now; a read or a drop the database refuses raises its failure (the samples before it
  // are done).
  static std::vector<int32_t> settle(platform::db::Connection& db, const std::vector<int32_t>& samples, const Host& host);
};

}  // namespace frontdesk
