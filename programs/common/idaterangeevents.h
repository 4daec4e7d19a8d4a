#pragma once
// What the date-range form tells its owner.
#include <QString>
#include <cstdint>

namespace common {

class IDateRangeEvents {
 public:
  virtual ~IDateRangeEvents() = default;
  // OK with a valid choice; all dates: both dates 0 and bSelectedAll true.
  virtual void SelectionCompleted(double& dtStartDateTime, double& dtEndDateTime, bool& bSelectedAll) = 0;
  virtual void SelectionCancelled() = 0;
  // An error in one of the form's handlers; the form stays loaded and the owner decides.
  virtual void FormError(int32_t lNumber, const QString& sSource, const QString& sDescription) = 0;
};

}  // namespace common
