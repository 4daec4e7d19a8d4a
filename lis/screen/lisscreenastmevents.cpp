/*
 * Turns the LIS manager's channel events into calls on the listener. Error events go to the
 * listener with this class's trail appended, the begin and end of a data reception pass through as
 * DataReceive, and successful-send events hand the acknowledged record to the shared result queue.
 * Building an instance makes it the process-wide error reporter. Any platform::Error raised while
 * handling an event is told as an error, and the event is answered false.
 */
#include "lis/screen/lisscreenastmevents.h"

#include "lis/manager/lismgrtypes.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultqueuemanager.h"
#include "platform/astm/recorddictionary.h"
#include "platform/core/error.h"

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenASTMEvents");
const QString kProcedure = QStringLiteral("ISubscriber_OnPublisherEvent");
}  // namespace

LISScreenASTMEvents::LISScreenASTMEvents() { g_objLISErrorReporter() = this; }

LISScreenASTMEvents::~LISScreenASTMEvents() {
  // The global is cleared only while it still points here, so a newer instance that has since
  // taken the slot stays registered.
  if (g_objLISErrorReporter() == this) g_objLISErrorReporter() = nullptr;
}

// Matches by substring, so any trail that contains one of these names anywhere counts as a send.
bool LISScreenASTMEvents::isSendFailure(const QString& source) {
  return source.contains(QLatin1String("ILISMgrCommand_SendResults")) ||
         source.contains(QLatin1String("m_objResultsTimer_TimerExpired")) ||
         source.contains(QLatin1String("ResultQueueManager::SendQueue"));
}

void LISScreenASTMEvents::raiseError(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString) {
  if (m_listener) m_listener->ErrorEvent(lErrNo, sErrSrc, sAddlString);
}

void LISScreenASTMEvents::ReportSendFailure(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString) {
  raiseError(lErrNo, sErrSrc + platform::spacedTrailEntry(kClass, kProcedure), sAddlString);
}

bool LISScreenASTMEvents::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  using namespace hostlink;
  try {
    switch (lEventID) {
      case LIS_MGR_EVENT_ERROR: {
        if (vData.metaType() != QMetaType::fromType<typeErrorInfo>())
          throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
        const typeErrorInfo info = vData.value<typeErrorInfo>();
        const auto& queue = g_objResultQueueManager();
        // A send error is dropped only when a queue exists and NoteSendFailure answers false; with
        // no queue, every send error is still raised.
        if (isSendFailure(info.Source) && queue && !queue->NoteSendFailure()) break;  // told already
        raiseError(info.Number, info.Source + platform::spacedTrailEntry(kClass, kProcedure), info.AdditionalString);
        break;
      }
      case LIS_MGR_EVENT_BEGIN_DATA_RECEIVE:
      case LIS_MGR_EVENT_END_DATA_RECEIVE:
        if (m_listener) m_listener->DataReceive(lEventID);
        break;
      case LIS_MGR_EVENT_SUCCESSFUL_SENDS: {
        const auto sent = platform::astm::RecordDictionary::recordIn(vData);
        if (!sent) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
        if (const auto& queue = g_objResultQueueManager()) queue->UpdateResultsSent(sent);
        break;
      }
      default: break;
    }
  } catch (platform::Error& e) {
    // No additional string is passed; the source gets the same class and procedure trail as the
    // manager's own errors.
    raiseError(e.number(), e.source() + platform::spacedTrailEntry(kClass, kProcedure), QString());
    return false;
  }
  return true;
}

}  // namespace hostpanel
