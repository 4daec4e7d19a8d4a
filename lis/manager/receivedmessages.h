#pragma once
// The messages the LIS sent, kept in the main database (LisMessagesReceived) before the answer to their
// last frame, until they are handled. The LIS counts a message delivered once that answer reached it, so
// the message is kept first, on the link's thread and a connection of its own: a host killed in the
// seconds after the answer loses nothing. Handling a message stores what it says and takes its row off
// in one transaction on the manager's connection, so each message takes effect once: at once, or at the
// next start when the host stopped before (a kill, a power cut) or the handling could not be ended.
#include "platform/astm/receivedmessagekeeper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::db {
class Connection;
}
namespace strongbox {
class IStrongbox;
}

namespace hostlink {

class ReceivedMessages : public platform::astm::ReceivedMessageKeeper {
 public:
  // Waits this long at most for another writer's lock before a message is refused: well within the
  // LIS's reply timer, which the answer to the frame must meet.
  static constexpr int kKeepBusyTimeoutMs = 8000;

  // Messages are kept in the strongbox's database and handled on its connection.
  explicit ReceivedMessages(std::shared_ptr<strongbox::IStrongbox> strongbox);
  ~ReceivedMessages() override;

  QList<qint64> keep(const QList<QList<QByteArray>>& messages) override;
  bool handle(qint64 key, const std::function<void()>& events) override;

  struct Kept {
    qint64 key = 0;
    QList<QByteArray> records;
  };
  // The messages kept and not handled, oldest first. Raises the database's error.
  QList<Kept> unhandled();
  // True while a message's unit is open: what it publishes waits for its end (a reader of what was
  // published must find it stored).
  bool inUnit() const { return m_inUnit; }
  // Hears the end of each unit: committed, or rolled back (what it stored is gone).
  void setUnitEnded(std::function<void(bool committed)> ended) { m_unitEnded = std::move(ended); }

 private:
  std::shared_ptr<strongbox::IStrongbox> m_strongbox;
  QString m_path;
  std::mutex m_mutex;                                // the link's connection
  std::shared_ptr<platform::db::Connection> m_link;  // opened on the link's thread at its first message
  bool m_inUnit = false;                             // the manager's thread only
  std::function<void(bool)> m_unitEnded;
};

}  // namespace hostlink
