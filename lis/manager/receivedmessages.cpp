/*
 * Keeps each received message as one row of records, and later hands the rows back or takes them
 * off. keep stores whole messages in one atomic run on a connection of its own, opened under a
 * mutex at the same database path the strongbox's connection reports. handle and unhandled use the
 * strongbox's connection. handle takes a row off and runs the caller's events inside one
 * transaction, then reports the unit's end through the unitEnded callback. unhandled walks the
 * rows still stored, by ascending key, and splits each back into its records.
 */
#include "lis/manager/receivedmessages.h"

#include "database/istrongbox.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

namespace hostlink {

namespace {

constexpr char kRecordEnd = '\r';  // no record holds it: it ends each one on the line

platform::db::Connection& managersConnection(const std::shared_ptr<strongbox::IStrongbox>& strongbox) {
  if (!strongbox) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return *strongbox->GetDBConnection();
}

// Each record is followed by kRecordEnd, so the records "A" and "B" become "A\rB\r"; an empty list
// gives empty text.
QByteArray joined(const QList<QByteArray>& records) {
  QByteArray text;
  for (const QByteArray& record : records) text.append(record).append(kRecordEnd);
  return text;
}

QList<QByteArray> split(const QByteArray& text) {
  QList<QByteArray> records = text.split(kRecordEnd);
  // The trailing kRecordEnd leaves an empty last piece: "A\rB\r" splits into "A", "B" and "", and
  // the "" is dropped. Empty text splits into one empty piece, which is dropped too, giving no
  // records.
  if (!records.isEmpty() && records.back().isEmpty()) records.removeLast();
  return records;
}

}  // namespace

// A null strongbox throws ObjectVariableNotSet here, so every later managersConnection call has a
// strongbox.
ReceivedMessages::ReceivedMessages(std::shared_ptr<strongbox::IStrongbox> strongbox)
    : m_strongbox(std::move(strongbox)), m_path(managersConnection(m_strongbox).path()) {}

ReceivedMessages::~ReceivedMessages() = default;

QList<qint64> ReceivedMessages::keep(const QList<QList<QByteArray>>& messages) {
  std::lock_guard lock(m_mutex);
  // Opened on the first call, so on the thread that calls keep, and kept for later calls; m_mutex
  // guards it.
  if (!m_link)
    m_link = platform::db::Connection::open(m_path, platform::db::Connection::OpenMode::ExistingFile, kKeepBusyTimeoutMs);
  platform::db::Connection& db = *m_link;
  QList<qint64> keys;
  db.runAtomically([&] {
    for (const QList<QByteArray>& records : messages) {
      db.Execute(QStringLiteral("INSERT INTO LisMessagesReceived (LMR_Records) VALUES (?)"), {joined(records)});
      // The keys come back in the order of the messages, one per message.
      keys << db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }
  });
  return keys;
}

bool ReceivedMessages::handle(qint64 key, const std::function<void()>& events) {
  platform::db::Connection& db = managersConnection(m_strongbox);
  const auto ended = [this](bool committed) {
    m_inUnit = false;
    if (m_unitEnded) m_unitEnded(committed);
  };
  // The level is remembered so that a failure rolls back only this transaction and those opened
  // inside it.
  const int level = db.BeginTrans();
  m_inUnit = true;
  try {
    // Taken off first: a message handled before (its row gone) is not handled again.
    if (db.Execute(QStringLiteral("DELETE FROM LisMessagesReceived WHERE LMR_ID = ?"), {key}) == 0) {
      db.RollbackTrans();
      ended(false);
      return false;
    }
    events();
    db.CommitTrans();
  } catch (...) {
    // Rolls back level by level down to this one; a rollback that itself fails ends the loop, so
    // the first exception is still rethrown.
    while (db.transactionLevel() >= level) {
      try {
        db.RollbackTrans();
      } catch (const platform::Error&) {
        break;
      }
    }
    ended(false);
    throw;
  }
  ended(true);
  return true;
}

QList<ReceivedMessages::Kept> ReceivedMessages::unhandled() {
  platform::db::Connection& db = managersConnection(m_strongbox);
  QList<Kept> kept;
  qint64 after = 0;
  // By key, oldest first.
  for (;;) {
    const QVariant key =
        db.scalar(QStringLiteral("SELECT MIN(LMR_ID) FROM LisMessagesReceived WHERE LMR_ID > ?"), {after});
    // MIN over no remaining rows is NULL, which ends the walk.
    if (key.isNull()) break;
    after = key.toLongLong();
    kept.append({after, split(db.scalar(QStringLiteral("SELECT LMR_Records FROM LisMessagesReceived WHERE LMR_ID = ?"), {after})
                                  .toByteArray())});
  }
  return kept;
}

}  // namespace hostlink
