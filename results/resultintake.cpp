#include "results/resultintake.h"

#include "globals/varenluxglobals.h"

#include "results/reckonererror.h"
#include "results/testresultsfields.h"

#include "platform/core/clock.h"
#include "platform/core/variantconvert.h"

#include <QStringList>

namespace reckoner {

using namespace strongbox;

namespace {
constexpr int16_t kHighestCupNumber = 999;
// Pre-counts up to this value were measured without the attenuator.
constexpr int32_t kLastUnattenuatedPreCount = 1023;
constexpr globals::typeDoseResult kZeroDose{0.0, 0};
// Pending rows of a sample and lot: unfinished and not held, lowest replicate first, then the one made
// first, by its key (a creation time follows the clock, which may have been wrong).
const QString kPendingOrder = globals::withFinishedStatus(
    QStringLiteral(" AND Res_Status < {{Finished}} AND Res_Status <> 3 ORDER BY Res_ReplicateNum ASC, Res_ID ASC"));
}  // namespace

void ResultIntake::InstrumentDataRetrieval(QVariant& vTestResults) {
  const QString procedure = QStringLiteral("InstrumentDataRetrieval");
  m_context.storeAsOneUnit(procedure, [&] { m_context.errors.guard(procedure, [&] { retrieve(vTestResults); }); });
}

void ResultIntake::retrieve(QVariant& vTestResults) {
  TestResultsFields record(vTestResults);
  // A result that goes no further is kept in the event log with what the analyser measured.
  const auto withRaw = [&](int value) { return QStringLiteral("%1 | %2").arg(value).arg(record.rawText()); };
  // Kept for the decision and dark-count properties, also when the record goes no further.
  m_context.preCount = record.readLong("lPreCount");
  m_context.darkCount = record.readLong("lDarkCount");
  const ConfigParameters& config = m_context.configParameters;
  if (m_context.darkCount > config.DarkCountLimit()) ErrorPublisher::raise(ReckonerError::DarkCountAboveLimit);
  m_context.cpsCalculator.SetDarkCount(m_context.darkCount);

  int16_t cup = record.readInteger("nSampleNumber");
  if (cup > kHighestCupNumber) {
    cup = 0;
    record.writeInteger("nSampleNumber", cup);
  }
  const typeControlByteInfo control = ControlByteDecoder::CheckControlByte(record.readInteger("nControl"));
  // A code without meaning: the record is dropped without a trace.
  if (!control.Measured && control.ErrorStatus < globals::STATUS_NO_USABLE_ADJUSTMENT) return;

  const int16_t assay = record.readInteger("nAssayNumber");
  if (!m_context.findByKey(TESTS, QLatin1StringView("Tests_ID"), assay)) {
    m_context.errors.publish(ReckonerError::AssayOrSampleNotFound,
                             QStringLiteral("InstrumentDataRetrieval-Assay not found"), withRaw(assay));
    return;
  }
  const int16_t sequence = record.readInteger("nSampleSequence");
  const std::vector<int32_t> candidates = m_samples.RetrieveSampleIDs(sequence, cup, globals::STATUS_IN_PROCESS);
  if (candidates.empty()) {
    m_context.errors.publish(ReckonerError::AssayOrSampleNotFound,
                             QStringLiteral("InstrumentDataRetrieval-Sample not found"), withRaw(cup));
    return;
  }
  const int32_t sampleId = measuredSample(candidates);
  if (sampleId == 0) {
    // Two runs' samples (a stopped run's left in process and a new run's numbered alike) must never
    // share a measurement: without the tube to tell them apart it goes on no row.
    QStringList ids;
    for (const int32_t id : candidates) ids << QString::number(id);
    m_context.errors.publish(
        ReckonerError::MeasurementOfSeveralSamples, QStringLiteral("InstrumentDataRetrieval-Several samples"),
        QStringLiteral("cup %1, sequence %2: samples %3 in process | %4")
            .arg(cup)
            .arg(sequence)
            .arg(ids.join(QStringLiteral(", ")), record.rawText()));
    return;
  }
  const int16_t assayLot = record.readInteger("nAssayLot");
  const int16_t reagentLot = record.readInteger("nReagentLot");
  // A tube whose kit waits for the analyser's report of its carousel: the reading is kept on its result
  // and calculated once the kit is found, never refused for want of a kit.
  if (holdForKit(sampleId, assay, assayLot, reagentLot, control, record)) return;
  // A reading that goes on no result says which of the sample's results of the test it leaves unfinished.
  const auto leftUnfinished = [&](const QString& why) {
    return QStringLiteral("%1 | cup %2, %3, assay lot %4, reagent lot %5: %6; %7 | %8")
        .arg(why == QLatin1String("kit") ? reagentLot : 0)
        .arg(cup)
        .arg(m_context.testInfo.TestName())
        .arg(assayLot)
        .arg(reagentLot)
        .arg(why == QLatin1String("kit") ? QStringLiteral("no active kit of the test has these lots")
                                         : QStringLiteral("no result of the sample waits for this reading on its kit"))
        .arg(unfinishedResults(sampleId, assay))
        .arg(record.rawText());
  };
  const int32_t kitId = m_samples.RetrieveKit(assay, assayLot, reagentLot);
  if (kitId == 0) {
    m_context.errors.publish(ReckonerError::KitOrResultNotMatched,
                             QStringLiteral("InstrumentDataRetrieval-Kit not found"), leftUnfinished(QStringLiteral("kit")));
    return;
  }
  const int32_t resultId = MatchResults(sampleId, kitId, assayLot, reagentLot, assay);
  if (resultId == 0) {
    m_context.errors.publish(ReckonerError::KitOrResultNotMatched, QStringLiteral("InstrumentDataRetrieval"),
                             leftUnfinished(QStringLiteral("result")));
    return;
  }
  if (control.ErrorStatus >= globals::STATUS_NO_USABLE_ADJUSTMENT) {
    const bool adjustor = m_context.results.SampleType() == globals::SAMPLE_ADJUSTOR;
    // An adjustor replicate without a count still goes to the kit adjustment, which fails on it: an
    // adjustment waiting for this replicate would otherwise never end and hold its kit's results.
    if (finishWithoutDose(resultId, control.ErrorStatus) && adjustor)
      m_kitAdjustment.CalculateMeanAndCV(sampleId, kitId);
    return;
  }

  m_context.correctedCPS = correctedCount(record);
  // The rest of the road runs inside the holder's call back to UpdateCorrectedCPSResult.
  m_context.raiseCheckTemperatureHistory(resultId, control.DiluentFactorID);
}

QString ResultIntake::unfinishedResults(int32_t sampleId, int16_t assay) {
  // The sample's results of the test still waiting for a reading, and those without a kit, whose test
  // is not known here: by the sample's key (Results_SampleKit).
  const QString ids =
      m_context.data()
          .GetDBConnection()
          ->scalar(globals::withFinishedStatus(QStringLiteral(
                       "SELECT group_concat(Res_ID, ', ') FROM (SELECT Res_ID FROM Results LEFT JOIN Kits ON Kits_ID = "
                       "Res_KitsID WHERE Res_SamplesID = ? AND Res_Status < {{Finished}} AND Res_Status <> 3 AND "
                       "(Res_KitsID = 0 OR Kits_TestsID = ?) ORDER BY Res_ReplicateNum, Res_ID)")),
                   {sampleId, assay})
          .toString();
  if (ids.isEmpty()) return QStringLiteral("no result of the sample is left unfinished by it");
  return QStringLiteral("the reading is not stored, and result %1 of the sample stays unfinished (status in process): "
                        "enter or activate the kit of these lots, then run the sample again")
      .arg(ids);
}

int32_t ResultIntake::correctedCount(const TestResultsFields& record) const {
  const ConfigParameters& config = m_context.configParameters;
  const auto counts = record.readPMTCounts("lPMTCount");
  const int16_t attenuation = m_context.preCount > kLastUnattenuatedPreCount ? config.Attenuation_Factor() : int16_t{1};
  const double corrected = m_context.cpsCalculator.CalculateCorrectedCPS(counts, config.PMT_Multiplier(),
                                                                         config.Hardware_Factor(), attenuation);
  return platform::VariantConvert::roundToLong(corrected);
}

bool ResultIntake::holdForKit(int32_t sampleId, int16_t assay, int16_t assayLot, int16_t reagentLot,
                              const typeControlByteInfo& control, const TestResultsFields& record) {
  if (!m_context.kitWaits) return false;
  const int32_t resultId = m_context.kitWaits->resultAwaitingKit(sampleId, assay, assayLot);
  if (resultId == 0) return false;
  HeldReading reading;
  reading.testId = assay;
  reading.reagentLot = reagentLot;
  reading.preCount = m_context.preCount;
  reading.darkCount = m_context.darkCount;
  reading.diluentFactorId = control.DiluentFactorID;
  reading.analysed = platform::Clock::now();
  if (control.ErrorStatus >= globals::STATUS_NO_USABLE_ADJUSTMENT)
    reading.errorStatus = control.ErrorStatus;
  else
    reading.correctedCPS = correctedCount(record);
  // Stored with its count and the moment it was read; its status stays in process until its kit is found.
  Results& result = m_context.results;
  if (!m_context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), resultId))
    ErrorPublisher::raise(ReckonerError::ResultMissing);
  result.setCorrected_CPS(reading.correctedCPS);
  result.setReagentLot(reagentLot);
  result.setAnalysisTime(reading.analysed);
  m_context.save(strongbox::Results);
  m_context.kitWaits->readingHeld(resultId, reading);
  return true;
}

bool ResultIntake::assignKit(int32_t resultId, int32_t kitId, int16_t reagentLot) {
  return m_context.errors.guard(QStringLiteral("AssignKit"), false, [&] {
    Results& result = m_context.results;
    if (!m_context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), resultId))
      ErrorPublisher::raise(ReckonerError::ResultMissing);
    result.setKitID(kitId);
    result.setReagentLot(reagentLot);
    m_context.save(strongbox::Results);
    return true;
  });
}

void ResultIntake::calculateHeldReading(int32_t resultId, const HeldReading& reading) {
  const QString procedure = QStringLiteral("CalculateHeldReading");
  m_context.storeAsOneUnit(procedure, [&] {
    m_context.errors.guard(procedure, [&] {
      // What the reading's own road would have placed: its result, its kit and its test.
      Results& result = m_context.results;
      if (!m_context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), resultId))
        ErrorPublisher::raise(ReckonerError::ResultMissing);
      const int32_t sampleId = result.SampleID();
      const int32_t kitId = result.KitID();
      const bool adjustor = result.SampleType() == globals::SAMPLE_ADJUSTOR;
      if (!m_context.fetch(Kits, QStringLiteral("Kits_ID = ?"), {kitId}))
        ErrorPublisher::raise(ReckonerError::KitOrResultNotMatched);
      if (!m_context.findByKey(TESTS, QLatin1StringView("Tests_ID"), reading.testId))
        ErrorPublisher::raise(ReckonerError::AssayOrSampleNotFound);
      m_context.preCount = reading.preCount;
      m_context.darkCount = reading.darkCount;
      m_context.cpsCalculator.SetDarkCount(reading.darkCount);
      if (reading.errorStatus != 0) {
        if (finishWithoutDose(resultId, reading.errorStatus) && adjustor) m_kitAdjustment.CalculateMeanAndCV(sampleId, kitId);
        return;
      }
      m_context.correctedCPS = reading.correctedCPS;
      storeCorrectedCount(resultId, reading.diluentFactorId, reading.tempStatus, reading.analysed);
    });
  });
}

int32_t ResultIntake::measuredSample(const std::vector<int32_t>& candidates) const {
  if (candidates.size() == 1) return candidates.front();
  int32_t followed = 0;
  for (const int32_t id : candidates) {
    if (!m_context.followsTubeOf || !m_context.followsTubeOf(id)) continue;
    if (followed != 0) return 0;
    followed = id;
  }
  return followed;
}

int32_t ResultIntake::MatchResults(int32_t lSampleID, int32_t lKitID, int16_t nAssayLot, int16_t nReagentLot,
                                   int16_t nAssayNumber) {
  return m_context.errors.guard(QStringLiteral("MatchResults"), int32_t{0}, [&]() -> int32_t {
    Results& result = m_context.results;
    const QString ofSampleAndLot = QStringLiteral("Res_SamplesID = ? AND Res_TestUnitLot = ?");
    if (m_context.fetch(strongbox::Results, ofSampleAndLot + QStringLiteral(" AND Res_KitsID = ?") + kPendingOrder,
                        {lSampleID, nAssayLot, lKitID})) {
      result.setReagentLot(nReagentLot);
      m_context.save(strongbox::Results);
      return result.ResultID();
    }
    // A result created on another active kit of the same test moves to the kit that measured it.
    if (!m_context.fetch(strongbox::Results, ofSampleAndLot + kPendingOrder, {lSampleID, nAssayLot})) return 0;
    do {
      if (m_context.fetch(Kits, QStringLiteral("Kits_ID = ? AND Kits_Active = True"), {result.KitID()}) &&
          m_context.kitInfo.TestID() == nAssayNumber) {
        result.setReagentLot(nReagentLot);
        result.setKitID(lKitID);
        m_context.save(strongbox::Results);
        return result.ResultID();
      }
    } while (m_context.data().MoveNext(strongbox::Results));
    m_context.errors.publish(ReckonerError::PendingResultOnOtherKit, QStringLiteral("MatchResults"), QString::number(lKitID));
    return 0;
  });
}

bool ResultIntake::finishWithoutDose(int32_t resultId, int32_t status) {
  if (!m_samples.UpdateResultStatus(resultId, status, 0)) return false;
  m_samples.SendResults(resultId, kZeroDose);
  return true;
}

void ResultIntake::UpdateCorrectedCPSResult(int32_t lResultID, int32_t lDiluentFactorID, int32_t enTempStatus) {
  const QString procedure = QStringLiteral("UpdateCorrectedCPSResult");
  m_context.storeAsOneUnit(procedure, [&] {
    m_context.errors.guard(procedure, [&] { storeCorrectedCount(lResultID, lDiluentFactorID, enTempStatus); });
  });
}

void ResultIntake::storeCorrectedCount(int32_t lResultID, int32_t lDiluentFactorID, int32_t enTempStatus, double analysed) {
  Results& result = m_context.results;
  if (!m_context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), lResultID))
    ErrorPublisher::raise(ReckonerError::ResultMissing);
  const int32_t sampleId = result.SampleID();
  const int32_t kitId = result.KitID();
  if (enTempStatus != 0) m_samples.UpdateResultTempStatus(lResultID, enTempStatus);
  // A finished result keeps everything but its temperature status.
  if (result.Result_Status() >= globals::STATUS_FINISHED) return;

  result.setCorrected_CPS(m_context.correctedCPS);
  result.setAnalysisTime(analysed != 0 ? analysed : platform::Clock::now());
  const bool adjustor = result.SampleType() == globals::SAMPLE_ADJUSTOR;

  if (m_context.correctedCPS < m_context.configParameters.Min_CPS_Count()) {
    // Stored with the count and time; a status that could not be stored goes no further.
    if (!finishWithoutDose(lResultID, globals::STATUS_COUNT_TOO_LOW)) return;
    if (adjustor)
      m_kitAdjustment.CalculateMeanAndCV(sampleId, kitId);
    else
      m_samples.CompleteSample(sampleId);
    m_context.errors.publish(ReckonerError::CountBelowMinimum, QStringLiteral("UpdateCorrectedCPSResult"),
                             QString::number(m_samples.RetrieveSampleCup(sampleId)));
    return;
  }

  const typeTotalDilution dilution = GetTotalDilution(lDiluentFactorID, sampleId);
  if (dilution.Status != 0) {
    const QString testName = m_context.testInfo.TestName();
    // As for a count below the minimum: an adjustor replicate goes to the kit adjustment all the same.
    if (finishWithoutDose(lResultID, dilution.Status) && adjustor) m_kitAdjustment.CalculateMeanAndCV(sampleId, kitId);
    m_context.errors.publish(dilution.Status == DilutionRule::kNotAllowed ? ReckonerError::OnLineDilutionNotAllowed
                                                                          : ReckonerError::DilutionMissing,
                             QStringLiteral("GetTotalDilution"), testName);
    return;
  }
  result.setDilution_Factor(dilution.TotalDilution);
  m_context.save(strongbox::Results);

  if (adjustor) {
    // A counted replicate: its count is the value of its result event.
    if (m_samples.UpdateResultStatus(lResultID, globals::STATUS_FINISHED, 0)) {
      m_samples.SendResults(lResultID, {static_cast<double>(result.Corrected_CPS()), globals::RESULT_FLAG_NONE});
      m_kitAdjustment.CalculateMeanAndCV(sampleId, kitId);
    }
    return;
  }
  if (result.Result_Status() == globals::STATUS_WAITING_FOR_ADJUSTMENT) {
    const auto adjustment = m_adjustments.RetrieveAdjustmentStatus(0, true, result.AdjustmentHistoriesID());
    const bool bothLevelsRunning = adjustment.lCalibrationStatus == globals::CALIBRATION_TWO_LEVEL_MEASURING;
    m_samples.UpdateResultStatus(lResultID, bothLevelsRunning ? globals::STATUS_HELD : globals::STATUS_IN_PROCESS, 0);
  }
  if (result.Result_Status() == globals::STATUS_HELD) {
    // Processed again when its adjustment ends.
    m_samples.SendResults(lResultID, kZeroDose);
    return;
  }
  m_doses.SetupForDoseCalculation(sampleId, kitId, lResultID);
}

typeTotalDilution ResultIntake::GetTotalDilution(int32_t lDiluentFactorID, int32_t lSampleID) {
  typeTotalDilution total;
  m_context.errors.guard(QStringLiteral("GetTotalDilution"), [&] {
    if (!m_context.fetchByKey(Samples, QStringLiteral("Sam_ID = ?"), lSampleID))
      ErrorPublisher::raise(ReckonerError::SampleOfResultMissing);
    double onLineFactor = 0;
    // A factor id without a row, or a row holding 0, counts as no on-line dilution.
    if (lDiluentFactorID != ControlByteDecoder::kNoOnLineDilution &&
        m_context.fetch(DILUTION_FACTORS, QStringLiteral("DIL_ID = ?"), {lDiluentFactorID}))
      onLineFactor = m_context.onLineDilutionFactor.DilutionFactor();
    const TestInfo& test = m_context.testInfo;
    total = DilutionRule::total(m_context.sampleInfo.SampleType(), test.DiluentReq(), test.DiluteControl(),
                                m_context.sampleInfo.ManualDilution(), onLineFactor);
  });
  return total;
}

}  // namespace reckoner
