#pragma once
// The library-wide references: the one send queue (made by the control panel's Init, gone with that
// panel) and the subscriber that tells the host of LIS errors (the LIS event subscriber, while it
// lives). Everything runs on the host's thread.
#include <memory>

namespace hostpanel {

class ResultQueueManager;
class LISScreenASTMEvents;

// The current send queue; null before the first control panel's Init and after it is destroyed.
std::shared_ptr<ResultQueueManager>& g_objResultQueueManager();
// Where a send that failed before it reached the LIS manager is reported; null when nobody listens.
LISScreenASTMEvents*& g_objLISErrorReporter();

}  // namespace hostpanel
