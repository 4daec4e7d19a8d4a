#include "lis/manager/resultbooking.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <limits>

namespace hostlink {

namespace {

platform::db::Connection& connectionOf(const std::shared_ptr<strongbox::IStrongbox>& strongbox) {
  if (!strongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return *strongbox->GetDBConnection();
}

void bookOne(platform::db::Connection& db, int32_t id) {
  if (db.scalar(QStringLiteral("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?"), {id}).toInt() >=
      std::numeric_limits<int16_t>::max())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  db.Execute(QStringLiteral("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = Res_LISSendCount + 1 WHERE Res_ID = ?"),
             {id});
}

}  // namespace

ResultBooking::ResultBooking(std::shared_ptr<strongbox::IStrongbox> strongbox) : m_strongbox(std::move(strongbox)) {}

void ResultBooking::noteSentUnanswered(const QList<int32_t>& resultIds) {
  if (resultIds.isEmpty()) return;
  auto& db = connectionOf(m_strongbox);
  db.runAtomically([&] {
    for (const int32_t id : resultIds)
      db.Execute(QStringLiteral("INSERT OR IGNORE INTO ResultsSentUnanswered (RSU_ResultsID) VALUES (?)"), {id});
  });
}

void ResultBooking::book(const QList<int32_t>& acknowledged, const QList<int32_t>& notTaken) {
  if (acknowledged.isEmpty() && notTaken.isEmpty()) return;
  auto& db = connectionOf(m_strongbox);
  db.runAtomically([&] {
    for (const int32_t id : acknowledged) bookOne(db, id);
    for (const QList<int32_t>* ids : {&acknowledged, &notTaken})
      for (const int32_t id : *ids)
        db.Execute(QStringLiteral("DELETE FROM ResultsSentUnanswered WHERE RSU_ResultsID = ?"), {id});
  });
}

QList<int32_t> ResultBooking::settleUnanswered() {
  auto& db = connectionOf(m_strongbox);
  QList<int32_t> booked;
  db.runAtomically([&] {
    booked.clear();
    {
      platform::db::Statement unanswered(db.handle(), QStringLiteral("SELECT RSU_ResultsID FROM ResultsSentUnanswered JOIN "
                                                                     "Results ON Res_ID = RSU_ResultsID WHERE "
                                                                     "Res_LISSendTag <> 0 ORDER BY RSU_ID"));
      while (unanswered.step()) booked << unanswered.value(0).toInt();
    }
    for (const int32_t id : booked) bookOne(db, id);
    db.Execute(QStringLiteral("DELETE FROM ResultsSentUnanswered"));
  });
  return booked;
}

}  // namespace hostlink
