/*
 * Keeps the session's flags under one mutex and leaves the line work to the link worker.
 * EstablishSession and EndQuerySession wait by running the record manager's events on the calling
 * thread. messageOutcome is called by the record manager after a transmission; it records the
 * statuses and whether the line and the query still stand, and those flags decide how the session
 * ends.
 */
#include "platform/astm/astmsession.h"

#include "platform/astm/astmrecordmanager.h"
#include "platform/astm/linkworker.h"

namespace platform::astm {

bool ASTMSession::EstablishSession() {
  {
    std::lock_guard lock(m_mutex);
    // Each attempt starts clean, with no statuses, query or possibly held message left from the
    // last one.
    m_statuses.clear();
    m_querySent = false;
    m_mayBeHeld = false;
  }
  // The LIS may send meanwhile (it refuses our line while it does): its messages are handled as they come.
  std::future<bool> answer = m_worker.establishLater();
  // Waiting through the record manager rather than on the future alone lets the LIS's own messages
  // raise their events on this thread meanwhile.
  const bool granted = m_records.runEventsUntil(answer);
  std::lock_guard lock(m_mutex);
  m_established = granted;
  return granted;
}

QString ASTMSession::LineProblem() const { return m_worker.lineProblem(); }

QStringList ASTMSession::RecordSendStatus() const {
  std::lock_guard lock(m_mutex);
  return m_statuses;
}

bool ASTMSession::LastMessageMayBeHeld() const {
  std::lock_guard lock(m_mutex);
  return m_mayBeHeld;
}

bool ASTMSession::isEstablished() const {
  std::lock_guard lock(m_mutex);
  return m_established;
}

void ASTMSession::messageOutcome(const QStringList& statuses, bool lineKept, bool querySent, bool mayBeHeld) {
  std::lock_guard lock(m_mutex);
  m_statuses = statuses;
  m_mayBeHeld = mayBeHeld;
  m_established = lineKept;
  m_querySent = querySent;
}

void ASTMSession::EndSendSession() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_established) return;
    m_established = false;
  }
  m_worker.release();
}

void ASTMSession::EndQuerySession() {
  bool querySent = false;
  {
    std::lock_guard lock(m_mutex);
    // Both flags are cleared in any case; an answer is awaited only for a query sent on a line
    // that is still established.
    querySent = m_querySent && m_established;
    m_querySent = false;
    m_established = false;
  }
  if (!querySent) {
    m_worker.release();
    return;
  }
  m_records.awaitAnswer([this] { m_worker.releaseAndAwaitAnswer(); });
}

void ASTMSession::AbortSession() {
  {
    std::lock_guard lock(m_mutex);
    m_established = false;
    m_querySent = false;
  }
  m_worker.abort();
}

void ASTMSession::cancelCalls() { m_worker.cancel(); }

void ASTMSession::resumeCalls() { m_worker.resume(); }

}  // namespace platform::astm
