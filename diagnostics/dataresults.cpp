/*
 * Turns one analyser test record into the figures of a DataResults. fromRecord copies the record's
 * fields, averages the photomultiplier counts, rounds the mean half up and takes their coefficient
 * of variation. It then hands the same list to CleanedCPS, which removes one largest and one
 * smallest count in place, and repeats the mean and the coefficient on the counts that remain.
 */
#include "diagnostics/dataresults.h"

#include "platform/compute/replicatestatistics.h"
#include "platform/core/errortrail.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace rawprobe {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("frmDataT"));

// An empty list gives 0 rather than dividing by zero.
double meanOf(const QList<double>& counts) {
  return counts.isEmpty() ? 0.0 : std::accumulate(counts.cbegin(), counts.cend(), 0.0) / counts.size();
}

// The coefficient of variation in percent (sample standard deviation) kept to one decimal as the
// window shows it; none for a mean of 0.
double cvOf(const QList<double>& counts, double mean) {
  if (mean == 0.0) return DataResults::kNoCV;
  std::vector<int32_t> whole;
  whole.reserve(static_cast<size_t>(counts.size()));
  // The statistics take whole numbers, so each count is cut toward zero: 12.7 becomes 12.
  for (double c : counts) whole.push_back(static_cast<int32_t>(c));
  const double cv = platform::compute::ReplicateStatistics().CalculateStatistics(whole).dCV;
  // Keeps one decimal: a coefficient of 4.26 becomes 42.6, rounds to 43 and comes back as 4.3.
  return std::round(cv * 10.0) / 10.0;
}

// Int(x + 0.5): the largest whole number not above x + 0.5.
int32_t roundedCount(double mean) {
  const double rounded = std::floor(mean + 0.5);
  // A mean outside the int32 range raises Overflow instead of being cast.
  if (rounded > std::numeric_limits<int32_t>::max() || rounded < std::numeric_limits<int32_t>::min())
    throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return static_cast<int32_t>(rounded);
}
}  // namespace

double DataResults::CleanedCPS(QList<double>& counts) {
  return kTrail.plain("CleanedCPS", [&] {
    // At least one count must be left once the largest and the smallest are gone.
    if (counts.size() < 3) throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange);
    qsizetype largest = 0;
    double maximum = 0.0;
    for (qsizetype i = 0; i < counts.size(); ++i) {
      // With >=, the later of equal maxima is the one chosen: {5, 9, 9} loses index 2.
      if (counts[i] >= maximum) {
        maximum = counts[i];
        largest = i;
      }
    }
    counts.removeAt(largest);
    qsizetype smallest = 0;
    double minimum = std::numeric_limits<int32_t>::max();
    for (qsizetype i = 0; i < counts.size(); ++i) {
      // With <=, the later of equal minima goes, as with the maximum.
      if (counts[i] <= minimum) {
        minimum = counts[i];
        smallest = i;
      }
    }
    counts.removeAt(smallest);
    return meanOf(counts);
  });
}

DataResults DataResults::fromRecord(const instrument::typeTestResults& record, const QString& sTestType,
                                    double dtDateTime) {
  DataResults result;
  result.SampleNumber = record.nSampleNumber;
  result.TestType = sTestType;
  result.DateTime = dtDateTime;
  result.DarkCount = record.lDarkCount;
  result.AttDecCount = record.lPreCount;
  QList<double> counts;
  for (int32_t count : record.lPMTCount) counts.append(count);
  // Stored before CleanedCPS shortens `counts`, so RawCPS keeps every count of the record.
  result.setRawCPS(counts);

  const double mean = meanOf(counts);
  result.CPS = roundedCount(mean);
  result.CV = cvOf(counts, mean);
  // CleanedCPS must run after the mean and CV of the full list, because it shortens `counts`; the
  // cleaned CV then uses the shortened list.
  const double cleanedMean = CleanedCPS(counts);
  result.CleanedCPSValue = roundedCount(cleanedMean);
  result.CleanedCV = cvOf(counts, cleanedMean);
  return result;
}

}  // namespace rawprobe
