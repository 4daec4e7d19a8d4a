/*
 * Function-local statics give each global one instance, created on first use; callers assign
 * through the returned reference.
 */
#include "lis/screen/modglobals.h"

namespace hostpanel {

std::shared_ptr<ResultQueueManager>& g_objResultQueueManager() {
  static std::shared_ptr<ResultQueueManager> queue;
  return queue;
}

LISScreenASTMEvents*& g_objLISErrorReporter() {
  static LISScreenASTMEvents* reporter = nullptr;
  return reporter;
}

}  // namespace hostpanel
