#pragma once
// The report manager handed out while no report writer is installed: it accepts every request and
// prints nothing.
#include "reports/ireportmanager.h"

namespace docuforge {

class SilentReportManager : public IReportManager {
 public:
  void PrintReport(globals::enumReportName, int32_t, const QVariantList*, double, double) override {}
};

}  // namespace docuforge
