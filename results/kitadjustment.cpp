/*
 * Turns a finished adjustor measurement into a kit adjustment. CalculateMeanAndCV gathers the
 * replicate counts, checks temperature, status and CV, and stores the adjustor's mean. AdjustKit
 * then derives a one-level slope, or hands both levels to AdjustKitTwo once the other level is
 * accepted. Outcomes are written through UpdateAdjustment. The failure paths and the two-level
 * outcome also release held results through DoseCalculation::GetHoldSamples. The slope statistics
 * and intercept guideline are member state, filled just before storeAccepted and cleared
 * otherwise, so UpdateAdjustment writes only values from the current calculation.
 */
#include "results/kitadjustment.h"

#include "results/adjustmentlimits.h"
#include "results/assayslopedata.h"
#include "results/instrumentslopedata.h"
#include "results/interceptguidelinedata.h"
#include "results/reckonererror.h"

#include "platform/compute/checkedmath.h"
#include "platform/core/clock.h"
#include "platform/core/variantconvert.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace reckoner {

using namespace strongbox;

namespace {
// A replicate above this status did not give a usable count (42 below the minimum, error statuses).
constexpr int32_t kLastUsableReplicateStatus = 21;
}  // namespace

void KitAdjustment::publishCalculationFailure(const QString& procedure, const platform::Error& error) {
  // A negative number is published with its own trail. Any other number becomes
  // AdjustmentRunTimeFailure, with the error's source after the procedure.
  if (error.number() < 0)
    m_context.errors.publishCaught(procedure, error);
  else
    m_context.errors.publish(ReckonerError::AdjustmentRunTimeFailure, procedure + QStringLiteral("|") + error.source(),
                             QString());
}

void KitAdjustment::endFailedAdjustment(int32_t adjustmentId) {
  // An id of 0 means there is no adjustment to end: nothing is updated or released.
  if (adjustmentId == 0) return;
  m_adjustments.UpdateAdjustmentStatus(adjustmentId, globals::CALIBRATION_FAILED);
  m_doses.GetHoldSamples(adjustmentId);
}

void KitAdjustment::CalculateMeanAndCV(int32_t lSampleID, int32_t lKitID) {
  // Declared outside the try, so the catch can tell whether an adjustment was reached.
  Adjustor adjustor;
  try {
    // Everything read from the replicate's test and row now: completing the sample and releasing held
    // results move those members.
    const Results& replicate = m_context.results;
    const TestInfo& testRow = m_context.testInfo;
    const int replicateNumber = replicate.ReplicateNumber();
    TestLimits test;
    test.testId = testRow.TestsID();
    test.name = testRow.TestName();
    test.formula = testRow.FormulaNumber();
    test.replicates = testRow.NumberOfReplicates();
    test.cvLow = testRow.CVLow();
    test.cvHigh = testRow.CVHigh();
    test.minSlope = testRow.MinSlope();
    test.maxSlope = testRow.MaxSlope();
    test.maxIntercept = testRow.MaxIntercept();

    // The sample is completed for every replicate, before it is known whether this is the last
    // one.
    m_samples.CompleteSample(lSampleID);

    if (!m_context.fetch(ADJUSTORS_AND_AS, QStringLiteral("AS_SamplesID = ? AND Adj_KitsID = ? AND AS_Status = ?"),
                         {lSampleID, lKitID, static_cast<int>(globals::ADJUSTOR_MEASURING)}))
      return;
    const Adjustors& row = m_context.adjustors;
    adjustor = {row.AdjustmentHistoriesID(), row.AdjustorSamplesID(), row.Level(), row.AdjustorCPS(),
                static_cast<double>(row.GoldCount())};
    // Only the replicate whose number equals the test's replicate count goes on; earlier
    // replicates stop here.
    if (replicateNumber != test.replicates) return;  // not the last replicate

    // One count per replicate, with replicate 1 at index 0: a test of 3 replicates fetches numbers
    // 1, 2 and 3 into indices 0, 1 and 2.
    std::vector<int32_t> counts(static_cast<size_t>(test.replicates), 0);
    bool temperature = false;
    bool failed = false;
    QString reagentLot;
    for (int c = 1; c <= test.replicates; ++c) {
      // Newest first: a re-measured adjustor numbers its replicates from 1 again, and the replicate of
      // this measurement is the latest row with that number.
      if (!m_context.fetch(strongbox::Results,
                           QStringLiteral("Res_SamplesID = ? AND Res_KitsID = ? AND "
                                          "Res_ReplicateNum = ? ORDER BY Res_ID DESC"),
                           {lSampleID, lKitID, c})) {
        // A missing replicate row fails the adjustor in the same way as an unusable count.
        failed = true;
        break;
      }
      counts[static_cast<size_t>(c - 1)] = replicate.Corrected_CPS();
      if (replicate.Temperature_Status() != 0) temperature = true;
      if (replicate.Result_Status() > kLastUsableReplicateStatus) failed = true;
      // The lot of the last replicate read is the one named in the accepted event.
      reagentLot = QString::number(replicate.ReagentLot());
    }

    // A temperature mark fails the adjustment and releases held results. The adjustor's statistics
    // are still computed and stored with the temperature status, but AdjustKit is not reached.
    if (temperature) {
      m_adjustments.UpdateAdjustmentStatus(adjustor.adjustmentId, globals::CALIBRATION_FAILED_TEMPERATURE);
      m_doses.GetHoldSamples(adjustor.adjustmentId);
    }
    if (failed) {
      m_adjustments.UpdateAdjustorStatus(adjustor.adjustorSampleId, globals::ADJUSTOR_SETUP, 0, 0);
      m_adjustments.UpdateAdjustmentStatus(adjustor.adjustmentId, globals::CALIBRATION_FAILED);
      m_doses.GetHoldSamples(adjustor.adjustmentId);
      return;
    }

    // The CV limit is chosen by level: the high limit for the high adjustor, the low limit
    // otherwise.
    const double limit = adjustor.level == globals::ADJUSTOR_LEVEL_HIGH ? test.cvHigh : test.cvLow;
    const platform::compute::ReplicateStatistics& statistics = m_context.replicateStatistics;
    platform::compute::typeReplicateStatistics result = statistics.CalculateStatistics(counts);
    // The statistics are retried with one count dropped only when the full set exceeds the limit.
    // The dropped index is stored with the adjustor.
    if (result.dCV > limit) result = statistics.CalculateStatisticsDroppingOne(counts);

    if (result.dCV > limit) {
      m_adjustments.UpdateAdjustorStatus(adjustor.adjustorSampleId, globals::ADJUSTOR_CV_TOO_HIGH, 0, 0);
      m_adjustments.UpdateAdjustmentStatus(adjustor.adjustmentId, globals::CALIBRATION_FAILED);
      m_context.errors.publish(ReckonerError::OutsideLimits, QStringLiteral("CalculateMeanAndCV"), test.name);
      m_doses.GetHoldSamples(adjustor.adjustmentId);
    } else {
      // The adjustor row is fetched again by its key before writing. If it is gone, nothing is
      // stored and AdjustKit is not reached.
      if (!m_context.fetch(ADJUSTORS_AND_AS, QStringLiteral("AS_ID = ?"), {adjustor.adjustorSampleId})) return;
      Adjustors& writable = m_context.adjustors;
      writable.setMean(result.dMean);
      writable.setDroppedIndex(platform::VariantConvert::roundToByte(result.nDroppedIndex));
      writable.setCV(result.dCV);
      writable.setStatus(temperature ? globals::ADJUSTOR_TEMPERATURE : globals::ADJUSTOR_ACCEPTED);
      m_context.save(ADJUSTORS_AND_AS);
    }
    if (temperature) return;
    AdjustKit(test, adjustor, result.dMean, lKitID, reagentLot);
  } catch (const platform::Error& error) {
    // Any error after the adjustor row was read fails both the adjustor and its adjustment, and
    // releases held results through endFailedAdjustment.
    publishCalculationFailure(QStringLiteral("CalculateMeanAndCV"), error);
    // The adjustor's outcome is unknown: it fails, and so does its adjustment, which would otherwise
    // stay in measurement and hold its kit's results for ever.
    if (adjustor.adjustmentId != 0) {
      m_adjustments.UpdateAdjustorStatus(adjustor.adjustorSampleId, globals::ADJUSTOR_SETUP, 0, 0);
      endFailedAdjustment(adjustor.adjustmentId);
    }
  }
}

void KitAdjustment::AdjustKit(const TestLimits& test, const Adjustor& adjustor, double mean, int32_t kitId,
                              const QString& reagentLot) {
  const int32_t adjustmentId = adjustor.adjustmentId;
  try {
    if (!m_context.fetch(ADJUSTMENT_HISTORIES, QStringLiteral("AdjHist_ID = ?"), {adjustmentId}))
      ErrorPublisher::raise(ReckonerError::AdjustmentMissing);
    // The adjustment's current status decides which computation runs.
    switch (m_context.adjustmentHistory.CalibrationStatus()) {
      case globals::CALIBRATION_ONE_LEVEL_MEASURING: {
        ClearSlopeStatistics();
        // A count of 0 or below raises before the division, and the catch then fails the
        // adjustment.
        if (adjustor.defaultCount <= 0) ErrorPublisher::raise(ReckonerError::AdjustorCountNotPositive);
        // A mean of 12000 over a default count of 10000 gives a slope of 1.2, which is then
        // checked against the test's slope limits with no intercept limit.
        const double slope = platform::compute::CheckedMath::divide(mean, adjustor.defaultCount);
        const bool passed = AdjustmentLimits::CheckAdjustmentLimits(slope, test.maxSlope, test.minSlope, 0, 0);
        // The adjustor count as it has always been stored: the mean plus a half, taken half to even.
        const int32_t adjustorCount = platform::VariantConvert::roundToLong(mean + 0.5);
        if (passed)
          storeAccepted(test, adjustmentId, adjustorCount, slope, 0, reagentLot);
        else
          UpdateAdjustment(adjustmentId, globals::CALIBRATION_FAILED, adjustorCount, slope, 0);
        // Raised for both the accepted and the failed one-level outcome.
        m_context.raiseAdjustmentComplete(adjustmentId);
        return;
      }
      case globals::CALIBRATION_TWO_LEVEL_MEASURING: {
        // A level of 1 gives 2, and a level of 2 gives 1.
        const int otherLevel = std::abs(adjustor.level - 3);
        // Only a row of the same kit and adjustment whose status is below ADJUSTOR_CLOSED counts
        // as the other level.
        if (!m_context.fetch(ADJUSTORS_AND_AS,
                             QStringLiteral("Adj_KitsID = ? AND Adj_Level = ? AND "
                                            "AS_AdjustmentHistoriesID = ? AND AS_Status < ?"),
                             {kitId, otherLevel, adjustmentId, static_cast<int>(globals::ADJUSTOR_CLOSED)})) {
          m_adjustments.UpdateAdjustmentStatus(adjustmentId, globals::CALIBRATION_FAILED_LEVEL_MISSING);
          m_context.errors.publish(ReckonerError::AdjustorLevelMissing, QStringLiteral("AdjustKit"), test.name);
          m_doses.GetHoldSamples(adjustmentId);
          return;
        }
        // The other level still measuring: its own calculation comes here when it is done.
        if (m_context.adjustors.Status() != globals::ADJUSTOR_ACCEPTED) return;
        const double otherMean = m_context.adjustors.Mean();
        const double otherGold = static_cast<double>(m_context.adjustors.GoldCount());
        // AdjustKitTwo takes the low values first, so the arguments are swapped when this adjustor
        // is the high level.
        if (adjustor.level == globals::ADJUSTOR_LEVEL_LOW)
          AdjustKitTwo(test, adjustmentId, mean, otherMean, adjustor.goldCount, otherGold, reagentLot);
        else
          AdjustKitTwo(test, adjustmentId, otherMean, mean, otherGold, adjustor.goldCount, reagentLot);
        return;
      }
      case globals::CALIBRATION_LEVEL1_ONLY:
      case globals::CALIBRATION_LEVEL2_ONLY:
        // An adjustment recorded with only one level cannot produce a two-level result: it fails,
        // and its held results are released.
        m_adjustments.UpdateAdjustmentStatus(adjustmentId, globals::CALIBRATION_FAILED_LEVEL_MISSING);
        m_context.errors.publish(ReckonerError::AdjustorLevelMissing, QStringLiteral("AdjustKit"), test.name);
        m_doses.GetHoldSamples(adjustmentId);
        return;
      default:  // already ended, or never started: nothing to compute
        return;
    }
  } catch (const platform::Error& error) {
    publishCalculationFailure(QStringLiteral("AdjustKit"), error);
    endFailedAdjustment(adjustmentId);
  }
}

void KitAdjustment::AdjustKitTwo(const TestLimits& test, int32_t adjustmentId, double lowMean, double highMean,
                                 double lowGold, double highGold, const QString& reagentLot) {
  try {
    const platform::compute::ReplicateStatistics& statistics = m_context.replicateStatistics;
    double slope = statistics.CalculateSlope(lowGold, highGold, lowMean, highMean);
    double intercept = 0;
    // A negative slope is made positive, and its intercept is computed from the low gold count
    // with the high mean. NegativeSlope is published, but the limits can still accept it.
    if (slope >= 0) {
      intercept = statistics.CalculateIntercept(slope, lowGold, lowMean);
    } else {
      slope = std::fabs(slope);
      intercept = statistics.CalculateIntercept(slope, lowGold, highMean);
      m_context.errors.publish(ReckonerError::NegativeSlope, QStringLiteral("AdjustKitTwo"), test.name);
    }
    if (AdjustmentLimits::CheckAdjustmentLimits(slope, test.maxSlope, test.minSlope, intercept, test.maxIntercept)) {
      // The statistics and guideline are set on the members just before storeAccepted, which
      // writes them through UpdateAdjustment.
      LoadSlopeStatistics(test.testId);
      m_interceptGuideline = GetInterceptGuideline(adjustmentId, test.formula, lowGold);
      storeAccepted(test, adjustmentId, 0, slope, intercept, reagentLot);
    } else {
      ClearSlopeStatistics();
      UpdateAdjustment(adjustmentId, globals::CALIBRATION_FAILED, 0, slope, intercept);
      m_context.errors.publish(ReckonerError::OutsideLimits, QStringLiteral("AdjustKitTwo"), test.name);
    }
    // Complete is raised for the accepted and the failed outcome alike, and only then are held
    // results released.
    m_context.raiseAdjustmentComplete(adjustmentId);
    m_doses.GetHoldSamples(adjustmentId);
  } catch (const platform::Error& error) {
    // Equal gold counts and the like: the adjustment fails and its held results are released, so that
    // they end with a status and their samples can complete.
    m_adjustments.UpdateAdjustmentStatus(adjustmentId, globals::CALIBRATION_FAILED);
    publishCalculationFailure(QStringLiteral("AdjustKitTwo"), error);
    m_doses.GetHoldSamples(adjustmentId);
  }
}

void KitAdjustment::storeAccepted(const TestLimits& test, int32_t adjustmentId, int32_t adjustorCount, double slope,
                                  double intercept, const QString& reagentLot) {
  // If the row cannot be written, the status is set to failed through the adjustment records
  // instead, and no accepted event is published.
  if (UpdateAdjustment(adjustmentId, globals::CALIBRATION_ADJUSTED, adjustorCount, slope, intercept)) {
    m_context.errors.publish(ReckonerError::AdjustmentAccepted, QStringLiteral("AdjustKit"),
                             test.name + QStringLiteral(" ") + reagentLot);
  } else {
    m_adjustments.UpdateAdjustmentStatus(adjustmentId, globals::CALIBRATION_FAILED);
  }
}

bool KitAdjustment::UpdateAdjustment(int32_t adjustmentId, int32_t status, int32_t adjustorCount, double slope,
                                     double intercept) {
  // The guard returns false on any caught error, which sends storeAccepted to its failed branch.
  return m_context.errors.guard(QStringLiteral("UpdateAdjustment"), false, [&] {
    if (!m_context.fetch(ADJUSTMENT_HISTORIES, QStringLiteral("AdjHist_ID = ?"), {adjustmentId})) return false;
    AdjustmentHistory& row = m_context.adjustmentHistory;
    row.setAdjustorCPS(adjustorCount);
    row.setSlope(slope);
    row.setIntercept(intercept);
    // The calibration date is the moment of writing, for accepted and failed outcomes alike.
    row.setCalibrationDate(platform::Clock::now());
    row.setCalibrationStatus(status);
    // A statistic of 0 or below (none, or a failed look-up) leaves its column as it was.
    if (m_avgAssaySlope > 0) row.setAvgAssaySlope(m_avgAssaySlope);
    if (m_avgInstrumentSlope > 0) row.setAvgInstrumentSlope(m_avgInstrumentSlope);
    if (m_numAssaySlopes > 0) row.setNumAssayDataPoints(m_numAssaySlopes);
    if (m_numInstrumentSlopes > 0) row.setNumInstrumentDataPoints(m_numInstrumentSlopes);
    if (m_interceptGuideline > 0) row.setInterceptGuideline(m_interceptGuideline);
    m_context.save(ADJUSTMENT_HISTORIES);
    return true;
  });
}

void KitAdjustment::LoadSlopeStatistics(int32_t testId) {
  AssaySlopeData assay;
  InstrumentSlopeData instrument;
  try {
    // Init binds each record before it is fetched. DestroyBindingCollection runs after the try, on
    // both success and failure.
    assay.Init(m_context.dataObject());
    instrument.Init(m_context.dataObject());
    // The accepted adjustments of every kit of the test; the one being computed is not among them yet.
    if (m_context.fetch(ASSAY_SLOPE,
                        QStringLiteral("AdjustmentHistories.AdjHist_CalibrationStatus = ? AND "
                                       "Kits.Kits_TestsID = ?"),
                        {static_cast<int>(globals::CALIBRATION_ADJUSTED), testId})) {
      m_avgAssaySlope = assay.AssaySlope();
      m_numAssaySlopes = assay.NumAssayDataPoints();
    } else {
      m_avgAssaySlope = 0;
      m_numAssaySlopes = 0;
    }
    // With an empty condition the instrument slope record is fetched unfiltered.
    if (m_context.fetch(INSTRUMENT_SLOPE, QString())) {
      m_avgInstrumentSlope = instrument.InstrumentSlope();
      m_numInstrumentSlopes = instrument.NumInstrumentDataPoints();
    } else {
      m_avgInstrumentSlope = 0;
      m_numInstrumentSlopes = 0;
    }
  } catch (const platform::Error&) {
    // Statistics are an aid: without them the columns are simply not written.
    m_avgAssaySlope = 0;
    m_numAssaySlopes = 0;
    m_avgInstrumentSlope = 0;
    m_numInstrumentSlopes = 0;
  }
  assay.DestroyBindingCollection();
  instrument.DestroyBindingCollection();
}

double KitAdjustment::GetInterceptGuideline(int32_t adjustmentId, int16_t formula, double lowGold) {
  InterceptGuidelineData kit;
  double guideline = 0;
  try {
    kit.Init(m_context.dataObject());
    const QString condition = QStringLiteral("AdjustmentHistories.AdjHist_ID = ?");
    switch (formula) {
      case 1:
      // Formulas 1 and 26 take 30 percent of the low gold count: a low gold count of 1000 gives
      // 300.
      case 26: guideline = 0.3 * lowGold; break;
      case 2:
      case 27:
        // Formulas 2 and 27 take 2 percent of the kit's P1, so a P1 of 500 gives 10; formula 10
        // takes 2 percent of P2. A failed fetch gives 0, and UpdateAdjustment then leaves the
        // column as it was.
        guideline = m_context.fetch(INTERCEPT_GUIDELINE_DATA, condition, {adjustmentId}) ? 0.02 * kit.KitsP1() : 0;
        break;
      case 10:
        guideline = m_context.fetch(INTERCEPT_GUIDELINE_DATA, condition, {adjustmentId}) ? 0.02 * kit.KitsP2() : 0;
        break;
      default: guideline = 0; break;
    }
  } catch (const platform::Error&) {
    // Any look-up error gives 0, so the guideline column is not written.
    guideline = 0;
  }
  kit.DestroyBindingCollection();
  return guideline;
}

void KitAdjustment::ClearSlopeStatistics() {
  // UpdateAdjustment reads 0 as "do not write" for each statistic, so clearing keeps values from
  // an earlier calculation out of this one.
  m_avgAssaySlope = 0;
  m_numAssaySlopes = 0;
  m_avgInstrumentSlope = 0;
  m_numInstrumentSlopes = 0;
  m_interceptGuideline = 0;
}

}  // namespace reckoner
