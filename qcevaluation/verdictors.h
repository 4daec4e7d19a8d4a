#pragma once
// The QC rule evaluation object of the process. Result calculation hands it its own database
// connection (Init) and its error channel, then calls ProcessControlResultForQC for every finished
// control result of a test with online QC. The object finds or opens the result's QC run and, when the
// run is complete, judges each valid result of the run by its test's rules, stores one evaluation per
// result and the run's outcome, publishes a failed or short run on the error channel and asks the
// report writer for the QC rules report when the configuration prints QC automatically.
//
// ProcessControlResultForQC never raises what goes wrong inside it: every error is published on the
// error channel as event 9 (a platform runtime number as 0x80047E38, the number appended to the
// additional text). Only an error that cannot be published (no channel, a subscriber that raises,
// no Init yet) reaches the caller.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "globals/varenluxglobals.h"
#include "qcevaluation/zscorelists.h"

namespace platform {
class IEventChannel;
}
namespace platform::db {
class Connection;
}
namespace strongbox {
class IQCSupportArchive;
}
namespace docuforge {
class IReportManager;
}

namespace verdictors {

class Verdictors {
 public:
  using ArchiveMaker = std::function<std::shared_ptr<strongbox::IQCSupportArchive>()>;

  // The process's object comes from VerdictorsFactory. Without a maker the QC support archive comes
  // from the database access library's Factory; tests hand in their own.
  explicit Verdictors(ArchiveMaker makeArchive = {});
  ~Verdictors();
  Verdictors(const Verdictors&) = delete;
  Verdictors& operator=(const Verdictors&) = delete;

  // QC for one finished control result. Publishes its errors instead of raising them.
  void ProcessControlResultForQC(int32_t lControlResultID);
  // The channel on which every error event goes out; a later set replaces it.
  void EventChannelForErrorMonitor(std::shared_ptr<platform::IEventChannel> channel);
  // A new QC support archive on the caller's open connection and a new report manager, replacing the
  // earlier ones; the error channel stays. Failures are raised.
  void Init(const std::shared_ptr<platform::db::Connection>& cnDBConnection);

 private:
  void evaluateReadyRun();
  void ProcessVerdictors();
  void LogFailedMessage();
  void PrintQCReport();
  void ErrorChannel(int32_t lNumber, const QString& sSource, QString sAdditional);
  strongbox::IQCSupportArchive& archive() const;

  ArchiveMaker m_makeArchive;
  // Released in this order when the object goes: archive, channel, report manager.
  std::shared_ptr<strongbox::IQCSupportArchive> m_archive;
  std::shared_ptr<platform::IEventChannel> m_errorChannel;
  std::shared_ptr<docuforge::IReportManager> m_reportManager;

  // Working state of one call; criteria and number of controls keep their last values between calls.
  int32_t m_currentResultID = 0;
  globals::enumRuleCriteria m_ruleCriteria = globals::RULE_CRITERIA_NO_ONLINE_QC;
  globals::enumNumberOfControls m_numberOfControls = static_cast<globals::enumNumberOfControls>(0);
  int16_t m_resultIndex = 0;
  ZScoreLists m_zScores;
  QString m_testName;
};

}  // namespace verdictors
