#pragma once
// Where the messages the LIS sends are kept before the answer to their last frame, and handled from,
// each once: the record layer asks it on the link's thread to keep a message (the LIS counts a message
// delivered once its last frame is answered, so what it says must be held by then), and on the
// subscribers' thread to run the message's events and mark it handled as one unit. A message kept and
// not yet handled when the process ends is handled at the next start.
#include <QByteArray>
#include <QList>
#include <functional>

namespace platform::astm {

class ReceivedMessageKeeper {
 public:
  virtual ~ReceivedMessageKeeper() = default;
  // On the link's thread: keeps the messages (the record texts of each, without CR) as one unit and
  // answers their keys, in order. Raises when they cannot be kept; then none is.
  virtual QList<qint64> keep(const QList<QList<QByteArray>>& messages) = 0;
  // On the subscribers' thread: runs `events` for the kept message and marks it handled, as one unit.
  // False, without running them, when it was handled before. Raises when the unit cannot be ended; the
  // message is then still to handle.
  virtual bool handle(qint64 key, const std::function<void()>& events) = 0;
};

}  // namespace platform::astm
