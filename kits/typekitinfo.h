#pragma once
// The details of one kit as the kit screen shows them (KitCollaborator::GetKitInfo).
#include <QString>
#include <cstdint>

namespace reagentry {

struct typeKitInfo {
  int16_t nKitLot = 0;
  QString sTestName;
  double dtKitExpiration = 0.0;
  bool bKitExpired = false;  // expired now (strongbox::KitExpiry): the day after its printed expiry date
  int16_t nTestLot = 0;
  int16_t nReagentLot = 0;
  int16_t nAdjustorLot = 0;
  int32_t lHiAdjCPS = 0;
  int32_t lLoAdjCPS = 0;
  double dCP1 = 0.0;
  double dCP2 = 0.0;
  double dCP3 = 0.0;
  double dCP4 = 0.0;
  double dtLastAdjDate = 0.0;
  double dSlope = 0.0;
  double dMinSlope = 0.0;
  double dMaxSlope = 0.0;
  double dIntercept = 0.0;
  double dInterceptLimit = 0.0;
  int32_t lAdjStatus = 0;  // enumKitAdjStatus
  // Why an adjustment is overdue before its frequency ran out: it was stamped by a clock that was
  // wrong, so its age is unknown; it stays overdue until the kit is adjusted again.
  bool bAdjustmentAgeUnknown = false;
  int16_t nFormula = 0;
};

}  // namespace reagentry
