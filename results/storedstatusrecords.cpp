/*
 * Keeps StoredStatusRecords as the record numbers stored for a single message. isStored counts
 * matching rows. noteStored drops the rows of other messages and any copy of this record, then
 * inserts it.
 */
#include "results/storedstatusrecords.h"

#include "platform/db/connection.h"

namespace reckoner {

bool StoredStatusRecords::isStored(const QString& message, int32_t record) {
  return m_context.data()
             .GetDBConnection()
             ->scalar(QStringLiteral("SELECT COUNT(*) FROM StoredStatusRecords WHERE SSR_Message = ? AND SSR_Record = ?"),
                      {message, record})
             .toInt() > 0;
}

// The delete keeps one row per record. A note for a new message starts the table afresh.
void StoredStatusRecords::noteStored(const QString& message, int32_t record) {
  const auto connection = m_context.data().GetDBConnection();
  connection->Execute(QStringLiteral("DELETE FROM StoredStatusRecords WHERE SSR_Message <> ? OR SSR_Record = ?"),
                      {message, record});
  connection->Execute(QStringLiteral("INSERT INTO StoredStatusRecords (SSR_Message, SSR_Record) VALUES (?, ?)"),
                      {message, record});
}

}  // namespace reckoner
