#include "host/runstart.h"

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/readtransaction.h"

namespace host {

namespace {

// A result is finished from status 20 on; a sample is finished at 20. The later counts walk the keys
// made since the start (the unary plus keeps the planner on the key range, off the status index,
// which holds every finished row stored).
static_assert(globals::STATUS_FINISHED == 20, "the queries below name the finished status");

const char* const kLastResult = "SELECT COALESCE(MAX(Res_ID), 0) FROM Results";
const char* const kLastSample = "SELECT COALESCE(MAX(Sam_ID), 0) FROM Samples";
const char* const kOpenResults = "SELECT Res_ID FROM Results WHERE Res_Status < 20";
const char* const kOpenSamples = "SELECT Sam_ID FROM Samples WHERE Sam_Status < 20";
const char* const kResultsFinishedAfter = "SELECT COUNT(*) FROM Results WHERE Res_ID > ? AND +Res_Status >= 20";
const char* const kSamplesFinishedAfter = "SELECT COUNT(*) FROM Samples WHERE Sam_ID > ? AND +Sam_Status = 20";
const char* const kResultFinished = "SELECT Res_Status >= 20 FROM Results WHERE Res_ID = ?";
const char* const kSampleFinished = "SELECT Sam_Status = 20 FROM Samples WHERE Sam_ID = ?";

std::vector<int64_t> keys(platform::db::Connection& db, const QString& sql) {
  std::vector<int64_t> found;
  auto statement = db.prepareCached(sql);
  while (statement->step()) found.push_back(statement->value(0).toLongLong());
  return found;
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
    texts << QString::fromLatin1(text);
  return texts;
}

RunStart RunStart::of(const QString& mainDatabasePath) {
  RunStart start;
  try {
    const auto db = platform::db::Connection::open(mainDatabasePath);
    const platform::db::ReadTransaction snapshot(db);  // one moment for all four reads
    start.m_lastResult = db->scalar(QString::fromLatin1(kLastResult)).toLongLong();
    start.m_lastSample = db->scalar(QString::fromLatin1(kLastSample)).toLongLong();
    start.m_openResults = keys(*db, QString::fromLatin1(kOpenResults));
    start.m_openSamples = keys(*db, QString::fromLatin1(kOpenSamples));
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
    finished.results =
        db->scalar(QString::fromLatin1(kResultsFinishedAfter), {static_cast<qlonglong>(m_lastResult)})
            .toInt() +
        finishedAmong(*db, QString::fromLatin1(kResultFinished), m_openResults);
    finished.samples =
        db->scalar(QString::fromLatin1(kSamplesFinishedAfter), {static_cast<qlonglong>(m_lastSample)})
            .toInt() +
        finishedAmong(*db, QString::fromLatin1(kSampleFinished), m_openSamples);
    finished.read = true;
  } catch (const platform::Error& e) {
    finished.why = QStringLiteral("cannot read %1: %2").arg(mainDatabasePath, e.description());
  }
  return finished;
}

}  // namespace host
