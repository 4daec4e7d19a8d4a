#pragma once
// The records of the status message being handled, and which of them are stored. A status message
// comes as its raw text, then its reagent volume, screen data, temperatures and result. Its tube load
// (the screen data) and its result store rows of their own; each is noted stored in the same unit as
// its rows, so that the message sent again (after a later record of it failed, or after the host
// stopped before its acknowledgement went out, to this host or to one started anew) does not store
// them a second time. Once a record of a message failed, its later records are not handled: the
// message comes again whole and must not meet the later half of itself stored already.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>

namespace frontdesk {

class StatusMessageRecords {
 public:
  // Where the notes are kept: whether record `record` of the message with this raw text is stored,
  // and noting that it is.
  struct Store {
    std::function<bool(const QString& message, int32_t record)> isStored;
    std::function<void(const QString& message, int32_t record)> noteStored;
  };
  explicit StatusMessageRecords(Store store) : m_store(std::move(store)) {}

  // Before new-data event `eventId` is handled: false when it is a record of a message one of whose
  // records failed (it is then not handled).
  bool begin(int32_t eventId, const QVariant& data);
  // After it was handled (or not): whether what it carries was kept.
  void end(int32_t eventId, bool kept);

  // The raw text of the message being handled, until its tube load (empty: none came, the analyser's
  // diagnostic mode).
  const QString& statusMessage() const { return m_statusMessage; }
  // The raw text a record belongs to (empty: none that could come again).
  const QString& messageOf(int32_t eventId) const;
  bool storedBefore(int32_t eventId) const;
  void noteStored(int32_t eventId) const;

 private:
  Store m_store;
  // A record of the status message being handled failed: its later records are not handled.
  bool m_failed = false;
  // The raw text of the status message being handled, until its tube load; from there to its result.
  QString m_statusMessage;
  QString m_resultMessage;
};

}  // namespace frontdesk
