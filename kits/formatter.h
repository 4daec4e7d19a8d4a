#pragma once
// Display texts of the adjustment log in the configuration's formats: numbers with group separators
// ("1,234.5" US, "1.234,5" European; at most 15 significant digits and 13 decimals), dates
// (MM/DD/YYYY, DD/MM/YYYY or YYYY/MM/DD) and times (hh:mm:ss AM/PM or hh:mm:ss). A stored format
// outside its enumeration gives the US number, the US date and the standard time. No text depends on
// the machine's regional settings.
#include "platform/core/errortrail.h"

#include <QString>
#include <cstdint>

namespace calibledger {

class Formatter {
 public:
  // Stores the three formats unchecked; always answers false.
  bool Init(int32_t enDateFormat, int32_t enTimeFormat, int32_t enDecimalFormat);
  QString FormatDecimal(double dNumberToFormat) const;
  QString FormatDate(double dtDate) const;
  QString FormatTime(double dtTime) const;

 private:
  platform::ErrorTrail m_trail{QStringLiteral("Formatter")};
  int32_t m_dateFormat = 0;
  int32_t m_timeFormat = 0;
  int32_t m_decimalFormat = 0;
};

}  // namespace calibledger
