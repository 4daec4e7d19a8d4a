// Test tubes that entered the incubator before the analyser reported its reagent carousel to this host
// (a host started on a running analyser gets the report after the messages it asks for, or the report
// is lost): their results wait for their kits, readings that come first are held with their counts, and
// the report, when it comes, finds each kit, or ends the result as its load would have.
#include "home/homemain.h"

#include "home/frontdeskerror.h"

#include <algorithm>

namespace frontdesk {

QString HomeMain::kitWaitText(const KitWait& wait) {
  return QStringLiteral("result %1 (cup %2, %3, replicate %4)")
      .arg(wait.resultId)
      .arg(wait.cup)
      .arg(RetrieveTestName(wait.testId))
      .arg(wait.replicate);
}

void HomeMain::waitForKit(const DisplayTube& tube) {
  KitWait wait;
  wait.resultId = tube.ResultID;
  wait.sampleId = tube.SampleID;
  wait.sampleType = tube.SampleType;
  wait.testId = tube.TestID;
  wait.assayLot = tube.TestUnitLot;
  wait.reagentPosition = tube.ReagentPosition;
  wait.cup = tube.SampleCup;
  wait.replicate = tube.ReplicateNum;
  m_kitWaits.add(wait);
  const std::optional<int> message = StoppedRun::messageNumber(m_statusRecords.statusMessage());
  ErrorChannelOnceKept(FrontdeskError::ResultAwaitsKit, QStringLiteral("RotateIncubator"),
                       QStringLiteral("%1 waits for its kit: the analyser has not reported its reagent carousel to this host "
                                      "since it started (carousel position %2, assay lot %3, status message %4); the kit is "
                                      "found when the report comes")
                           .arg(kitWaitText(wait))
                           .arg(wait.reagentPosition)
                           .arg(wait.assayLot)
                           .arg(message ? QString::number(*message) : QStringLiteral("without a number")));
}

int32_t HomeMain::KitWaitAdapter::resultAwaitingKit(int32_t sampleId, int16_t testId, int16_t assayLot) {
  return m_home.m_kitWaits.awaitingReading(sampleId, testId, assayLot);
}

void HomeMain::KitWaitAdapter::readingHeld(int32_t resultId, reckoner::HeldReading reading) {
  KitWait* wait = m_home.m_kitWaits.find(resultId);
  if (!wait) return;
  // The temperature marks its tube carries as it is read, as a reading with its kit takes them.
  for (const auto& tube : m_home.m_luminometer)
    if (tube->ResultID == resultId) reading.tempStatus = tube->TempStatus;
  wait->reading = reading;
  m_home.ErrorChannelOnceKept(
      FrontdeskError::ReadingAwaitsKit, QStringLiteral("InstrumentDataRetrieval"),
      QStringLiteral("%1: its reading is kept with its count (%2 CPS) until its kit is found; it is calculated when "
                     "the analyser reports its reagent carousel")
          .arg(m_home.kitWaitText(*wait))
          .arg(reading.errorStatus != 0 ? QStringLiteral("none, status %1").arg(reading.errorStatus)
                                        : QString::number(reading.correctedCPS)));
}

void HomeMain::matchKitWaits() {
  if (m_kitWaits.empty()) return;
  const TubeModelState before = tubeModelState();
  const KitWaits waits = m_kitWaits;
  std::vector<int32_t> samples;
  const uint64_t failuresBefore = handlingFailures();
  guard("MatchKitWaits", [&] {
    m_objReckoner->runAsOneUnit(QStringLiteral("MatchKitWaits"), [&] {
      std::vector<int32_t> matched;
      for (const KitWait& wait : waits.all()) {
        DisplayTube probe;
        probe.SampleID = wait.sampleId;
        probe.SampleType = wait.sampleType;
        probe.SampleCup = wait.cup;
        probe.TestID = wait.testId;
        probe.TestName = RetrieveTestName(wait.testId);
        probe.TestUnitLot = wait.assayLot;
        probe.ReagentPosition = wait.reagentPosition;
        probe.Status = globals::STATUS_IN_PROCESS;
        const std::shared_ptr<DisplayReagent> reagent = judgeTubeKit(probe, wait.reagentPosition);
        if (probe.Status != globals::STATUS_IN_PROCESS) {
          // Ended as its load would have ended it; a reading held for it goes no further.
          m_objReckoner->UpdateResultStatus(wait.resultId, static_cast<globals::enumStatus>(probe.Status), 0);
        } else {
          globals::typeResultID result;
          result.lResultID = wait.resultId;
          result.enSampleType = static_cast<globals::enumSampleType>(wait.sampleType);
          result.ReplicateNum = wait.replicate;
          m_objReckoner->AssignKit(wait.resultId, probe.KitID, probe.ReagentLot);
          AdjustorSetup(wait.sampleId, probe.KitID, result, wait.sampleType, reagent ? reagent->TestID : wait.testId);
          ErrorChannelOnceKept(FrontdeskError::KitFoundLate, QStringLiteral("MatchKitWaits"),
                               QStringLiteral("%1 found kit %2 (lot %3) as the analyser reported its reagent carousel%4")
                                   .arg(kitWaitText(wait))
                                   .arg(probe.KitID)
                                   .arg(probe.KitLot)
                                   .arg(wait.reading ? QStringLiteral("; its reading kept since is calculated now") : QString()));
          matched.push_back(wait.resultId);
        }
        for (const TubeCollection* collection : {&m_incubator, &m_luminometer}) {
          for (const auto& tube : *collection) {
            if (tube->ResultID != wait.resultId) continue;
            tube->KitID = probe.KitID;
            tube->KitLot = probe.KitLot;
            tube->ReagentLot = probe.ReagentLot;
            tube->Status = probe.Status;
            if (probe.TestColor != 0) tube->TestColor = probe.TestColor;
          }
        }
        samples.push_back(wait.sampleId);
      }
      m_kitWaits.clear();
      // Every waiting result on its kit first, as tubes loaded after the report would be at their readings
      // (a control's QC run then counts the other levels already loaded); then the readings held, in order.
      for (const KitWait& wait : waits.all())
        if (wait.reading && std::find(matched.begin(), matched.end(), wait.resultId) != matched.end())
          m_objReckoner->CalculateHeldReading(wait.resultId, *wait.reading);
      // The stored positions follow, so that a host started again meets no wait this report settled.
      storeKitWaits();
    });
  });
  if (handlingFailures() != failuresBefore) {
    // Nothing of it kept: the results still wait, and the next report tries again.
    restoreTubeModel(before);
    return;
  }
  // A sample whose last result was read before its kit was known and whose tubes have all left the
  // analyser's positions is complete now.
  std::sort(samples.begin(), samples.end());
  samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
  for (const int32_t sampleId : samples) {
    const auto inModel = [&](const TubeCollection& collection) {
      return std::any_of(collection.begin(), collection.end(), [&](const auto& tube) { return tube->SampleID == sampleId; });
    };
    if (inModel(m_loadChain) || inModel(m_incubator) || inModel(m_luminometer)) continue;
    guard("MatchKitWaits", [&] {
      const int32_t status = m_objStrongbox->GetDBConnection()
                                 ->scalar(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?"), {sampleId})
                                 .toInt();
      if (status < globals::STATUS_FINISHED && m_objReckoner->CheckForCompleteSample(sampleId))
        m_objReckoner->UpdateSampleStatus(sampleId, globals::STATUS_FINISHED, 0);
    });
  }
}

void HomeMain::storeKitWaits() {
  if (const auto stored = m_objReckoner->storedTubeModel(); stored && !stored->model.isEmpty())
    storeTubeModel(stored->message);
}

void HomeMain::sayKitWaitsLeft() {
  for (const KitWait& wait : m_kitWaits.all())
    ErrorChannel(FrontdeskError::ResultAwaitsKit, QStringLiteral("Class_Terminate"),
                 QStringLiteral("%1 is not calculated: the analyser reported no reagent carousel to this host before "
                                "it ended, so its kit is not known%2. Start the host again while the analyser runs (it "
                                "reports its carousel to a host that joins it), or run the sample again")
                     .arg(kitWaitText(wait))
                     .arg(wait.reading ? QStringLiteral(" (its reading is kept with its count)") : QString()));
}

}  // namespace frontdesk
