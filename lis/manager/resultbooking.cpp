#include "lis/manager/resultbooking.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"

#include <limits>

namespace hostlink {

ResultBooking::ResultBooking(std::shared_ptr<strongbox::IStrongbox> strongbox) : m_strongbox(std::move(strongbox)) {}

void ResultBooking::book(const QList<int32_t>& resultIds) {
  if (resultIds.isEmpty()) return;
  if (!m_strongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  auto& db = *m_strongbox->GetDBConnection();
  db.runAtomically([&] {
    for (const int32_t id : resultIds) {
      if (db.scalar(QStringLiteral("SELECT Res_LISSendCount FROM Results WHERE Res_ID = ?"), {id}).toInt() >=
          std::numeric_limits<int16_t>::max())
        throw platform::Error::runtime(platform::RuntimeError::Overflow);
      db.Execute(QStringLiteral("UPDATE Results SET Res_LISSendTag = 0, Res_LISSendCount = Res_LISSendCount + 1 "
                                "WHERE Res_ID = ?"),
                 {id});
    }
  });
}

}  // namespace hostlink
