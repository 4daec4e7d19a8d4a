/*
 * Records each listener call from Main as a RecordedEvent, in call order, and answers two of them
 * by calling back into Main. CheckTemperatureHistory may call UpdateCorrectedCPSResult, and
 * SampleComplete of a patient sample may call ProcessRatioTests. Each event is stored before its
 * call-back runs, so any event Main raises inside that call-back comes after it. That is why a
 * finished result reads T, R, then S in briefs().
 */
#include "results/tests/recordinghomemain.h"

namespace reckoner::testing {

// Only result and sample events carry their status in the text. The empty return is reached only
// if kind holds a value outside the enum.
QString RecordedEvent::brief() const {
  switch (kind) {
    case CheckTemperatureHistory: return QStringLiteral("T%1").arg(id);
    case ResultComplete: return QStringLiteral("R%1/%2").arg(id).arg(status);
    case SampleComplete: return QStringLiteral("S%1/%2").arg(id).arg(status);
    case AdjustmentComplete: return QStringLiteral("A%1").arg(id);
  }
  return {};
}

QStringList RecordingHomeMain::briefs() const {
  QStringList list;
  for (const RecordedEvent& event : events) list << event.brief();
  return list;
}

std::vector<RecordedEvent> RecordingHomeMain::ofKind(RecordedEvent::Kind kind) const {
  std::vector<RecordedEvent> found;
  for (const RecordedEvent& event : events)
    if (event.kind == kind) found.push_back(event);
  return found;
}

// The event is recorded before answering, so an R event raised inside UpdateCorrectedCPSResult
// follows this T event.
void RecordingHomeMain::CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) {
  RecordedEvent event;
  event.kind = RecordedEvent::CheckTemperatureHistory;
  event.id = lResultID;
  event.diluentFactorId = lDiluentFactorID;
  events.push_back(event);
  // Recovery mode is checked before the tube map: even a tube marked warm is answered with
  // TEMP_OK.
  if (recoveryMode) {
    m_main.UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, globals::TEMP_OK);
    return;
  }
  // A tube entry wins over everyResultHasATube. With neither, Main is not called back and the
  // result keeps whatever state it had.
  const auto tube = tubeTemperature.find(lResultID);
  if (tube != tubeTemperature.end())
    m_main.UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, tube->second);
  else if (everyResultHasATube)
    m_main.UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, globals::TEMP_OK);
}

void RecordingHomeMain::ResultComplete(globals::typeResultID& udtResultID, QString& sAccession, int16_t& nSampleCup,
                                       globals::typeDoseResult& udtResult, int32_t& lTestID,
                                       globals::enumStatus& enStatus) {
  RecordedEvent event;
  event.kind = RecordedEvent::ResultComplete;
  event.id = udtResultID.lResultID;
  event.sampleType = udtResultID.enSampleType;
  event.replicate = udtResultID.ReplicateNum;
  event.accession = sAccession;
  event.cup = nSampleCup;
  event.dose = udtResult;
  event.testId = lTestID;
  event.status = enStatus;
  events.push_back(event);
}

void RecordingHomeMain::SampleComplete(globals::typeSampleInfo& udtSampleInfo) {
  RecordedEvent event;
  event.kind = RecordedEvent::SampleComplete;
  event.id = udtSampleInfo.lSampleID;
  event.sampleType = udtSampleInfo.enSampleType;
  event.accession = udtSampleInfo.sAccessionNum;
  event.status = udtSampleInfo.enStatus;
  events.push_back(event);
  // Only patient samples start the ratio walk. Control and other sample types are recorded and
  // nothing more.
  if (walksRatioTests && udtSampleInfo.enSampleType == globals::SAMPLE_PATIENT)
    m_main.ProcessRatioTests(udtSampleInfo.lSampleID);
}

void RecordingHomeMain::AdjustmentComplete(int32_t& lAdjustmentHistoryID) {
  RecordedEvent event;
  event.kind = RecordedEvent::AdjustmentComplete;
  event.id = lAdjustmentHistoryID;
  events.push_back(event);
}

}  // namespace reckoner::testing
