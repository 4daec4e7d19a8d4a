#pragma once
// One conversation with the LIS from our side: establish the line, send a message, end. Every
// call blocks its caller until the line has answered; the line itself runs on the link's thread.
//
// Session states: idle -> established (EstablishSession) -> idle again after EndSendSession,
// EndQuerySession or AbortSession, or when the line was lost while sending.
#include <QString>
#include <QStringList>
#include <mutex>

namespace platform::astm {

class LinkWorker;
class ASTMRecordManager;

class ASTMSession {
 public:
  ASTMSession(LinkWorker& worker, ASTMRecordManager& recordManager) : m_worker(worker), m_records(recordManager) {}

  // True when the LIS granted the line.
  bool EstablishSession();
  // Why the line is not open, when it is not (empty: it is, or it was never tried).
  QString LineProblem() const;
  // After TransmitResults: one text per result record, in the message's order: "R|<record key>|TRUE"
  // when the whole message got through, "R|<record key>|FALSE|<why>" when it did not.
  QStringList RecordSendStatus() const;
  // After a TransmitResults that did not get through: its last frame went out unrefused, so the LIS may
  // hold the message though its acknowledgement never reached us.
  bool LastMessageMayBeHeld() const;
  void EndSendSession();
  // Ends the query's session and returns once the LIS's answer has arrived and its events have
  // run on this thread, or once the LIS failed to answer in time (reported by ErrorFromLIS).
  void EndQuerySession();
  void AbortSession();
  // From any thread: the call another thread is blocked in (EstablishSession, a transmission,
  // EndQuerySession) ends at once as failed, cancelled, and later ones fail at once until
  // resumeCalls(). For a stop that must not wait until the protocol gives up on a silent LIS.
  void cancelCalls();
  void resumeCalls();

  // For the record manager.
  bool isEstablished() const;
  void messageOutcome(const QStringList& statuses, bool lineKept, bool querySent, bool mayBeHeld = false);

 private:
  LinkWorker& m_worker;
  ASTMRecordManager& m_records;
  mutable std::mutex m_mutex;
  bool m_established = false;
  bool m_querySent = false;
  bool m_mayBeHeld = false;
  QStringList m_statuses;
};

}  // namespace platform::astm
