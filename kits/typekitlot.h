#pragma once
// Which active lots the test of freshly decoded labels has (KitCollaborator::GetKitLot).
#include <QString>
#include <cstdint>

namespace reagentry {

struct typeKitLot {
  QString sTestName;
  int16_t nKitLot1 = 0;
  int16_t nKitLot2 = 0;
};

}  // namespace reagentry
