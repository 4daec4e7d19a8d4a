#pragma once
// The second half of the result road: a result whose corrected count and total dilution are stored gets
// its kit's state, its dose and flag by the test's formula and its final status; a control result gets
// its control level row and goes to the QC rule evaluation; then its result event, and the sample's
// completion. Results held while a two-level adjustment ran are processed the same way when it ends.
#include "results/maincontext.h"
#include "results/samplerecords.h"

#include "database/adjustmentvalidity.h"
#include "globals/varenluxglobals.h"

#include <array>
#include <cstdint>
#include <optional>

namespace reckoner {

class DoseCalculation {
 public:
  DoseCalculation(MainContext& context, SampleRecords& samples) : m_context(context), m_samples(samples) {}

  void SetupForDoseCalculation(int32_t lSampleID, int32_t lKitID, int32_t lResultID);
  // The kit's qualifying adjustment made last and what it means now; moves the adjustment, kit and
  // test members onto the rows found. Severity 0 when a look-up failed.
  globals::typeReagentSeverity GetReagentSeverity(int32_t lKitID, bool bComplete);
  // Processes the results held for the adjustment, then completes their samples once each.
  void GetHoldSamples(int32_t lAdjustmentHistoryID);

 private:
  struct KitState {
    globals::typeReagentSeverity severity;
    bool adjustmentAgeUnknown = false;
  };
  // A stored result's analysis: its local stamp and its key (its moment is read with the adjustment).
  struct Analysis {
    double local = 0.0;
    int32_t resultId = 0;
  };
  // The same, the adjustment judged at a result's analysis, or now without one.
  KitState kitStateAt(int32_t lKitID, bool bComplete, std::optional<Analysis> analysis);
  // The event log names the kit and the adjustment once: with the first result it holds overdue for an
  // age that is unknown.
  void logAdjustmentAgeUnknown(int32_t adjustmentId, int32_t resultId);
  // On the current result row.
  void ProcessResult(int32_t lKitID);
  globals::typeDoseResult GetDose();
  globals::typeDoseResult doseByFormula();
  void CheckControl(const globals::typeDoseResult& dose, int32_t lSampleID, int32_t lResultID, int32_t lTestID);

  MainContext& m_context;
  SampleRecords& m_samples;
  // P1 to P4 of the current kit, refilled at every dose calculation.
  std::array<double, 4> m_dKitParams{};
};

}  // namespace reckoner
