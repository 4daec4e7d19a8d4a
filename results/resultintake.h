#pragma once
// The first half of the result road: the analyser's raw result is checked (dark count, control byte),
// matched to its test, sample, kit and pending result row and turned into a corrected count; the holder
// is asked for the tube's temperature status and answers by calling UpdateCorrectedCPSResult, which
// stores the count, applies the minimum count and the dilution rules and hands the result on: an
// adjustor replicate to the kit adjustment, a result waiting for a running two-level adjustment into
// the hold, any other to the dose calculation.
#include "results/adjustmentrecords.h"
#include "results/controlbytedecoder.h"
#include "results/dilutionrule.h"
#include "results/dosecalculation.h"
#include "results/kitadjustment.h"
#include "results/maincontext.h"
#include "results/samplerecords.h"
#include "results/testresultsfields.h"

#include <QVariant>
#include <cstdint>
#include <vector>

namespace reckoner {

class ResultIntake {
 public:
  ResultIntake(MainContext& context, SampleRecords& samples, AdjustmentRecords& adjustments, DoseCalculation& doses,
               KitAdjustment& kitAdjustment)
      : m_context(context),
        m_samples(samples),
        m_adjustments(adjustments),
        m_doses(doses),
        m_kitAdjustment(kitAdjustment) {}

  // vTestResults holds the instrument's test result record; a cup number above 999 is set to 0 in it.
  // Each call, with the holder's call back to UpdateCorrectedCPSResult inside it, stores the result
  // as one transaction.
  void InstrumentDataRetrieval(QVariant& vTestResults);
  void UpdateCorrectedCPSResult(int32_t lResultID, int32_t lDiluentFactorID, int32_t enTempStatus);
  // A result that waited for its kit: the kit found (its id and the reagent lot of the position that
  // served the tube) is written on its row; answers whether it was stored.
  bool assignKit(int32_t resultId, int32_t kitId, int16_t reagentLot);
  // A reading held for a result whose kit was found since: the road goes on from its count as it
  // would have at the reading, as one transaction.
  void calculateHeldReading(int32_t resultId, const HeldReading& reading);

 private:
  void retrieve(QVariant& vTestResults);
  void storeCorrectedCount(int32_t lResultID, int32_t lDiluentFactorID, int32_t enTempStatus, double analysed = 0);
  // A reading of a result whose kit the holder still waits for: its count is stored on the row and the
  // reading handed to the holder; false when no result of the sample, test and lot waits.
  bool holdForKit(int32_t sampleId, int16_t assay, int16_t assayLot, int16_t reagentLot,
                  const typeControlByteInfo& control, const TestResultsFields& record);
  int32_t correctedCount(const TestResultsFields& record) const;
  // For the event of a reading that goes on no result: the sample's results of the test it leaves
  // unfinished, with what to do.
  QString unfinishedResults(int32_t sampleId, int16_t assay);
  // The sample a measurement belongs to among those in process with its sequence number and cup: the
  // only one, or of several the one whose tube the holder follows; 0 when that does not decide.
  int32_t measuredSample(const std::vector<int32_t>& candidates) const;
  int32_t MatchResults(int32_t lSampleID, int32_t lKitID, int16_t nAssayLot, int16_t nReagentLot, int16_t nAssayNumber);
  typeTotalDilution GetTotalDilution(int32_t lDiluentFactorID, int32_t lSampleID);
  // A result that ends here with an error status: the status, then its event once the status is stored.
  bool finishWithoutDose(int32_t resultId, int32_t status);

  MainContext& m_context;
  SampleRecords& m_samples;
  AdjustmentRecords& m_adjustments;
  DoseCalculation& m_doses;
  KitAdjustment& m_kitAdjustment;
};

}  // namespace reckoner
