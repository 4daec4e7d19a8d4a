#pragma once
// One measurement of the analyser as the diagnostics window shows it: the twelve photomultiplier
// counts with their average and coefficient of variation, and the same of the ten counts that remain
// when the largest and the smallest are left out.
#include "instrument/datatype.h"

#include <QList>
#include <QString>
#include <cstdint>

namespace rawprobe {

class DataResults {
 public:
  // Shown for a mean of 0, where no coefficient of variation exists.
  static constexpr double kNoCV = -999.0;

  // The statistics of one record; `sTestType` is the test's name or "None", `dtDateTime` a day count.
  static DataResults fromRecord(const instrument::typeTestResults& record, const QString& sTestType,
                                double dtDateTime);

  // The mean of the counts after one largest and one smallest are removed (of equal values the
  // later one goes); the counts are changed.
  static double CleanedCPS(QList<double>& counts);

  int16_t SampleNumber = 0;
  QString TestType;
  double DateTime = 0.0;
  int32_t DarkCount = 0;
  int32_t AttDecCount = 0;
  int32_t CPS = 0;
  double CV = kNoCV;
  int32_t CleanedCPSValue = 0;
  double CleanedCV = kNoCV;

  // Each caller gets its own copy.
  QList<double> RawCPS() const { return m_rawCPS; }
  void setRawCPS(const QList<double>& counts) { m_rawCPS = counts; }

 private:
  QList<double> m_rawCPS;
};

}  // namespace rawprobe
