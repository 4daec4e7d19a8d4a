/*
 * Drives QC for one control result: the archive made at Init is pointed at the result, and its run
 * status chooses the path. A ready run is evaluated result by result; each result gets a fresh
 * VerdictorsEvaluate, filled by RuleSelection from the archive and the shared z-score lists and
 * then stored. A ready, short or overfull run then has its status saved, a failure message
 * published and possibly a report printed. Init must come before ProcessControlResultForQC, and
 * errors go out through ErrorChannel, which needs the channel set beforehand.
 */
#include "qcevaluation/verdictors.h"

#include <limits>
#include <vector>

#include "database/factory.h"
#include "database/iqcsupportarchive.h"
#include "platform/core/eventchannel.h"
#include "qcevaluation/archiverulesource.h"
#include "qcevaluation/evaluationrecorder.h"
#include "qcevaluation/ruleselection.h"
#include "qcevaluation/verdictorserrors.h"
#include "qcevaluation/verdictorsevaluate.h"
#include "reports/reportmanagerfactory.h"

namespace verdictors {

using namespace globals;
using platform::Error;

namespace {

const QString kClassName = QStringLiteral("Verdictors");

std::shared_ptr<strongbox::IQCSupportArchive> archiveFromDatabaseLibrary() {
  return strongbox::Factory().CreateQCSupportArchive();
}

bool endsTheRun(enumQCRunStatus status) {
  return status == QC_RUN_TOO_FEW_RESULTS || status == QC_RUN_TOO_MANY_RESULTS || status == QC_RUN_READY;
}

Error objectNotSet() { return Error::runtime(platform::RuntimeError::ObjectVariableNotSet); }

}  // namespace

Verdictors::Verdictors(ArchiveMaker makeArchive)
    : m_makeArchive(makeArchive ? std::move(makeArchive) : ArchiveMaker(archiveFromDatabaseLibrary)) {}

Verdictors::~Verdictors() {
  // Members would otherwise go in reverse declaration order; these resets release the archive
  // first, then the channel, then the report manager.
  m_archive.reset();
  m_errorChannel.reset();
  m_reportManager.reset();
}

strongbox::IQCSupportArchive& Verdictors::archive() const {
  // Any use before a successful Init ends here with the runtime error ObjectVariableNotSet.
  if (!m_archive) throw objectNotSet();
  return *m_archive;
}

void Verdictors::Init(const std::shared_ptr<platform::db::Connection>& cnDBConnection) {
  kVerdictorsTrail.plain("Init", [&] {
    std::shared_ptr<strongbox::IQCSupportArchive> archive = m_makeArchive();
    // A null archive raises before anything is replaced, so the previous archive, connection and
    // report manager stay in place.
    if (!archive) throw objectNotSet();
    m_archive = std::move(archive);
    m_archive->SetupDBConnection(cnDBConnection);
    m_reportManager = docuforge::ReportManagerFactory::CreateReportManager();
  });
}

void Verdictors::EventChannelForErrorMonitor(std::shared_ptr<platform::IEventChannel> channel) {
  kVerdictorsTrail.plain("EventChannelForErrorMonitor", [&] { m_errorChannel = std::move(channel); });
}

void Verdictors::ProcessControlResultForQC(int32_t lControlResultID) {
  // Cleared before the try, so an error published before the archive names the test carries an
  // empty name rather than the previous call's.
  m_testName.clear();
  try {
    m_resultIndex = 0;
    m_currentResultID = lControlResultID;
    archive().Init(lControlResultID);
    m_testName = archive().GetTestName();
    const enumQCRunStatus runStatus = archive().QCRunStatus();
    if (runStatus == QC_RUN_READY) evaluateReadyRun();
    // Any other status only terminates the archive: nothing is stored, published or printed.
    if (endsTheRun(runStatus)) {
      // When a ready run had results, the archive was last initialised on the run's last result,
      // because ProcessVerdictors re-inits it for each one.
      archive().UpdateRunStatus(runStatus);
      LogFailedMessage();
      PrintQCReport();
    }
    archive().Terminate();
  } catch (Error& error) {
    // Without an archive the error cannot be handled here either: it goes to the caller.
    archive().Terminate();
    ErrorChannel(error.number(), error.source() + platform::spacedTrailEntry(kClassName, QStringLiteral("ProcessControlResultForQC")),
                 m_testName);
  }
}

void Verdictors::evaluateReadyRun() {
  m_ruleCriteria = archive().RuleCriteria();
  m_numberOfControls = archive().NumberOfControls();
  const std::vector<int32_t> resultIDs = archive().GetResultIDs();
  // Positions 0 to 32767 are evaluated. A 32769th result raises Overflow only after the first
  // 32768 evaluations were already stored.
  for (size_t position = 0; position < resultIDs.size(); ++position) {
    // The position is counted as a 16-bit integer.
    if (position > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
      throw Error::runtime(platform::RuntimeError::Overflow);
    m_resultIndex = static_cast<int16_t>(position);
    m_currentResultID = resultIDs[position];
    ProcessVerdictors();
  }
}

void Verdictors::ProcessVerdictors() {
  kVerdictorsTrail.plain("ProcessVerdictors", [&] {
    // A new evaluation per result, so no rule status or failed mark carries over to the next
    // result; the z-score lists, criteria and number of controls do carry over.
    VerdictorsEvaluate evaluation;
    evaluation.Init();
    EvaluationRecorder recorder(evaluation);
    archive().Init(m_currentResultID);
    ArchiveRuleSource source(archive());
    RuleSelection(source, recorder, m_zScores, m_ruleCriteria, m_numberOfControls, m_resultIndex)
        .DetermineAcceptanceCriteria();
    typeEvaluateData record = kVerdictorsTrail.plain("GetEvaluateData", [&] { return recorder.GetEvaluateData(); });
    // Stored before the next result is judged; a later error in the run does not undo it.
    archive().UpdateEvaluationStatus(record);
  });
}

void Verdictors::LogFailedMessage() {
  try {
    const enumQCRunStatus finalStatus = archive().FinalRunStatus();
    m_testName = archive().GetTestName();
    int32_t number = 0;
    // A failed run picks its message by criteria. Any other final status, such as a passed run,
    // returns without publishing.
    switch (finalStatus) {
      case QC_RUN_FAILED:
        number = m_ruleCriteria == RULE_CRITERIA_SINGLE_RULE ? kRunFailedSingleRule : kRunFailedMultiRules;
        break;
      case QC_RUN_TOO_FEW_RESULTS: number = kRunTooFewResults; break;
      case QC_RUN_TOO_MANY_RESULTS: number = kRunTooManyResults; break;
      default: return;
    }
    ErrorChannel(number, kClassName + QStringLiteral("::LogFailedMessage"), m_testName);
  } catch (Error& error) {
    // The error is published here rather than raised, so the caller still goes on to
    // PrintQCReport.
    archive().Terminate();
    ErrorChannel(error.number(), error.source() + platform::spacedTrailEntry(kClassName, QStringLiteral("LogFailedMessage")),
                 m_testName);
  }
}

void Verdictors::PrintQCReport() {
  kVerdictorsTrail.plain("PrintQCReport", [&] {
    const bool print = archive().PrintQCReport();
    const int32_t runID = archive().RunID();
    if (!print) return;
    // The report manager is required only when the configuration asks for a printed report.
    if (!m_reportManager) throw objectNotSet();
    m_reportManager->PrintReport(globals::Verdictors, runID, nullptr, 0.0, 0.0);
  });
}

void Verdictors::ErrorChannel(int32_t lNumber, const QString& sSource, QString sAdditional) {
  kVerdictorsTrail.plain("ErrorChannel", [&] {
    // A platform runtime error goes out under the library's own number, its number kept in the text.
    if (lNumber > 0) {
      // For example, number 9 with text "ABC" goes out as kVerdictorsError with the text "ABC  9".
      sAdditional += QStringLiteral("  ") + QString::number(lNumber);
      lNumber = kVerdictorsError;
    }
    // Without a channel, this raises objectNotSet from inside the caller's handler, so the error
    // reaches the caller of ProcessControlResultForQC.
    if (!m_errorChannel) throw objectNotSet();
    platform::publishError(*m_errorChannel, lNumber, sSource, sAdditional);
  });
}

}  // namespace verdictors
