// Statistics of one measurement: averages, coefficients of variation and the cleaned counts.
#include "diagnostics/dataresults.h"

#include <gtest/gtest.h>

#include <QList>

using rawprobe::DataResults;

namespace {
instrument::typeTestResults counts(const QList<int32_t>& values) {
  instrument::typeTestResults record;
  record.nSampleNumber = 7;
  record.lDarkCount = 11;
  record.lPreCount = 13;
  record.lPMTCount = values;
  return record;
}
}  // namespace

TEST(DataResults, StatisticsOfTheTwelveCountsAndOfTheCleanedTen) {
  struct Case {
    const char* name;
    QList<int32_t> values;
    int32_t cps;
    double cv;
    int32_t cleanedCps;
    double cleanedCv;
  };
  const Case cases[] = {
      {"all zero", QList<int32_t>(12, 0), 0, DataResults::kNoCV, 0, DataResults::kNoCV},
      {"10 to 120", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 65, 55.5, 65, 46.6},
      {"all equal", QList<int32_t>(12, 500), 500, 0.0, 500, 0.0},
      // One count far out: the cleaned set leaves it out, and the mean 100.5 rounds up.
      {"one spike", {100, 101, 100, 101, 100, 101, 100, 101, 100, 101, 100, 5000}, 509, 278.0, 101, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataResults r = DataResults::fromRecord(counts(c.values), QStringLiteral("TSH"), 45000.5);
    EXPECT_EQ(r.CPS, c.cps);
    EXPECT_DOUBLE_EQ(r.CV, c.cv);
    EXPECT_EQ(r.CleanedCPSValue, c.cleanedCps);
    EXPECT_DOUBLE_EQ(r.CleanedCV, c.cleanedCv);
    EXPECT_EQ(r.SampleNumber, 7);
    EXPECT_EQ(r.DarkCount, 11);
    EXPECT_EQ(r.AttDecCount, 13);
    EXPECT_EQ(r.RawCPS().size(), 12);  // the twelve counts, not the cleaned ten
  }
}

TEST(DataResults, CleaningRemovesOneLargestAndOneSmallest) {
  // Two equal largest: only one goes, so the other still counts in the mean.
  QList<double> values = {5, 9, 9, 1, 5};
  EXPECT_DOUBLE_EQ(DataResults::CleanedCPS(values), (5.0 + 9.0 + 5.0) / 3.0);
  EXPECT_EQ(values, (QList<double>{5, 9, 5}));
}

TEST(DataResults, RawCountsAreCopiesOfTheirOwn) {
  DataResults r = DataResults::fromRecord(counts(QList<int32_t>(12, 3)), QStringLiteral("None"), 0);
  QList<double> taken = r.RawCPS();
  taken[0] = 99;
  EXPECT_EQ(r.RawCPS().at(0), 3);
}
