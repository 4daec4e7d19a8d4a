#pragma once
// The text rules of one export row, each on its own so that it can be checked from a table of cases.
#include "globals/varenluxglobals.h"

#include <QString>
#include <cstdint>

namespace outfeed {

// "000"-formatted cup number; the empty text for cup 0.
QString CupText(int32_t nSampleCupNum);
// "Last, First"; the two run together without separator when either is empty after trimming.
QString PatientName(const QString& sLastName, const QString& sFirstName);
// Grouping separators dropped: "." with the European decimal format, "," otherwise.
QString RemoveGroupingSeparators(const QString& sResult, globals::enumDecimalFormat enNumberFormat);
// The result with "-" and as many whole flags (comma-separated) as fit into 14 characters; no flags
// when fewer than 4 characters are left or none fits.
QString FitFlags(const QString& sResult, const QString& sFlags);

struct SplitResult {
  QString sPrefix;  // "<", ">" or empty
  QString sValue;   // the rest
};
// A result holding "<" or ">" gives its first character as the prefix and the rest as the value.
SplitResult SplitPrefix(const QString& sUnformatted);
// The unformatted result in the US convention without grouping commas.
QString UnformattedResult(const QString& sValue, globals::enumDecimalFormat enNumberFormat);

}  // namespace outfeed
