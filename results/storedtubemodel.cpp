/*
 * Keeps the single StoredTubeModel row (STM_ID 1) holding the latest positions, the message they
 * follow and when that message first came. noteRunBegun may add an empty placeholder row. write
 * fills or replaces it. read ignores the row until a model is stored, and runBegunWithoutMessage
 * detects the row while it is still empty.
 */
#include "results/storedtubemodel.h"

#include "platform/db/connection.h"

namespace reckoner {

// A missing row, or the empty row noteRunBegun adds, gives no positions. A NULL message reads back
// as an empty string.
std::optional<StoredTubeModel::Row> StoredTubeModel::read() {
  const auto connection = m_context.data().GetDBConnection();
  auto statement =
      connection->prepareCached(QStringLiteral("SELECT STM_Message, STM_Model, STM_MessageTime FROM StoredTubeModel WHERE STM_ID = 1"));
  if (!statement->step() || statement->value(1).isNull()) return std::nullopt;
  const QVariant time = statement->value(2);
  return Row{statement->value(0).toString(), statement->value(1).toString(),
             time.isNull() ? std::nullopt : std::optional<int64_t>(time.toLongLong())};
}

void StoredTubeModel::noteRunBegun() {
  // OR IGNORE leaves an existing row, and any positions in it, untouched.
  m_context.data().GetDBConnection()->Execute(QStringLiteral("INSERT OR IGNORE INTO StoredTubeModel (STM_ID) VALUES (1)"));
}

bool StoredTubeModel::runBegunWithoutMessage() {
  auto statement = m_context.data().GetDBConnection()->prepareCached(QStringLiteral(
      "SELECT COUNT(*) FROM StoredTubeModel WHERE STM_ID = 1 AND STM_Message IS NULL AND STM_Model IS NULL"));
  return statement->step() && statement->value(0).toInt() > 0;
}

// An empty message is stored as NULL, and so is its time. IS compares NULLs as equal: stored "A"
// at 100 and written "A" at 200 keeps 100, while "B" at 200 stores 200.
void StoredTubeModel::write(const QString& message, const QString& model, int64_t now) {
  const auto connection = m_context.data().GetDBConnection();
  const QVariant follows = message.isEmpty() ? QVariant() : QVariant(message);
  const QVariant time = message.isEmpty() ? QVariant() : QVariant(static_cast<qint64>(now));
  // When the update touches no row because row 1 does not exist yet, the insert creates it. Both
  // statements run as one unit.
  connection->runAtomically([&] {
    // The same message written again keeps the time it first came.
    if (connection->Execute(QStringLiteral("UPDATE StoredTubeModel SET STM_MessageTime = CASE WHEN STM_Message IS ?1 AND "
                                           "STM_MessageTime IS NOT NULL THEN STM_MessageTime ELSE ?3 END, "
                                           "STM_Message = ?1, STM_Model = ?2 WHERE STM_ID = 1"),
                            {follows, model, time}) == 0)
      connection->Execute(
          QStringLiteral("INSERT INTO StoredTubeModel (STM_ID, STM_Message, STM_Model, STM_MessageTime) VALUES (1, ?, ?, ?)"),
          {follows, model, time});
  });
}

}  // namespace reckoner
