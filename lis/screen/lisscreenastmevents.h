#pragma once
// The subscriber on the LIS manager's channel: it books the acknowledged ids (event 8) through the
// send queue and tells the host of the manager's errors (event 1) and of the LIS's data receptions
// (events 2 and 3). It never raises to the channel: a failure of its own becomes an ErrorEvent and
// the event is answered False.
//
// A send that keeps failing (the LIS away, the line dead) is told once per outage: an error event of
// a send is passed on only when it is the first since the LIS last acknowledged a result. Errors
// of receptions and queries always pass.
#include "lis/screen/ilisscreenevents.h"
#include "platform/core/eventchannel.h"

namespace hostpanel {

class LISScreenASTMEvents : public platform::ISubscriber {
 public:
  LISScreenASTMEvents();
  ~LISScreenASTMEvents() override;
  LISScreenASTMEvents(const LISScreenASTMEvents&) = delete;
  LISScreenASTMEvents& operator=(const LISScreenASTMEvents&) = delete;

  void setEventListener(ILISScreenEvents* listener) { m_listener = listener; }
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

  // A send that failed before it reached the manager, told as the manager's own error events are.
  void ReportSendFailure(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString);
  // Whether an error event's trail is that of a send (refused, or failed on the manager's timer).
  static bool isSendFailure(const QString& source);

 private:
  void raiseError(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString);
  ILISScreenEvents* m_listener = nullptr;
};

}  // namespace hostpanel
