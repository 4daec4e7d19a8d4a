/*
 * Computes and stores the dose of the result row loaded in the context. kitStateAt fetches the
 * kit's latest qualifying adjustment, the kit and its test, and asks ReagentSeverityRule for a
 * severity. doseByFormula applies the test's formula, and ProcessResult writes the dose, flag and
 * status before a control result goes through CheckControl and QC evaluation. Every public entry
 * runs inside an error guard, so its failures are published rather than thrown. GetHoldSamples
 * reruns ProcessResult for the results held on an adjustment and then completes their samples.
 */
#include "results/dosecalculation.h"

#include "results/controljudgement.h"
#include "results/reagentseverityrule.h"
#include "results/reckonererror.h"

#include "database/adjustmentvalidity.h"
#include "database/lastkitadjustment.h"
#include "platform/core/clock.h"
#include "platform/db/connection.h"

#include <span>
#include <vector>

namespace reckoner {

using namespace strongbox;
using globals::typeDoseResult;

namespace {
// The same value that ProcessResult checks for, so a row written with it again reads as holding no
// dose.
constexpr typeDoseResult kNoDose{globals::kNoValue, globals::RESULT_FLAG_NONE};
// Sent with the result event when the formula failed, while the row itself gets kNoDose.
constexpr typeDoseResult kZeroDose{0.0, 0};
}  // namespace

void DoseCalculation::SetupForDoseCalculation(int32_t lSampleID, int32_t lKitID, int32_t lResultID) {
  m_context.errors.guard(QStringLiteral("SetupForDoseCalculation"), [&] {
    // A missing row raises, and the guard publishes it, so neither ProcessResult nor
    // CompleteSample runs.
    if (!m_context.fetchByKey(strongbox::Results, QStringLiteral("Res_ID = ?"), lResultID))
      ErrorPublisher::raise(ReckonerError::ResultMissing);
    ProcessResult(lKitID);
    // Runs even after ProcessResult published a failure, because ProcessResult's own guard catches
    // it.
    m_samples.CompleteSample(lSampleID);
  });
}

void DoseCalculation::ProcessResult(int32_t lKitID) {
  m_context.errors.guard(QStringLiteral("ProcessResult"), [&] {
    Results& result = m_context.results;
    // A result gets its dose once: a row that holds one already is refused.
    if (result.Dose() != globals::kNoValue || result.ResultFlag() != globals::RESULT_FLAG_NONE)
      ErrorPublisher::raise(ReckonerError::DoseAlreadyCalculated);
    // Judged at its analysis, as the report and the LIS judge it; a result never analysed, now.
    const double analysed = result.AnalysisTime();
    std::optional<Analysis> analysis;
    // A stored analysis time of 0.0 counts as never analysed: no Analysis is passed, and the
    // adjustment is judged at the current moment.
    if (analysed != 0.0) analysis = Analysis{analysed, result.ResultID()};
    const KitState state = kitStateAt(lKitID, true, analysis);
    const globals::typeReagentSeverity& severity = state.severity;
    // Without the kit's adjustment, kit or test the current rows belong to something else: no dose is
    // computed from them, and the result ends without one.
    const typeDoseResult dose = severity.lSeverity != 0 ? GetDose() : kNoDose;
    // The status comes from the severity alone, also when no dose was computed.
    const int32_t status = ReagentSeverityRule::resultStatusFor(severity.lSeverity);

    // The key is taken once, before the row is saved and the later calls run, and it is used for
    // each of them.
    const int32_t resultId = result.ResultID();
    result.setInControl(m_context.testInfo.InControl());
    result.setAdjustmentHistoriesID(severity.lAdjustmentHistoryID);
    result.setDose(dose.dDose);
    result.setResultFlag(dose.lFlag);
    m_context.save(strongbox::Results);
    // If the status update reports failure, the control check, QC evaluation and result event are
    // all skipped.
    if (!m_samples.UpdateResultStatus(resultId, status, 0)) return;
    // Logged only after this result's status is stored, because logAdjustmentAgeUnknown looks for
    // other results that already hold the overdue status.
    if (state.adjustmentAgeUnknown) logAdjustmentAgeUnknown(severity.lAdjustmentHistoryID, resultId);

    if (result.SampleType() == globals::SAMPLE_CONTROL) {
      const int32_t testId = m_context.kitInfo.TestID();
      // A test whose acceptance criteria are RULE_CRITERIA_NO_ONLINE_QC still gets its control
      // level row written, but QC evaluation is skipped.
      const bool evaluated = m_context.testInfo.AcceptCriteria() != globals::RULE_CRITERIA_NO_ONLINE_QC;
      CheckControl(dose, result.SampleID(), resultId, testId);
      if (evaluated) {
        // QC evaluation reads the result through the connection.
        m_context.storeGathered();
        m_context.qcEvaluation.ProcessControlResultForQC(resultId);
      }
    }
    // The result event goes out for patient and control results alike. It carries the dose
    // computed here, which is kNoDose when the severity was 0.
    m_samples.SendResults(resultId, dose);
  });
}

globals::typeReagentSeverity DoseCalculation::GetReagentSeverity(int32_t lKitID, bool bComplete) {
  // Judged at the current moment with no analysis, and the KitState's age flag is dropped.
  return kitStateAt(lKitID, bComplete, std::nullopt).severity;
}

DoseCalculation::KitState DoseCalculation::kitStateAt(int32_t lKitID, bool bComplete, std::optional<Analysis> analysis) {
  KitState state;
  globals::typeReagentSeverity& severity = state.severity;
  // A failure leaves the record with what it holds, severity 0.
  m_context.errors.guard(QStringLiteral("GetReagentSeverity"), [&] {
    using strongbox::LastKitAdjustment;
    // bComplete widens the search to accepted or new adjustments. Without it, the search runs only
    // up to the accepted one.
    if (!m_context.fetch(ADJUSTMENT_HISTORIES,
                         LastKitAdjustment::condition(bComplete ? LastKitAdjustment::Among::AcceptedOrNew
                                                                : LastKitAdjustment::Among::UpToAccepted),
                         {lKitID}))
      ErrorPublisher::raise(ReckonerError::AdjustmentMissing);
    const AdjustmentHistory& adjustment = m_context.adjustmentHistory;
    severity.lAdjustmentHistoryID = adjustment.AdjustmentHistoryID();
    severity.dtCalibrationDate = adjustment.CalibrationDate();
    severity.enCalibrationStatus = static_cast<globals::enumCalibrationStatus>(adjustment.CalibrationStatus());
    platform::db::Connection& connection = *m_context.data().GetDBConnection();
    // The adjustment's moments and the result's in one read.
    const auto read =
        AdjustmentValidity::readWithAnalysis(connection, severity.lAdjustmentHistoryID, analysis ? analysis->resultId : 0);
    if (!read) ErrorPublisher::raise(ReckonerError::AdjustmentMissing);
    const AdjustmentValidity::Adjustment* stored = &read->adjustment;
    std::optional<AdjustmentValidity::Stamp> analysedAt;
    // Pairs the result's local day count with the UTC moment read together with the adjustment.
    if (analysis) analysedAt = AdjustmentValidity::Stamp(analysis->local, read->analysedUtc);

    // A missing kit is published rather than raised. The method returns with severity 0, and the
    // adjustment fields already set are kept.
    if (!m_context.fetchByKey(Kits, QStringLiteral("Kits_ID = ?"), lKitID)) {
      m_context.errors.publish(ReckonerError::KitMissing, QStringLiteral("GetReagentSeverity"),
                               m_context.testInfo.TestName() + QStringLiteral(" ") +
                                   QString::number(m_context.kitInfo.ReagentLot()));
      return;
    }
    severity.dtKitExpiration = m_context.kitInfo.KitExpDate();
    const int32_t testId = m_context.kitInfo.TestID();
    if (!m_context.findByKey(TESTS, QLatin1StringView("Tests_ID"), testId))
      ErrorPublisher::raise(ReckonerError::TestOfKitMissing);

    // The extra query for an earlier-stamped follower is made only when the stored status is not
    // 0.
    const bool followed = stored->status != 0 && AdjustmentValidity::followedByEarlierStamp(connection, *stored);
    const auto outcome = ReagentSeverityRule::decide({*stored, followed, m_context.testInfo.CalibrationFrequency(),
                                                      m_context.kitInfo.KitExpDateAsStored(), AdjustmentValidity::Stamp::now(),
                                                      analysedAt});
    severity.dtCalibrationDate = outcome.calibrationDate;
    severity.dtNextDueDate = outcome.nextDueDate;
    severity.lSeverity = outcome.severity;
    // The age flag is kept only for an overdue outcome, so an unknown age on an adjustment judged
    // otherwise is never logged.
    state.adjustmentAgeUnknown = outcome.ageUnknown && outcome.severity == ReagentSeverityRule::kOverdue;
  });
  return state;
}

void DoseCalculation::logAdjustmentAgeUnknown(int32_t adjustmentId, int32_t resultId) {
  m_context.errors.guard(QStringLiteral("GetReagentSeverity"), [&] {
    // Another result that already carries this adjustment with the overdue status means the event
    // was logged before. An adjustment key of 0 or below never matches.
    const QVariant earlier = m_context.data().GetDBConnection()->scalar(
        QStringLiteral("SELECT 1 FROM Results WHERE Res_AdjustmentHistoriesID = ? AND Res_AdjustmentHistoriesID > 0 AND "
                       "Res_Status = ? AND Res_ID <> ? LIMIT 1"),
        {adjustmentId, static_cast<int>(globals::STATUS_ADJUSTMENT_OVERDUE), resultId});
    if (!earlier.isNull()) return;
    m_context.errors.publish(ReckonerError::AdjustmentAgeUnknown, QStringLiteral("GetReagentSeverity"),
                             m_context.testInfo.TestName() + QStringLiteral(" ") +
                                 QString::number(m_context.kitInfo.ReagentLot()) + QStringLiteral(", adjustment ") +
                                 QString::number(adjustmentId));
  });
}

typeDoseResult DoseCalculation::GetDose() {
  // Every platform::Error of the formula is turned here into a status update and a zero-dose
  // result event, and the row itself gets kNoDose.
  try {
    return doseByFormula();
  } catch (const platform::Error& error) {
    const int32_t resultId = m_context.results.ResultID();
    // A diluted sample on a formula meant for undiluted samples gets its own status. Any other
    // error is recorded as a count too low.
    if (error.number() == ReckonerError::DilutionNotOne) {
      m_samples.UpdateResultStatus(resultId, globals::STATUS_DILUTION_NOT_ALLOWED, 0);
    } else {
      m_samples.UpdateResultStatus(resultId, globals::STATUS_COUNT_TOO_LOW, 0);
      // A negative number is published with its own number and trail. A non-negative one is
      // replaced by DoseRunTimeFailure, with its source appended to the procedure.
      if (error.number() < 0)
        m_context.errors.publishCaught(QStringLiteral("GetDose"), error);
      else  // a run-time failure of the arithmetic: overflow, division by zero, a value out of range
        m_context.errors.publish(ReckonerError::DoseRunTimeFailure, QStringLiteral("GetDose|") + error.source(),
                                 m_context.testInfo.TestName());
    }
    m_samples.SendResults(resultId, kZeroDose);
    return kNoDose;
  }
}

typeDoseResult DoseCalculation::doseByFormula() {
  const KitInfo& kit = m_context.kitInfo;
  const TestInfo& test = m_context.testInfo;
  const AdjustmentHistory& adjustment = m_context.adjustmentHistory;
  const Results& result = m_context.results;
  const platform::compute::DoseCalculator& calculator = m_context.doseCalculator;

  // Refilled from the kit on every call, so the spans below always view this kit's P1 to P4.
  m_dKitParams = {kit.P1(), kit.P2(), kit.P3(), kit.P4()};
  const std::span<const double> fromP1(m_dKitParams);
  // Starts at P2 and is used only by formula 3.
  const std::span<const double> fromP2 = fromP1.subspan(1);
  const int32_t count = result.Corrected_CPS();
  const double dilution = result.Dilution_Factor();
  // The index formulas and formula 3 are defined for undiluted samples only.
  const auto undilutedOnly = [&] {
    if (dilution != 1.0) ErrorPublisher::raise(ReckonerError::DilutionNotOne);
  };

  // Starts as kNoDose, so formulas 8 and 9, which set only the flag, keep the no-value dose, and
  // an unknown formula returns kNoDose.
  typeDoseResult dose = kNoDose;
  const int16_t formula = test.FormulaNumber();
  switch (formula) {
    case 1:
      dose.dDose = calculator.Formula1(count, fromP1, test.Assay_Max(), adjustment.Slope(), adjustment.Intercept(), dilution);
      break;
    case 2:
      dose.dDose = calculator.Formula2(count, fromP1, test.Assay_Max(), adjustment.Slope(), adjustment.Intercept(), dilution);
      break;
    case 10:
      dose.dDose =
          calculator.Formula10(count, fromP1, test.Assay_Max(), adjustment.Slope(), adjustment.Intercept(), dilution);
      break;
    case 3:
      undilutedOnly();
      dose.dDose = calculator.Formula3(count, fromP2, adjustment.AdjustorCPS());
      break;
    case 8:
      undilutedOnly();
      dose.lFlag = calculator.Formula8(count, fromP1, adjustment.AdjustorCPS());
      break;
    case 9:
      undilutedOnly();
      dose.lFlag = calculator.Formula9(count, fromP1, adjustment.AdjustorCPS());
      break;
    case 21:
      undilutedOnly();
      // Formulas 21, 22, 26 and 27 return both the dose and the flag.
      dose = calculator.Formula21(count, fromP1, adjustment.AdjustorCPS());
      break;
    case 22:
      undilutedOnly();
      dose = calculator.Formula22(count, fromP1, adjustment.AdjustorCPS());
      break;
    case 26:
      dose = calculator.Formula26(count, fromP1, test.Assay_Max(), adjustment.Slope(), adjustment.Intercept(), dilution,
                                  test.P5(), test.P6());
      break;
    case 27:
      dose = calculator.Formula27(count, fromP1, test.Assay_Max(), adjustment.Slope(), adjustment.Intercept(), dilution,
                                  test.P5(), test.P6());
      break;
    default:
      // Published without raising, so GetDose neither updates the status nor sends a zero-dose
      // event.
      m_context.errors.publish(ReckonerError::FormulaWithoutDose, QStringLiteral("GetDose"), QString::number(formula));
      break;
  }
  return dose;
}

void DoseCalculation::CheckControl(const typeDoseResult& dose, int32_t lSampleID, int32_t lResultID, int32_t lTestID) {
  m_context.errors.guard(QStringLiteral("CheckControl"), [&] {
    const globals::typeControlInfo control = m_samples.RetrieveControlNameAndID(lSampleID);
    // Each missing link, whether the test-control pair, this result's control level row or the
    // level, ends the check silently without writing anything.
    if (!m_context.fetch(TESTS_CONTROLS, QStringLiteral("TstCtl_TestsID = ? AND TstCtl_ControlsID = ?"),
                         {lTestID, control.lControlID}))
      return;
    if (!m_context.fetch(CONTROL_LEVEL_RESULTS, QStringLiteral("CLR_ResultsID = ?"), {lResultID})) return;
    if (!m_context.fetch(LEVELS, QStringLiteral("Lev_TestsControlsID = ? AND Lev_Level = ?"),
                         {m_context.retrieveTstCtl.TestControlID(), control.byControlLevel}))
      return;
    const ControlLevels& level = m_context.controlLevels;
    // Judged first, written after: a failure leaves nothing half-set in the control row.
    const bool withinRedLine = ControlJudgement::GetQCRedLine(dose.dDose, level.TargetMean(), level.TargetSD());
    const auto zScore = ControlJudgement::zScore(dose.dDose, level.TargetMean(), level.TargetSD());
    ControlResult& row = m_context.controlResult;
    row.setQCRedLine(withinRedLine ? ControlJudgement::kRedLineInside : ControlJudgement::kRedLineOutside);
    // Without a z-score, the z-score and UsedForQC columns are left as they were. The red line and
    // level key are written in every case.
    if (zScore) {
      row.setZScore(*zScore);
      row.setUsedForQC(level.UsedForQC());
    }
    row.setLevelsID(level.Lev_ID());
    m_context.save(CONTROL_LEVEL_RESULTS);
  });
}

void DoseCalculation::GetHoldSamples(int32_t lAdjustmentHistoryID) {
  m_context.errors.guard(QStringLiteral("GetHoldSamples"), [&] {
    // With no held result for the adjustment, nothing is processed or completed.
    if (!m_context.fetch(strongbox::Results, QStringLiteral("Res_AdjustmentHistoriesID = ? AND Res_Status = ?"),
                         {lAdjustmentHistoryID, static_cast<int>(globals::STATUS_HELD)}))
      return;
    // Collected first: processing a result moves the members that the walk would rely on.
    struct Held {
      int32_t resultId, sampleId, kitId;
    };
    std::vector<Held> held;
    // A do-while, because the fetch leaves the first row current and MoveNext reports when the
    // rows run out.
    do {
      held.push_back({m_context.results.ResultID(), m_context.results.SampleID(), m_context.results.KitID()});
    } while (m_context.data().MoveNext(strongbox::Results));

    for (const Held& result : held) {
      // Each result is fetched again by its key before processing; one gone meanwhile is skipped.
      if (!m_context.fetch(strongbox::Results, QStringLiteral("Res_ID = ?"), {result.resultId})) continue;
      ProcessResult(result.kitId);
    }
    // Samples are completed only after every held result is processed. Adjacent repeats of a
    // sample id are skipped.
    int32_t previous = 0;
    for (const Held& result : held) {
      if (result.sampleId == previous) continue;
      previous = result.sampleId;
      m_samples.CompleteSample(result.sampleId);
    }
  });
}

}  // namespace reckoner
