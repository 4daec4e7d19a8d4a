#include "results/qcevaluationlink.h"

// The QC rule evaluation's driver object is not part of the build yet: until it is, control results
// are finished with their control level row but not evaluated against the QC rules.

namespace reckoner {

QCEvaluationLink::QCEvaluationLink() = default;
QCEvaluationLink::~QCEvaluationLink() = default;

void QCEvaluationLink::Init(const std::shared_ptr<platform::db::Connection>&) {}
void QCEvaluationLink::EventChannelForErrorMonitor(const std::shared_ptr<platform::IEventChannel>&) {}
void QCEvaluationLink::ProcessControlResultForQC(int32_t) {}
void QCEvaluationLink::release() { m_verdictors.reset(); }

}  // namespace reckoner
