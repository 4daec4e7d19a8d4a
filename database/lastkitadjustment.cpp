#include "database/lastkitadjustment.h"

namespace strongbox {

QString LastKitAdjustment::condition(Among among) {
  QString condition = QStringLiteral("AdjHist_KitsID = ?");
  switch (among) {
    case Among::Any: break;
    case Among::AcceptedOrNew:
      condition += QStringLiteral(" AND (AdjHist_CalibrationStatus = 10 OR AdjHist_CalibrationStatus = 0)");
      break;
    case Among::UpToAccepted: condition += QStringLiteral(" AND AdjHist_CalibrationStatus <= 10"); break;
    case Among::Accepted: condition += QStringLiteral(" AND AdjHist_CalibrationStatus = 10"); break;
    case Among::Running:
      condition += QStringLiteral(" AND AdjHist_CalibrationStatus >= 1 AND AdjHist_CalibrationStatus <= 3");
      break;
  }
  return condition + QStringLiteral(" ORDER BY AdjHist_ID DESC LIMIT 1");
}

}  // namespace strongbox
