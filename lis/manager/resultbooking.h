#pragma once
// Books the results the LIS acknowledged, on the thread that saw the acknowledgement and before the
// session ends: each one's send tag cleared and its send count raised, all in one transaction. A host
// that stops after the LIS took a message and before it was booked sends the whole message again at
// its next start; booking here keeps that window as small as the line allows.
#include <QList>
#include <cstdint>
#include <memory>

namespace strongbox {
class IStrongbox;
}

namespace hostlink {

class ResultBooking {
 public:
  // Event 8's item for an acknowledged result that is booked already; any other item is the result's
  // id, still to be booked by whoever hears the event.
  static constexpr const char* kBooked = "booked";

  explicit ResultBooking(std::shared_ptr<strongbox::IStrongbox> strongbox);
  // All or nothing: raises the database's error (or Overflow for a send count at its limit) and books
  // none of them.
  void book(const QList<int32_t>& resultIds);

 private:
  std::shared_ptr<strongbox::IStrongbox> m_strongbox;
};

}  // namespace hostlink
