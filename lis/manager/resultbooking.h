#pragma once
// Books the results the LIS acknowledged, on the thread that saw the acknowledgement and before the
// session ends: each one's send tag cleared and its send count raised, all in one transaction.
//
// Between the moment a message's last frame goes out and the LIS's answer to it, the LIS may hold the
// message while we do not know it. The results of that message are noted as sent and unanswered
// before the frame goes (noteSentUnanswered), and listed as gone once its bytes were handed to the line
// (noteLastFrameWent, in LastFramesWent's file); the answer books them or takes the note off. A host
// that stopped in between finds the note at its next start (settleUnanswered). Where the last frame
// went, the LIS most likely took the message: those results are booked as sent, not sent a second
// time, and named for the lab to check. Where it had not gone, the LIS cannot have them: they stay
// tagged and are sent again.
#include <QList>
#include <cstdint>
#include <memory>
#include <mutex>

namespace strongbox {
class IStrongbox;
}

namespace hostlink {

class LastFramesWent;

class ResultBooking {
 public:
  // Event 8's item for an acknowledged result that is booked already; any other item is the result's
  // id, still to be booked by whoever hears the event.
  static constexpr const char* kBooked = "booked";

  explicit ResultBooking(std::shared_ptr<strongbox::IStrongbox> strongbox);
  ~ResultBooking();
  // Notes the results as sent and not yet answered, and not yet gone. Raises the database's error (or
  // the list of gone frames' that cannot be written), noting none.
  void noteSentUnanswered(const QList<int32_t>& resultIds);
  // From the link's thread: the last frame of the message of these results went out. Never raises: a
  // list that cannot be written leaves them to be sent again after a stop.
  void noteLastFrameWent(const QList<int32_t>& resultIds);
  // All or nothing: books the acknowledged results and takes the note of both lists off. Raises the
  // database's error (or Overflow for a send count at its limit) and books none of them.
  void book(const QList<int32_t>& acknowledged, const QList<int32_t>& notTaken = {});
  // At a start: books the results still noted as unanswered that are still tagged for the LIS and whose
  // last frame went, takes every note off and answers the results it booked, oldest first. Those whose
  // last frame never went stay tagged, to be sent again.
  QList<int32_t> settleUnanswered();

 private:
  // The list beside the strongbox's database.
  std::shared_ptr<LastFramesWent> framesWent();

  std::shared_ptr<strongbox::IStrongbox> m_strongbox;
  std::mutex m_mutex;
  std::shared_ptr<LastFramesWent> m_framesWent;
};

}  // namespace hostlink
