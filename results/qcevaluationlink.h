#pragma once
// Result calculation's hold on the QC rule evaluation: the one evaluation object of the process, set to
// work on Main's own database connection so that it sees the rows Main has just saved, and to publish
// on Main's error channel. It never raises to the result road.
#include <cstdint>
#include <memory>

namespace platform {
class IEventChannel;
}
namespace platform::db {
class Connection;
}
namespace verdictors {
class Verdictors;
}

namespace reckoner {

class QCEvaluationLink {
 public:
  QCEvaluationLink();
  ~QCEvaluationLink();

  // Takes the process's evaluation object and hands it the connection; failures are raised.
  void Init(const std::shared_ptr<platform::db::Connection>& connection);
  void EventChannelForErrorMonitor(const std::shared_ptr<platform::IEventChannel>& channel);
  void ProcessControlResultForQC(int32_t lControlResultID);
  // Drops this Main's reference; the object itself lives on for the process.
  void release();

 private:
  std::shared_ptr<verdictors::Verdictors> m_verdictors;
};

}  // namespace reckoner
