#include "tools/maindb/storeddosecheck.h"

#include "globals/varenluxglobals.h"
#include "platform/compute/kitcurve.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"
#include "tools/maindb/mainjobcounts.h"

#include <QScopeGuard>

#include <array>
#include <cmath>
#include <optional>

namespace maindb {

using platform::compute::KitCurve;

namespace {

// Doses and counts are stored as doubles: a dose that holds differs from its curve's by rounding only.
constexpr double kDoseRounding = 1e-9;
constexpr double kCountRounding = 1e-7;

bool near(double stored, double expected, double relative) {
  return std::fabs(stored - expected) <= relative * std::max(std::fabs(stored), std::fabs(expected)) + 1e-12;
}

QString number(double value) { return QString::number(value, 'g', 9); }

enum Column {
  kResult, kAccession, kTest, kFormula, kCount, kDilution, kDose, kKit, kP1, kP2, kP3, kP4,
  kAdjustment, kSlope, kIntercept, kAdjustorCount
};

// The row's curve and the signal on it of the measured count, or why it has none.
struct Reading {
  std::optional<KitCurve> curve;
  double signal = 0.0;    // on the curve: (count - intercept) / slope, or count / zero calibrator (formula 3)
  double dilution = 1.0;  // the dose on the curve times this is the sample's dose
  QString missing;        // why the row cannot be read on a curve
};

Reading readingOf(const platform::db::Statement& row, int formula) {
  Reading reading;
  if (row.value(kKit).isNull()) {
    reading.missing = QStringLiteral("its kit row is not in the database");
    return reading;
  }
  if (row.value(kAdjustment).isNull()) {
    reading.missing = QStringLiteral("its adjustment is not in the database");
    return reading;
  }
  const std::array<double, 4> p{row.value(kP1).toDouble(), row.value(kP2).toDouble(), row.value(kP3).toDouble(),
                                row.value(kP4).toDouble()};
  const double count = row.value(kCount).toDouble();
  reading.dilution = row.value(kDilution).toDouble();
  try {
    if (formula == 3) {
      // Formula 3 reads undiluted samples only: a diluted one never gets a dose.
      if (reading.dilution != 1.0) {
        reading.missing = QStringLiteral("formula 3 gives no dose for a diluted sample (total dilution %1)").arg(number(reading.dilution));
        return reading;
      }
      reading.curve = KitCurve::relativeToZeroCalibrator(std::span<const double>(p).subspan(1));
      const double zero = row.value(kAdjustorCount).toDouble();
      if (!(zero > 0.0)) {
        reading.missing = QStringLiteral("its adjustment holds no zero calibrator count");
        reading.curve.reset();
        return reading;
      }
      reading.signal = count / zero;
    } else {
      reading.curve = KitCurve::ofFormula(formula, p);
      const double slope = row.value(kSlope).toDouble();
      if (slope == 0.0 || !(reading.dilution > 0.0)) {
        reading.missing = QStringLiteral("its adjustment's slope %1 or its total dilution %2 gives no dose")
                              .arg(number(slope), number(reading.dilution));
        reading.curve.reset();
        return reading;
      }
      // The instrument measures count = slope * signal + intercept.
      reading.signal = (count - row.value(kIntercept).toDouble()) / slope;
    }
  } catch (const platform::Error& error) {
    reading.curve.reset();
    reading.missing = QStringLiteral("its kit's curve cannot be read (error %1: %2)").arg(error.number()).arg(error.description());
  }
  return reading;
}

// What is wrong with the row's stored dose, or nothing.
QString faultOf(const platform::db::Statement& row, int formula) {
  const Reading reading = readingOf(row, formula);
  if (!reading.curve) return reading.missing;
  const double stored = row.value(kDose).toDouble();
  double expected = 0.0;
  try {
    expected = reading.curve->dose(reading.signal) * reading.dilution;
  } catch (const platform::Error& error) {
    return QStringLiteral("its kit's curve gives no dose for that count (error %1)").arg(error.number());
  }
  if (!near(stored, expected, kDoseRounding))
    return QStringLiteral("its kit's curve gives %1 for that count").arg(number(expected));
  // The other way: the curve at the stored dose gives back the measured count.
  if (stored > 0.0) {
    double signal = 0.0;
    try {
      signal = reading.curve->signal(stored / reading.dilution);
    } catch (const platform::Error& error) {
      return QStringLiteral("its kit's curve has no count for that dose (error %1)").arg(error.number());
    }
    if (!near(signal, reading.signal, kCountRounding))
      return QStringLiteral("its kit's curve gives the signal %1 for that dose, not the measured %2")
          .arg(number(signal), number(reading.signal));
  }
  return QString();
}

}  // namespace

QString StoredDoseCheck::query() {
  return QStringLiteral(
      "SELECT Res_ID, Sam_AccessionNum, Tests_Name, Tests_Formula, Res_CorrectedCPS, Res_TotalDilution, Res_CalcAnswer, "
      "Kits_ID, Kits_P1, Kits_P2, Kits_P3, Kits_P4, AdjHist_ID, AdjHist_Slope, AdjHist_Intercept, AdjHist_AdjustorCPS "
      "FROM Results LEFT JOIN Samples ON Sam_ID = Res_SamplesID LEFT JOIN Kits ON Kits_ID = Res_KitsID "
      "LEFT JOIN Tests ON Tests_ID = Kits_TestsID LEFT JOIN AdjustmentHistories ON AdjHist_ID = Res_AdjustmentHistoriesID "
      "WHERE ") + MainJobCounts::thisRunsFinished() + QStringLiteral(" ORDER BY Res_ID");
}

StoredDoseCheck::Outcome StoredDoseCheck::run(platform::db::Connection& database, long long afterResult) {
  Outcome outcome;
  database.beginRead();
  const auto ended = qScopeGuard([&] { database.endRead(); });
  auto row = database.prepareCached(query());
  row->bind(1, afterResult);
  while (row->step()) {
    ++outcome.finished;
    if (row->value(kDose).toDouble() == globals::kNoValue) {
      ++outcome.withoutDose;
      continue;
    }
    const int formula = row->value(kFormula).toInt();
    // A result whose kit is gone has no formula to go by; it is named below, never passed over.
    if (!row->value(kKit).isNull() && !KitCurve::hasCurve(formula) && formula != 3) {
      ++outcome.notOfACurve;
      continue;
    }
    ++outcome.checked;
    const QString fault = faultOf(*row, formula);
    if (fault.isEmpty()) continue;
    // One substitution of every value: a text of the lab's (an accession number) may hold a percent sign.
    const QString test = row->value(kKit).isNull() ? QStringLiteral("a test of no kit") : row->value(kTest).toString();
    outcome.wrong << QStringLiteral("result %1 (%2 of sample %3, formula %4, count %5, total dilution %6): stored dose %7, "
                                    "but %8")
                         .arg(QString::number(row->value(kResult).toLongLong()), test, row->value(kAccession).toString(),
                              QString::number(formula), QString::number(row->value(kCount).toLongLong()),
                              number(row->value(kDilution).toDouble()), number(row->value(kDose).toDouble()), fault);
  }
  return outcome;
}

}  // namespace maindb
