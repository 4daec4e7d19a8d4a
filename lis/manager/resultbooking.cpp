#include "lis/manager/resultbooking.h"

#include "lis/manager/lastframeswent.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/enginefailure.h"
#include "platform/db/statement.h"

#include <chrono>
#include <limits>
#include <optional>

namespace hostlink {

namespace {

constexpr int32_t kPathFileAccessError = 75;

platform::db::Connection& connectionOf(const std::shared_ptr<strongbox::IStrongbox>& strongbox) {
  if (!strongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return *strongbox->GetDBConnection();
}

void bookOne(platform::db::Connection& db, int32_t id, bool askedAgain) {
  // One acknowledged and booked before (sent twice by a stale request) is not counted again.
  if (!askedAgain &&
      db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ? AND ") + QLatin1String(ResultBooking::kUnacknowledged),
                {id})
          .toInt() == 0)
    return;
  if (db.scalar(QStringLiteral("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?"), {id}).toInt() >=
      std::numeric_limits<int16_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  db.Execute(QStringLiteral("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = Res_LISSendCount + 1 WHERE Res_ID = ?"),
             {id});
}

// Runs `write` as one transaction, and again while the write lock is held by this program's own
// connection (the host's thread in the middle of a unit whose writes wait on a slow disk is no reason to
// give up), up to `patienceMs` from the first try or until `stopAsked` answers true. Another program's
// lock, any other failure, or the patience run out raises the database's error.
void awaitingOwnLock(platform::db::Connection& db, const std::function<void()>& write,
                     const std::function<bool()>& stopAsked, int patienceMs) {
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    // Only a failure of this try tells whose lock it met.
    (void)platform::db::EngineFailure::takeLast();
    try {
      db.runAtomically(write);
      return;
    } catch (const platform::Error&) {
      const std::optional<platform::db::EngineFailure> failure = platform::db::EngineFailure::takeLast();
      const bool ownLock = failure && failure->heldByThisProgram;
      if (failure) platform::db::EngineFailure::note(*failure);
      if (!ownLock || (stopAsked && stopAsked()) ||
          std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(patienceMs))
        throw;
    }
  }
}

}  // namespace

ResultBooking::ResultBooking(std::shared_ptr<strongbox::IStrongbox> strongbox) : m_strongbox(std::move(strongbox)) {}

ResultBooking::~ResultBooking() = default;

std::shared_ptr<LastFramesWent> ResultBooking::framesWent() {
  // The strongbox keeps one connection for its life: the list is made once, beside its database.
  const QString& database = connectionOf(m_strongbox).path();
  std::lock_guard lock(m_mutex);
  if (!m_framesWent) m_framesWent = std::make_shared<LastFramesWent>(database);
  return m_framesWent;
}

QList<int32_t> ResultBooking::noteSentUnanswered(const QList<int32_t>& resultIds, const std::function<bool()>& stopAsked,
                                                 int ownLockPatienceMs) {
  if (resultIds.isEmpty()) return {};
  auto& db = connectionOf(m_strongbox);
  // Noted by an earlier message that went unanswered: its note and listing are that message's, and stay
  // until the LIS acknowledges the result or a start settles them.
  QList<int32_t> own;
  for (const int32_t id : resultIds)
    if (!own.contains(id) &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?"), {id}).toInt() == 0)
      own << id;
  // Sent again: a stale list naming them (no note kept) must not pass this message off as gone.
  const std::shared_ptr<LastFramesWent> went = framesWent();
  if (!went->forget(own))
    throw platform::Error(kPathFileAccessError, QStringLiteral("ResultBooking"),
                          QStringLiteral("Path/File access error: %1 cannot be written").arg(went->path()));
  awaitingOwnLock(
      db,
      [&] {
        for (const int32_t id : std::as_const(own))
          db.Execute(QStringLiteral("INSERT OR IGNORE INTO ResultsSentUnanswered (RSU_ResultsID) VALUES (?)"), {id});
      },
      stopAsked, ownLockPatienceMs);
  return own;
}

void ResultBooking::noteLastFrameWent(const QList<int32_t>& resultIds) {
  std::shared_ptr<LastFramesWent> went;
  {
    std::lock_guard lock(m_mutex);
    went = m_framesWent;
  }
  // Noted before the frame, so the list is known; without a note there is nothing to settle.
  if (went) went->add(resultIds);
}

QList<int32_t> ResultBooking::notOwed(const QList<int32_t>& resultIds) {
  auto& db = connectionOf(m_strongbox);
  QList<int32_t> owedNothing;
  for (const int32_t id : resultIds) {
    // By its key: one row, whatever the table's size.
    const bool paidOff =
        m_acknowledgedUnbooked.contains(id) ||
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ? AND NOT (Res_ClearedFromLIS = 0 AND %1)")
                      .arg(QLatin1String(kUnacknowledged)),
                  {id})
                .toInt() > 0;
    if (paidOff && !owedNothing.contains(id)) owedNothing << id;
  }
  return owedNothing;
}

void ResultBooking::book(const QList<int32_t>& acknowledged, const QList<int32_t>& notTaken,
                         const QList<int32_t>& askedAgain, const std::function<bool()>& stopAsked) {
  if (acknowledged.isEmpty() && notTaken.isEmpty()) return;
  auto& db = connectionOf(m_strongbox);
  try {
    // No frame waits on the booking: the host's own writes on a slow disk are waited for as long as
    // before the line is asked for.
    awaitingOwnLock(
        db,
        [&] {
          for (const int32_t id : acknowledged) bookOne(db, id, askedAgain.contains(id));
          for (const QList<int32_t>* ids : {&acknowledged, &notTaken})
            for (const int32_t id : *ids)
              db.Execute(QStringLiteral("DELETE FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?"), {id});
        },
        stopAsked, kOwnLockPatienceBeforeLineMs);
  } catch (const platform::Error&) {
    // The LIS has them: whoever books them later, they are not sent again meanwhile.
    for (const int32_t id : acknowledged) m_acknowledgedUnbooked.insert(id);
    throw;
  }
  // Their notes are off: what the list still says of them no longer counts (a new note forgets it).
  framesWent()->forget(acknowledged + notTaken);
}

QList<ResultBooking::Unanswered> ResultBooking::settleUnanswered() {
  auto& db = connectionOf(m_strongbox);
  const std::shared_ptr<LastFramesWent> framesList = framesWent();
  // A list that cannot be read names none of them as gone; they are sent again all the same.
  QSet<int32_t> went;
  framesList->read(went);
  QList<Unanswered> unanswered;
  db.runAtomically([&] {
    unanswered.clear();
    {
      platform::db::Statement noted(db.handle(), QStringLiteral("SELECT RSU_ResultsID FROM ResultsSentUnanswered JOIN "
                                                                "Results ON Res_ID = RSU_ResultsID WHERE "
                                                                "Res_LISSendTag <> 0 ORDER BY RSU_ID"));
      while (noted.step()) {
        const int32_t id = noted.value(0).toInt();
        unanswered << Unanswered{id, went.contains(id)};
      }
    }
    db.Execute(QStringLiteral("DELETE FROM ResultsSentUnanswered"));
  });
  framesList->clear();
  return unanswered;
}

}  // namespace hostlink
