#pragma once
// Whether the stored doses of a run's finished results are the ones their kits' curves give for their
// counts. Each finished result after a given key that holds a dose of a kit curve (formulas 1, 2, 10,
// 26 and 27 on the kit's P1 to P4 under the result's adjustment, formula 3 on the count relative to
// the adjustment's zero calibrator) is read again against its kit row and its adjustment, through the
// one owner of what P1 to P4 mean (platform::compute::KitCurve), both ways: the curve's dose for the
// measured count equals the stored dose, and the count the curve gives for the stored dose equals the
// measured count, within floating-point rounding. A result that does not hold, or whose kit row or
// adjustment is gone so that it cannot be shown to hold, is named with what the curve gives instead.
// Index formulas (21, 22) store no dose of a curve and are counted apart.
#include <QString>
#include <QStringList>

namespace platform::db {
class Connection;
}

namespace maindb {

class StoredDoseCheck {
 public:
  struct Outcome {
    int finished = 0;     // finished results after the key (none closed as interrupted)
    int withoutDose = 0;  // of them, without a dose (adjustor readings, not reportable ones)
    int notOfACurve = 0;  // with a dose of no kit curve (an index)
    int checked = 0;      // with a dose of a kit curve, each checked
    QStringList wrong;    // of those checked, each that does not hold, in words
  };

  // The check of the results after `afterResult`, in one read transaction; raises the engine's error
  // when the database cannot be read.
  static Outcome run(platform::db::Connection& database, long long afterResult);
  // The one query it reads them with (a `?` for the key), for its plan.
  static QString query();
};

}  // namespace maindb
