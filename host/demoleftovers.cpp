/*
 * Counts the unfinished samples and results in the main database, sorting each row by whether its
 * accession number is a demonstration's, and closes the demonstration ones through the toolbar
 * support archive only when no unfinished row is the lab's. unfinishedWork runs two queries
 * through one shared walker and returns all the counts at once. close decides from those counts
 * alone: it changes nothing, refuses with a line, or deletes and answers a line with the three
 * numbers.
 */
#include "host/demoleftovers.h"

#include "host/demoworklist.h"
#include "database/datamembers.h"
#include "database/toolbarsupportarchive.h"
#include "globals/varenluxglobals.h"
#include "platform/db/connection.h"

#include <functional>

namespace host {

namespace {
// Filled in one pass over both queries; notTheDemonstrations takes rows of either query, so one
// lab sample with an unfinished result can count twice.
struct Unfinished {
  int samplesInProcess = 0;
  int samplesPending = 0;
  int resultsUnmeasured = 0;
  int notTheDemonstrations = 0;
};

Unfinished unfinishedWork(platform::db::Connection& db) {
  Unfinished work;
  // Each query gives the accession in column 0 and a status in column 1. A row not of a
  // demonstration only raises notTheDemonstrations; any other row goes to the query's own counter.
  const auto walk = [&](const QString& sql, const std::function<void(int status)>& count) {
    auto statement = db.prepareCached(sql);
    while (statement->step()) {
      if (!DemoLeftovers::isDemoAccession(statement->value(0).toString()))
        ++work.notTheDemonstrations;
      else
        count(statement->value(1).toInt());
    }
  };
  // Every sample status below the first finished one is unfinished: STATUS_PENDING counts as not
  // yet loaded, any other such status as in process.
  walk(QStringLiteral("SELECT Sam_AccessionNum, Sam_Status FROM Samples WHERE Sam_Status < %1").arg(globals::kFirstFinishedStatus),
       [&](int status) { ++(status == globals::STATUS_PENDING ? work.samplesPending : work.samplesInProcess); });
  // Results are tied to their sample's accession through the join, and every unfinished result
  // counts the same whatever its status.
  walk(QStringLiteral("SELECT Sam_AccessionNum, Res_Status FROM Results LEFT JOIN Samples ON Sam_ID = Res_SamplesID "
                      "WHERE Res_Status < %1")
           .arg(globals::kFirstFinishedStatus),
       [&](int) { ++work.resultsUnmeasured; });
  return work;
}
}  // namespace

bool DemoLeftovers::isDemoAccession(const QString& accession) { return DemoWorklist::runOf(accession).has_value(); }

QStringList DemoLeftovers::close(const QString& mainDatabasePath) {
  const auto db = platform::db::Connection::open(mainDatabasePath);
  const Unfinished work = unfinishedWork(*db);
  // The three counts hold demonstration rows only; when they are all zero, no line is answered and
  // nothing is changed.
  if (work.samplesInProcess + work.samplesPending + work.resultsUnmeasured == 0) return {};
  // One unfinished row of the lab's is enough to leave every row as it is, the demonstrations'
  // included.
  if (work.notTheDemonstrations > 0)
    return {QStringLiteral("unfinished work of earlier runs left as it is: %1 unfinished samples or results are not a "
                           "demonstration's (the lab's own); the host runs in recovery mode while samples are in process")
                .arg(work.notTheDemonstrations)};
  // Each deletion runs only when its counts are non-zero: for example, 2 pending samples and
  // nothing else delete PENDING_SAMPLES only.
  strongbox::ToolbarSupportArchive toolbar;
  if (work.resultsUnmeasured > 0 || work.samplesInProcess > 0) toolbar.Delete(strongbox::RESULTS_IN_PROGRESS);
  if (work.samplesPending > 0) toolbar.Delete(strongbox::PENDING_SAMPLES);
  return {QStringLiteral("earlier demonstration runs ended before every sample was finished (stopped, or the analyser's "
                         "run cut short) and left %1 samples in process, %2 samples not yet loaded and %3 results "
                         "never measured: this run closed them before it began "
                         "(results never measured and samples without a result removed, samples with a finished result "
                         "marked complete; finished results kept), so it does not start in recovery mode")
              .arg(work.samplesInProcess)
              .arg(work.samplesPending)
              .arg(work.resultsUnmeasured)};
}

}  // namespace host
