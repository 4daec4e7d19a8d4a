#include "database/kitexpiry.h"

#include "globals/varenluxglobals.h"
#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"

#include <QDate>
#include <limits>

namespace strongbox {

using platform::OleDate;
using platform::VariantConvert;

bool KitExpiry::expiredAt(double expiryDate, double moment) {
  // Calendar days, not a last second: no moment of the printed day (23:59:59.6 rounds into the next) is
  // judged one way by one door and the other way by another. The results asked about one after the
  // other mostly share their kit: its day is kept for the next question of this thread.
  thread_local double lastExpiryDate = std::numeric_limits<double>::quiet_NaN();
  thread_local QDate lastExpiryDay;
  if (!(expiryDate == lastExpiryDate)) {
    lastExpiryDay = OleDate::toDate(OleDate::datePart(expiryDate));
    lastExpiryDate = expiryDate;
  }
  return OleDate::toDate(moment) > lastExpiryDay;
}

bool KitExpiry::expiredAt(const QVariant& expiryDate, double moment) {
  if (VariantConvert::isNullOrEmpty(expiryDate)) return false;
  return expiredAt(VariantConvert::toDouble(expiryDate), moment);
}

bool KitExpiry::storedResultExpired(int32_t resultStatus, const QVariant& expiryDate, double analysedAt) {
  if (resultStatus == globals::STATUS_KIT_EXPIRED) return true;
  return expiredAt(expiryDate, analysedAt);
}

}  // namespace strongbox
