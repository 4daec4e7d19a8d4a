#pragma once
// The object of a started LIS session: it handles the record layer's events (everything the LIS
// sends), runs the send and query sessions the command's timers start, books what the LIS
// acknowledged as soon as it did, and is the one place that publishes LIS events. Everything runs on
// the LIS manager's thread.
//
// Record handlers return normally to the record layer: their failures become LIS event 1. The
// session steps (ProcessLISSend, ProcessLISQuery and their helpers) raise to the timer handlers.
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/processinterfaces.h"
#include "platform/astm/astmsingletons.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <memory>

namespace hostlink {

class LISMgrDAWrapper;
class ProcessHandshaking;
class ReceivedMessages;
class ResultBooking;

class Manager {
 public:
  // The order and result objects come from their factories; the handshaking object is the
  // manager's own. Raises what the creation of its parts raises.
  Manager(std::unique_ptr<IProcessOrders> orders, std::unique_ptr<IProcessResults> results,
          std::shared_ptr<LISMgrDAWrapper> wrapper = nullptr);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  const std::shared_ptr<platform::astm::ASTMRecordManager>& m_objASTMManager() const { return m_recordManager; }

  void m_objASTMManager_ReceiveDataBegin();
  void m_objASTMManager_ReceiveDataEnd();
  void m_objASTMManager_ErrorFromLIS(const QString& sErrorNumber, const QString& sErrorSource,
                                     const QString& sErrorDescription);
  void m_objASTMManager_ValidateHandshaking(const platform::astm::RecordPtr& dctHeader, bool& bValid);
  void m_objASTMManager_ValidatePatient(const platform::astm::RecordPtr& dctPatient, bool& bValid);
  void m_objASTMManager_ValidateOrder(const platform::astm::RecordPtr& dctOrder, bool& bValid);
  void m_objASTMManager_ValidateTerminator(const platform::astm::RecordPtr& dctTerminator, bool& bValid);

  // Sends the results of the ids still owed to the LIS; those it acknowledged before are answered as
  // owed nothing (event 8), neither sent nor booked again.
  void ProcessLISSend(const platform::astm::RecordPtr& dctResultsToSend);
  void ProcessLISQuery(const QString& sAccessionNum);
  void QueryResponse();
  void ProcessTermCode(QString& sTermCode);
  void NotifySuccessfulSends(const QStringList& colResultStatus);
  // At the start: the results a stopped host sent without hearing the LIS's answer stay tagged, to be
  // sent again; the LIS line's log names each and why, and a note (event 1) names those whose last frame
  // went, which the LIS may receive twice. A failure to do so is event 1 as well.
  void SettleSendsUnanswered();
  // At the start: the messages of the LIS kept before the answer to their last frame and not handled (the
  // host stopped first, or their handling could not be ended) are handled now, oldest first, each once.
  // A failure to do so is event 1; they are then handled at a later start.
  void HandleMessagesKept();
  void LISMgrEventChannel(int32_t lErrorNumber, const QString& sErrorSource, const QString& sErrorDescription,
                          const QString& bQueryError);

  bool foundFlag() const { return m_found; }

 private:
  class Events;
  void publish(int32_t eventId, QVariant data);
  // The ids of the request still owed to the LIS (the request itself when all are); the others are
  // kept in m_notOwed for the answer, and named in the LIS line's log.
  platform::astm::RecordPtr OwedOf(const platform::astm::RecordPtr& dctResultsToSend);
  // A record handler's failure, published as event 1.
  void handlerFailed(platform::Error& e, const char* procedure);
  // "result N of sample A" (or "result N" without an accession): how the lab is told of a result.
  QString resultNamed(int32_t resultId);
  // Says in the LIS line's log that the host's stop left these results, still tagged, to the next start.
  void leftByTheStop(const platform::astm::RecordPtr& results, const QString& how);
  // The note (event 1) that these results, sent again, may reach the LIS twice.
  void sayMayReachTwice(const QStringList& named, const QString& procedure);

  platform::astm::ASTMSingletons m_singletons;
  std::shared_ptr<platform::astm::ASTMRecordManager> m_recordManager;
  std::unique_ptr<Events> m_events;
  std::shared_ptr<LISMgrDAWrapper> m_wrapper;
  std::unique_ptr<ProcessHandshaking> m_handshaking;
  std::unique_ptr<IProcessOrders> m_orders;
  std::unique_ptr<IProcessResults> m_results;
  std::unique_ptr<ResultBooking> m_booking;
  std::shared_ptr<ReceivedMessages> m_received;
  QList<std::pair<int32_t, QVariant>> m_heldEvents;  // published while a kept message's unit is open
  bool m_ownSession = false;  // a send or query session of ours is under way (the LIS's messages may come meanwhile)
  bool m_found = false;
  QList<int32_t> m_ownNotes;  // the results whose note of going the message in hand made itself
  bool m_unansweredKeepNotes = false;  // the message being settled may be the LIS's though unanswered
  QList<int32_t> m_notOwed;             // of the send under way: ids acknowledged before, not sent again
  QList<int32_t> m_askedAgain;          // of the send under way: resends a person asked for
};

}  // namespace hostlink
