#pragma once
// The chart's own print-out: the chart as the window shows it, painted by the same routine on one
// landscape A4 page, without a dialog where the kit's printer choice says (a queue, or a new PDF file
// in the print folder). Failures raise 0x80040265 with what failed.
#include "programs/controlchart/chartmodel.h"

#include <QString>

namespace reporting {
struct PrintDestination;
}

namespace trendscope {

class ChartPrintout {
 public:
  // Answers where the page went: the queue's name or the PDF file's path.
  static QString Print(const ChartModel& model, const QString& title);
  // The same where `destination` says; the job or file is named after the title (what the chart is of).
  static QString Print(const ChartModel& model, const QString& title, const reporting::PrintDestination& destination);
};

}  // namespace trendscope
