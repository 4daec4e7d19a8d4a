#include "results/main.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"

#include <limits>

namespace reckoner {

namespace {
// A product of 32-bit integers, failing with Overflow (6) as the runtime does.
int32_t multiplyLong(int64_t left, int64_t right) {
  const int64_t product = left * right;
  if (product > std::numeric_limits<int32_t>::max() || product < std::numeric_limits<int32_t>::min())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return static_cast<int32_t>(product);
}
}  // namespace

Main::Main()
    : m_context(std::make_unique<MainContext>()),
      m_samples(*m_context),
      m_adjustments(*m_context),
      m_doses(*m_context, m_samples),
      m_kitAdjustment(*m_context, m_samples, m_adjustments, m_doses),
      m_intake(*m_context, m_samples, m_adjustments, m_doses, m_kitAdjustment),
      m_ratioTests(*m_context),
      m_statusRecords(*m_context),
      m_tubeModel(*m_context) {
  m_context->sampleFinishing = [this](int32_t lSampleID) { m_ratioTests.sampleFinishing(lSampleID); };
}

Main::~Main() = default;

void Main::setEventListener(IMainEvents* listener) { m_context->setListener(listener); }

void Main::setTubeFollower(std::function<bool(int32_t lSampleID)> followsTubeOf) {
  m_context->followsTubeOf = std::move(followsTubeOf);
}

void Main::setKitWaitHolder(KitWaitHolder* holder) { m_context->kitWaits = holder; }

std::shared_ptr<platform::IEventChannel> Main::m_objErrorChannel() const { return m_context->errors.channel(); }

void Main::m_objErrorChannel(std::shared_ptr<platform::IEventChannel> channel) {
  m_context->errors.setChannel(std::move(channel));
}

void Main::CurrentSampleID(int32_t lSampleID) { m_context->currentSampleID = lSampleID; }

int32_t Main::CorrectedCPS() const { return m_context->correctedCPS; }
uint64_t Main::handlingFailures() const { return m_context->errors.handlingFailures(); }
void Main::gatherResultSaves(bool gather) { m_context->gatherResultSaves(gather); }

void Main::runAsOneUnit(const QString& procedure, const std::function<void()>& body) {
  m_context->storeAsOneUnit(procedure, body);
}

void Main::whenUnitKept(std::function<void()> event) { m_context->raiseOrDefer(std::move(event)); }

bool Main::statusRecordStored(const QString& message, int32_t record) {
  return m_context->errors.guard(QStringLiteral("statusRecordStored"), false,
                                 [&] { return m_statusRecords.isStored(message, record); });
}

void Main::noteStatusRecordStored(const QString& message, int32_t record) {
  m_context->errors.guard(QStringLiteral("noteStatusRecordStored"), [&] { m_statusRecords.noteStored(message, record); });
}

std::optional<StoredTubeModel::Row> Main::storedTubeModel() {
  return m_context->errors.guard(QStringLiteral("storedTubeModel"), std::optional<StoredTubeModel::Row>{},
                                 [&] { return m_tubeModel.read(); });
}

void Main::storeTubeModel(const QString& message, const QString& model) {
  m_context->errors.guard(QStringLiteral("storeTubeModel"), [&] { m_tubeModel.write(message, model, platform::Clock::utcSeconds()); });
}

void Main::noteRunBegun() {
  m_context->errors.guard(QStringLiteral("noteRunBegun"), [&] { m_tubeModel.noteRunBegun(); });
}

bool Main::onOwnConnection(const QString& procedure, const std::function<void(platform::db::Connection&)>& step) {
  return m_context->errors.guard(procedure, false, [&] {
    step(*m_context->data().GetDBConnection());
    return true;
  });
}

bool Main::runBegunWithoutMessage() {
  return m_context->errors.guard(QStringLiteral("runBegunWithoutMessage"), false,
                                 [&] { return m_tubeModel.runBegunWithoutMessage(); });
}

int32_t Main::CurrentDecisionCount() {
  return m_context->errors.guard(QStringLiteral("CurrentDecisionCount"), int32_t{0}, [&]() -> int32_t {
    const ConfigParameters& config = m_context->configParameters;
    if (m_context->preCount <= config.Attenuation_Factor()) return 0;
    const int32_t counts =
        multiplyLong(multiplyLong(config.Hardware_Factor(), m_context->preCount), config.Attenuation_Factor());
    return platform::VariantConvert::roundToLong(counts * config.PMT_Multiplier());
  });
}

int32_t Main::CurrentDarkCount() {
  return m_context->errors.guard(QStringLiteral("CurrentDarkCount"), int32_t{0}, [&] {
    const ConfigParameters& config = m_context->configParameters;
    const int32_t counts = multiplyLong(config.Hardware_Factor(), m_context->darkCount);
    return platform::VariantConvert::roundToLong(counts * config.PMT_Multiplier());
  });
}

void Main::EventChannelForErrorMonitor(std::shared_ptr<platform::IEventChannel> channel) {
  m_context->errors.setChannel(channel);
  // Raised to the caller unchanged; the channel is kept all the same.
  m_context->qcEvaluation.EventChannelForErrorMonitor(channel);
}

globals::typeSampleInfo Main::RetrieveSample(int16_t nSequenceNumber, int16_t nSampleCupNumber,
                                             globals::enumStatus enStatus) {
  return m_samples.RetrieveSample(nSequenceNumber, nSampleCupNumber, enStatus);
}

int16_t Main::RetrieveSampleCup(int32_t lSampleID) { return m_samples.RetrieveSampleCup(lSampleID); }

globals::typeControlInfo Main::RetrieveControlNameAndID(int32_t lSampleID) {
  return m_samples.RetrieveControlNameAndID(lSampleID);
}

int32_t Main::RetrieveKit(int32_t lTestID, int16_t nTestUnitLot, int16_t nReagentLot) {
  return m_samples.RetrieveKit(lTestID, nTestUnitLot, nReagentLot);
}

int16_t Main::RetrieveReagentLot(int32_t lKitID) { return m_samples.RetrieveReagentLot(lKitID); }

globals::typeAdjustorLevel Main::RetrieveAdjustorLevel(int32_t lSampleID, int32_t lKitID) {
  return m_adjustments.RetrieveAdjustorLevel(lSampleID, lKitID);
}

bool Main::KillAdjustment(int32_t lSampleID) { return m_adjustments.KillAdjustment(lSampleID); }

globals::typeAdjustmentStatus Main::RetrieveAdjustmentStatus(int32_t lKitID, bool bInProgress,
                                                             int32_t lAdjustmentHistoriesID) {
  return m_adjustments.RetrieveAdjustmentStatus(lKitID, bInProgress, lAdjustmentHistoriesID);
}

globals::typeSampleInfo Main::CreateSample(int16_t nSequenceNumber, int16_t nSampleCupNumber,
                                           globals::enumSampleType enType, globals::enumStatus enStatus) {
  return m_samples.CreateSample(nSequenceNumber, nSampleCupNumber, enType, enStatus);
}

int32_t Main::CreatePatient(int32_t lSampleID) { return m_samples.CreatePatient(lSampleID); }

globals::typeResultID Main::CreateResult(int32_t lSampleID, int32_t lKitID, int16_t nTestUnitLot,
                                         globals::enumSampleType enType, globals::enumStatus enStatus) {
  return m_samples.CreateResult(lSampleID, lKitID, nTestUnitLot, enType, enStatus);
}

int32_t Main::CreateAdjustment(int32_t lKitID, int32_t enStatus) {
  return m_adjustments.CreateAdjustment(lKitID, enStatus);
}

bool Main::UpdateSampleStatus(int32_t lSampleID, globals::enumStatus enStatus, int16_t nSampleSeqNum) {
  return m_samples.UpdateSampleStatus(lSampleID, enStatus, nSampleSeqNum);
}

bool Main::UpdateAdjustmentStatus(int32_t lAdjustmentHistoriesID, int32_t enStatus) {
  return m_adjustments.UpdateAdjustmentStatus(lAdjustmentHistoriesID, enStatus);
}

bool Main::UpdateAdjustorStatus(int32_t lAdjustorSamplesID, int32_t enStatus, int32_t lSampleID,
                                int32_t lAdjustmentHistoriesID) {
  return m_adjustments.UpdateAdjustorStatus(lAdjustorSamplesID, enStatus, lSampleID, lAdjustmentHistoriesID);
}

bool Main::UpdateResultStatus(int32_t lResultID, globals::enumStatus enStatus, int32_t lAdjustmentHistoryID) {
  return m_samples.UpdateResultStatus(lResultID, enStatus, lAdjustmentHistoryID);
}

bool Main::UpdateResultTempStatus(int32_t lResultID, globals::enumTempStatus enStatus) {
  return m_samples.UpdateResultTempStatus(lResultID, enStatus);
}

globals::typeTubeInfo Main::UpdateTubeInfo(int32_t lResultID) { return m_samples.UpdateTubeInfo(lResultID); }

void Main::UpdateCorrectedCPSResult(int32_t lResultID, int32_t lDiluentFactorID, globals::enumTempStatus enTempStatus) {
  m_intake.UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, enTempStatus);
}

void Main::InstrumentDataRetrieval(QVariant& vTestResults) { m_intake.InstrumentDataRetrieval(vTestResults); }

bool Main::AssignKit(int32_t lResultID, int32_t lKitID, int16_t nReagentLot) {
  return m_intake.assignKit(lResultID, lKitID, nReagentLot);
}

void Main::CalculateHeldReading(int32_t lResultID, const HeldReading& reading) {
  m_intake.calculateHeldReading(lResultID, reading);
}

bool Main::CheckForCompleteSample(int32_t lSampleID) { return m_samples.CheckForCompleteSample(lSampleID); }

globals::typeReagentSeverity Main::GetReagentSeverity(int32_t lKitID, bool bComplete) {
  return m_doses.GetReagentSeverity(lKitID, bComplete);
}

void Main::ProcessRatioTests(int32_t lSampleID) { m_ratioTests.ProcessRatioTests(lSampleID); }

void Main::ErrorChannel(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) {
  m_context->errors.publish(lNumber, sSource, sAdditionalString);
}

}  // namespace reckoner
