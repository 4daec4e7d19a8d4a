#include "results/storedtubemodel.h"

#include "platform/db/connection.h"
#include "platform/db/readtransaction.h"

namespace reckoner {

std::optional<StoredTubeModel::Row> StoredTubeModel::read() {
  const auto connection = m_context.data().GetDBConnection();
  // Both from one snapshot: never the message of one write with the positions of another.
  const platform::db::ReadTransaction snapshot(connection);
  const QVariant model = connection->scalar(QStringLiteral("SELECT STM_Model FROM StoredTubeModel WHERE STM_ID = 1"));
  const QVariant message = connection->scalar(QStringLiteral("SELECT STM_Message FROM StoredTubeModel WHERE STM_ID = 1"));
  if (model.isNull()) return std::nullopt;
  return Row{message.toString(), model.toString()};
}

void StoredTubeModel::write(const QString& message, const QString& model) {
  const auto connection = m_context.data().GetDBConnection();
  const QVariant follows = message.isEmpty() ? QVariant() : QVariant(message);
  connection->runAtomically([&] {
    if (connection->Execute(QStringLiteral("UPDATE StoredTubeModel SET STM_Message = ?, STM_Model = ? WHERE STM_ID = 1"),
                            {follows, model}) == 0)
      connection->Execute(QStringLiteral("INSERT INTO StoredTubeModel (STM_ID, STM_Message, STM_Model) VALUES (1, ?, ?)"),
                          {follows, model});
  });
}

}  // namespace reckoner
