/*
 * Forwards QC evaluation calls to the shared evaluation object that Init obtains; the forwarding
 * calls do nothing before Init or after release.
 */
#include "results/qcevaluationlink.h"

#include "qcevaluation/verdictors.h"
#include "qcevaluation/verdictorsfactory.h"

namespace reckoner {

QCEvaluationLink::QCEvaluationLink() = default;
QCEvaluationLink::~QCEvaluationLink() = default;

// Must come first. Calling it again takes the object anew and hands it the new connection.
void QCEvaluationLink::Init(const std::shared_ptr<platform::db::Connection>& connection) {
  // The factory is needed only to reach the process's one evaluation object.
  m_verdictors = verdictors::VerdictorsFactory().CreateVerdictors();
  m_verdictors->Init(connection);
}

void QCEvaluationLink::EventChannelForErrorMonitor(const std::shared_ptr<platform::IEventChannel>& channel) {
  if (m_verdictors) m_verdictors->EventChannelForErrorMonitor(channel);
}

void QCEvaluationLink::ProcessControlResultForQC(int32_t lControlResultID) {
  if (m_verdictors) m_verdictors->ProcessControlResultForQC(lControlResultID);
}

// From here on the forwarding calls return without effect until Init runs again.
void QCEvaluationLink::release() { m_verdictors.reset(); }

}  // namespace reckoner
