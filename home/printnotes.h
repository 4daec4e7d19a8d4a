#pragma once
// The notes of a report's automatic print, kept in the main database: owed (SampleAutoPrintsDue, made by
// the engine in the transaction that finishes a sample; AdjustmentAutoPrintsDue), begun (AutoPrintsBegun:
// where the print went, under which name, and the number the printer queue gave its job) and printed
// (SampleAutoPrints). The rule, in one place:
// - A print is noted begun just before it goes out; on a printer queue the job's number is noted as soon
//   as the queue gives it (Create-Job), before the document goes.
// - A print step that went through notes its report printed (a sample's) or no longer owed (an
//   adjustment's), and drops its note of being begun, in one transaction. A sample that joined the short
//   patient page waits for its page. A print that failed stays owed and keeps why.
// - A report still owed whose print was noted begun (a stop came between the print and its note) is
//   looked for where it went before it is printed again: found printed when the folder holds its file
//   whole, or when the queue's job of the noted number completed or holds its document. Printed again
//   when the queue gave no number before the stop, when that job was cancelled or aborted, is unknown to
//   the queue or holds no document, when the file is missing or cut, and when nothing can be asked (a
//   report printed twice is better than one lost). A job is never looked for by its name: names repeat.
// The decisions are pure (static); an object applies them on the connection it is given, which the
// host's thread, the print thread and the close of a stopped run each bring.
#include "globals/varenluxglobals.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace platform::db {
class Connection;
class Statement;
}

namespace frontdesk {

class PrintNotes {
 public:
  // What a report is of.
  enum class Record { Sample, Adjustment };

  // A print noted as begun.
  struct Begun {
    reporting::PrintDestination where;
    QString name;            // the PDF file's path, or the print job's name
    std::optional<int> job;  // the number the queue gave the job; nothing when it gave none
  };
  // What was asked of the place a begun print went to, and its answer; nothing when not asked or when
  // there was no answer.
  struct Sighting {
    std::optional<bool> fileWhole;                  // the folder holds the file whole
    std::optional<reporting::PrintQueue::Job> job;  // the queue's job of the noted number
  };
  // Where a begun print is looked for.
  enum class Look {
    File,      // the file in the folder
    QueueJob,  // the queue's job of the noted number
    Nowhere,   // nothing to look for (the queue gave no number): it is printed again
  };
  static Look lookFor(const Begun& begun);
  // Whether a begun print is found printed by what its place said.
  static bool foundPrinted(const Begun& begun, const Sighting& seen);

  // What a print step notes once it ran.
  enum class After {
    Printed,          // the report printed (or none due, or found printed before): no longer owed
    WaitsForItsPage,  // a sample that joined the short patient page: noted when its page is written
    Failed,           // still owed, with why
  };
  static After afterPrint(bool onPage, bool foundPrinted, bool failed);

  explicit PrintNotes(platform::db::Connection& db) : m_db(db) {}

  // An adjustment finished: owed its print from now on.
  void oweAdjustment(int32_t adjustmentId);
  // The print of `keys` begins under `name` at `where` (replacing a note an earlier try left).
  void begun(Record record, const std::vector<int32_t>& keys, const reporting::PrintDestination& where, const QString& name,
             qint64 nowUtc);
  // The queue gave the print of `keys` the job number `job`.
  void queued(Record record, const std::vector<int32_t>& keys, int job);
  // The print step of `keys` ran: samples noted printed (once), adjustments no longer owed.
  void printed(Record record, const std::vector<int32_t>& keys);
  // The print of `keys` failed: they stay owed with why.
  void failed(Record record, const std::vector<int32_t>& keys, const QString& why);
  bool samplePrinted(int32_t sampleId);
  // Where a print of the record noted as begun was found printed, in words; empty when none was (it is
  // to be printed). Raises when the notes cannot be read.
  QString whereFoundPrinted(Record record, int32_t key);

  // The samples still owed their print, in order of their IDs, with why a print during the run failed.
  struct OwedSample {
    globals::typeSampleInfo sample;
    QVariant earlierFailure;
  };
  std::vector<OwedSample> owedSamples();
  // Those of `samples` alone, each looked up by its key: what a retry costs follows the samples it
  // retries, not every sample still owed.
  std::vector<OwedSample> owedSamples(const std::set<int32_t>& samples);
  // The question of the owed samples, of all of them or of one sample (?1).
  static QString owedSamplesText(bool oneSample);
  // The adjustments still owed their print, in order, with why a print during the run failed; one
  // deleted since is no longer owed (there is nothing to print) and is not among them.
  struct OwedAdjustment {
    int32_t adjustmentId;
    QVariant earlierFailure;
  };
  std::vector<OwedAdjustment> owedAdjustments();

 private:
  void dropBegun(Record record, int32_t key);
  static void readOwedSamples(platform::db::Statement& query, std::vector<OwedSample>& owed);
  platform::db::Connection& m_db;
};

}  // namespace frontdesk
