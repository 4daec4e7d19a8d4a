#include "host/runstart.h"

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/readtransaction.h"

#include <functional>
#include <set>

namespace host {

namespace {

// A result is finished from the first finished status on; a sample is finished at it. The later counts
// walk the keys made since the start (the unary plus keeps the planner on the key range, off the status
// index, which holds every finished row stored).

const char* const kLastResult = "SELECT COALESCE(MAX(Res_ID), 0) FROM Results";
const char* const kLastSample = "SELECT COALESCE(MAX(Sam_ID), 0) FROM Samples";
const char* const kOpenResults = "SELECT Res_ID, Res_SamplesID FROM Results WHERE Res_Status < {{Finished}}";
const char* const kOpenSamples = "SELECT Sam_ID, Sam_Status FROM Samples WHERE Sam_Status < {{Finished}}";
const char* const kResultsFinishedAfter = "SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND +Res_Status >= {{Finished}}";
const char* const kSamplesFinishedAfter = "SELECT COUNT(*) FROM Samples WHERE Sam_ID > ? AND +Sam_Status = {{Finished}}";
const char* const kResultFinished = "SELECT Res_Status >= {{Finished}} FROM Results WHERE Res_ID = ?";
const char* const kSampleFinished = "SELECT Sam_Status = {{Finished}} FROM Samples WHERE Sam_ID = ?";

QString statementText(const char* text) { return globals::withFinishedStatus(QString::fromLatin1(text)); }

// The keys the statement answers (its first column), into `kept` or, where `apart` says so of the
// second column, into `setApart`.
void keys(platform::db::Connection& db, const QString& sql, const std::function<bool(int64_t)>& apart,
          std::vector<int64_t>& kept, std::vector<int64_t>& setApart) {
  auto statement = db.prepareCached(sql);
  while (statement->step())
    (apart(statement->value(1).toLongLong()) ? setApart : kept).push_back(statement->value(0).toLongLong());
}

// How many of the rows the keys name are finished now (a row deleted since counts as not finished).
int finishedAmong(platform::db::Connection& db, const QString& sql, const std::vector<int64_t>& keys) {
  int finished = 0;
  for (const int64_t key : keys) {
    auto statement = db.prepareCached(sql);
    statement->bind(1, static_cast<qlonglong>(key));
    if (statement->step() && statement->value(0).toInt() != 0) ++finished;
  }
  return finished;
}

}  // namespace

QStringList RunStart::queries() {
  QStringList texts;
  for (const char* text : {kLastResult, kLastSample, kOpenResults, kOpenSamples, kResultsFinishedAfter,
                           kSamplesFinishedAfter, kResultFinished, kSampleFinished})
    texts << statementText(text);
  return texts;
}

RunStart RunStart::of(const QString& mainDatabasePath) {
  RunStart start;
  try {
    const auto db = platform::db::Connection::open(mainDatabasePath);
    const platform::db::ReadTransaction snapshot(db);  // one moment for all four reads
    start.m_lastResult = db->scalar(statementText(kLastResult)).toLongLong();
    start.m_lastSample = db->scalar(statementText(kLastSample)).toLongLong();
    // A sample loaded (from status 1 on) and not finished was left by an earlier run: a run's own
    // samples wait on its worklist (status 0) when it starts.
    keys(*db, statementText(kOpenSamples), [](int64_t status) { return status > 0; }, start.m_openSamples,
         start.m_earlierSamples);
    const std::set<int64_t> earlier(start.m_earlierSamples.begin(), start.m_earlierSamples.end());
    keys(*db, statementText(kOpenResults), [&](int64_t sample) { return earlier.count(sample) > 0; },
         start.m_openResults, start.m_earlierResults);
    start.m_read = true;
  } catch (const platform::Error& e) {
    start.m_why = QStringLiteral("cannot read %1: %2").arg(mainDatabasePath, e.description());
  }
  return start;
}

RunStart::Finished RunStart::finishedSince(const QString& mainDatabasePath) const {
  Finished finished;
  if (!m_read) {
    finished.why = m_why;
    return finished;
  }
  try {
    const auto db = platform::db::Connection::open(mainDatabasePath);
    const platform::db::ReadTransaction snapshot(db);
    finished.earlierResults = finishedAmong(*db, statementText(kResultFinished), m_earlierResults);
    finished.earlierSamples = finishedAmong(*db, statementText(kSampleFinished), m_earlierSamples);
    finished.results =
        db->scalar(statementText(kResultsFinishedAfter), {static_cast<qlonglong>(m_lastResult)})
            .toInt() +
        finishedAmong(*db, statementText(kResultFinished), m_openResults) + finished.earlierResults;
    finished.samples =
        db->scalar(statementText(kSamplesFinishedAfter), {static_cast<qlonglong>(m_lastSample)})
            .toInt() +
        finishedAmong(*db, statementText(kSampleFinished), m_openSamples) + finished.earlierSamples;
    finished.read = true;
  } catch (const platform::Error& e) {
    finished.why = QStringLiteral("cannot read %1: %2").arg(mainDatabasePath, e.description());
  }
  return finished;
}

}  // namespace host
