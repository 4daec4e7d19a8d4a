#pragma once
// What the other libraries ask of the report writer: print one report, without a dialog. A manager
// that finds no printer returns without printing and without error.
#include <QVariantList>
#include <cstdint>

#include "globals/varenluxglobals.h"

namespace docuforge {

class IReportManager {
 public:
  virtual ~IReportManager() = default;
  // `colReport` carries the caller's rows for the reports that have no stored query; nullptr when the
  // report reads its rows itself. Dates are day counts; 0 where the report takes none.
  virtual void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, const QVariantList* colReport,
                           double dtStart, double dtEnd) = 0;
};

}  // namespace docuforge
