#pragma once
// What the LIS screen's subscribers tell the host: errors they caught (they never raise to a channel
// or to the host) and the LIS's data receptions. Called synchronously on the host's thread.
#include <QString>
#include <cstdint>

namespace hostpanel {

class ILISScreenEvents {
 public:
  virtual ~ILISScreenEvents() = default;
  virtual void ErrorEvent(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString) = 0;
  // 2: the LIS begins to send, 3: its message has ended (LISScreenASTMEvents only).
  virtual void DataReceive(int32_t lEventID) { (void)lEventID; }
};

}  // namespace hostpanel
