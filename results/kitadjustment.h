#pragma once
// Kit adjustment from adjustor replicates: once the last replicate of an adjustor sample is measured,
// the mean and CV of its corrected counts are judged against the test's CV limit; a one-level kit gets
// its slope from the mean and the adjustor's default count, a two-level kit its slope and intercept
// from both levels' gold counts and means once the second level is done. The outcome is written into
// the adjustment row and announced; results held for a two-level adjustment are released when it ends.
#include "results/adjustmentrecords.h"
#include "results/dosecalculation.h"
#include "results/maincontext.h"
#include "results/samplerecords.h"

#include "platform/core/error.h"

#include <QString>
#include <cstdint>

namespace reckoner {

class KitAdjustment {
 public:
  KitAdjustment(MainContext& context, SampleRecords& samples, AdjustmentRecords& adjustments, DoseCalculation& doses)
      : m_context(context), m_samples(samples), m_adjustments(adjustments), m_doses(doses) {}

  // Called for every adjustor replicate that was just finished; the current result row is that replicate.
  void CalculateMeanAndCV(int32_t lSampleID, int32_t lKitID);

 private:
  // The test's values, read while the test row is the adjustor result's own.
  struct TestLimits {
    int32_t testId = 0;
    QString name;
    int16_t formula = 0;
    int replicates = 0;
    double cvLow = 0, cvHigh = 0, minSlope = 0, maxSlope = 0, maxIntercept = 0;
  };
  struct Adjustor {
    int32_t adjustmentId = 0;
    int32_t adjustorSampleId = 0;
    int32_t level = 0;
    double defaultCount = 0;
    double goldCount = 0;
  };

  void AdjustKit(const TestLimits& test, const Adjustor& adjustor, double mean, int32_t kitId, const QString& reagentLot);
  void AdjustKitTwo(const TestLimits& test, int32_t adjustmentId, double lowMean, double highMean, double lowGold,
                    double highGold, const QString& reagentLot);
  bool UpdateAdjustment(int32_t adjustmentId, int32_t status, int32_t adjustorCount, double slope, double intercept);
  void LoadSlopeStatistics(int32_t testId);
  double GetInterceptGuideline(int32_t adjustmentId, int16_t formula, double lowGold);
  void ClearSlopeStatistics();

  // The handler of the three calculating procedures: a run-time number goes out as 0x800477BF.
  void publishCalculationFailure(const QString& procedure, const platform::Error& error);
  // An adjustment that cannot be computed ends failed and releases the results held for it.
  void endFailedAdjustment(int32_t adjustmentId);
  // Stores an accepted adjustment and announces it; one that could not be stored is not announced and
  // ends failed instead of staying in measurement.
  void storeAccepted(const TestLimits& test, int32_t adjustmentId, int32_t adjustorCount, double slope,
                     double intercept, const QString& reagentLot);

  MainContext& m_context;
  SampleRecords& m_samples;
  AdjustmentRecords& m_adjustments;
  DoseCalculation& m_doses;

  // Slope statistics of earlier adjustments and the intercept guideline; written where above 0.
  double m_avgAssaySlope = 0;
  int32_t m_numAssaySlopes = 0;
  double m_avgInstrumentSlope = 0;
  int32_t m_numInstrumentSlopes = 0;
  double m_interceptGuideline = 0;
};

}  // namespace reckoner
