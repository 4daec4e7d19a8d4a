#pragma once
// Prints one batch: which report each result kind prints under the configuration, the short patient
// page buffer flushed before and after the ids, and each id handed to the report writer in turn.
// A failure part-way stops the batch at that id and leaves a trace: the event log gets a row with
// how many reports were handed over, a short patient page already begun is printed (flushed), and the
// error is raised again with both facts added to its description, after what the report writer knows
// of the failure (the file that could not be written and why).
#include "globals/varenluxglobals.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace docuforge {
class IReportManager;
}

namespace bulkpress {

class BatchPrinter {
 public:
  struct Plan {
    int32_t report = 0;  // enumReportName; 0 where the configuration names no known format
    bool flushBefore = false;
    bool flushAfter = false;
  };
  // resultType: 1 patient, 2 control, 3 adjustor, 4 verifier; reportFormat: IC_ReportFormat.
  static Plan planFor(int32_t resultType, int32_t reportFormat, bool zepMode);

  // `logStopped` writes the event log row of a batch that stopped (its text says what was printed);
  // `handedOver`, when given, hears the count of reports handed to the report writer after each one.
  // Answers how many reports were handed over (all of them unless it raises).
  static size_t print(docuforge::IReportManager& manager, const Plan& plan, const std::vector<int32_t>& ids,
                      const std::function<void(const QString&)>& logStopped,
                      const std::function<void(size_t done, size_t total)>& handedOver = {});
};

}  // namespace bulkpress
