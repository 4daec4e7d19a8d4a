#pragma once
// Books the results the LIS acknowledged, on the thread that saw the acknowledgement and before the
// session ends: each one's send tag cleared and its send count raised, all in one transaction.
//
// A result is booked only on the LIS's acknowledgement of its message. Between the moment a message's
// last frame goes out and the LIS's answer to it, the LIS may hold the message or may have lost it, and
// nothing on our side can tell which. The results of that message are noted as sent and unanswered
// before the line is asked for (noteSentUnanswered, where no frame waits on the note), and listed as gone
// once its last frame's bytes were handed to the line
// (noteLastFrameWent, in LastFramesWent's file); the answer books them or takes the note off. A host
// that stopped in between finds the note at its next start (settleUnanswered): those results are still
// tagged and are sent again, a duplicate the LIS may receive (the standard allows it) rather than a
// result it never got. The listing only tells how they are named: whose last frame went may be at the
// LIS already; whose last frame never went cannot be.
//
// Exactly once: a result the LIS acknowledged is owed nothing more. Before a message is built, each of
// its results is asked here whether it is still owed (notOwed); the acknowledgement books only a result
// still owed. A person who wants it sent again tags it again (Res_LISSendTag), and that send is counted.
#include <QList>
#include <QSet>
#include <cstdint>
#include <functional>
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
  // Event 8's item for a result given to a send that was owed nothing any more (the LIS acknowledged it
  // before, or it was cleared): it was not sent again, nor booked.
  static constexpr const char* kNotOwed = "not owed";
  // A send request's item for a result a person asked to be sent again although the LIS acknowledged it
  // before: it is sent and its acknowledgement counted again.
  static constexpr const char* kAskedAgain = "asked again";
  // The condition on a row of Results that the LIS has not acknowledged it since it was last tagged:
  // tagged, or never acknowledged. Only such a result is booked when the LIS acknowledges it.
  static constexpr const char* kUnacknowledged = "(Res_LISSendTag <> 0 OR Res_LISSendCount = 0)";

  explicit ResultBooking(std::shared_ptr<strongbox::IStrongbox> strongbox);
  ~ResultBooking();
  // How long a note of a message going keeps trying while the database's write lock is held by this
  // program's own connection (the host's thread in the middle of a unit on a slow disk), from its first
  // try: the link holds the message's last frame meanwhile, for as long as the peer waits for a frame
  // (15 s), and one more try may wait as long again as a connection waits for the lock.
  static constexpr int kOwnLockPatienceMs = 8000;
  // The same before the LIS line is asked for, and for the booking of an answer: no frame waits on them,
  // and the host's own writes on a slow disk are waited for as long as a minute.
  static constexpr int kOwnLockPatienceBeforeLineMs = 60000;

  // Notes the results as sent and not yet answered, and not yet gone. A result an earlier message noted
  // keeps that message's note and its listing (the LIS may hold that message though it never answered):
  // answers the results this message noted itself, the only ones whose note it may take off unanswered.
  // The write lock held by a connection of this program is waited for again, up to `ownLockPatienceMs`,
  // until `stopAsked` answers true. Raises the database's error (or the list of gone frames' that cannot
  // be written), noting none.
  QList<int32_t> noteSentUnanswered(const QList<int32_t>& resultIds, const std::function<bool()>& stopAsked = {},
                                    int ownLockPatienceMs = kOwnLockPatienceMs);
  // From the link's thread: the last frame of the message of these results went out. Never raises: a
  // list that cannot be written leaves them to be sent again after a stop.
  void noteLastFrameWent(const QList<int32_t>& resultIds);
  // Of these results, those the database says are owed nothing any more: not tagged and acknowledged
  // before, or cleared from the LIS; and those acknowledged during this session whose booking could not
  // be written. An id without a row is not among them. Raises the database's error.
  QList<int32_t> notOwed(const QList<int32_t>& resultIds);
  // All or nothing: books the acknowledged results still owed (one acknowledged and booked before is not
  // booked again) and takes the note of both lists off. `notTaken` names only notes of the message
  // answered (those noteSentUnanswered answered for it): an earlier message's note stays. Raises the database's error (or Overflow for a
  // send count at its limit) and books none of them; they are then owed nothing more in this session.
  // askedAgain: results a person asked to be sent again, booked as acknowledged again whatever they
  // were. The write lock held by this program's own connection is waited for, up to
  // kOwnLockPatienceBeforeLineMs, until `stopAsked` answers true.
  void book(const QList<int32_t>& acknowledged, const QList<int32_t>& notTaken = {},
            const QList<int32_t>& askedAgain = {}, const std::function<bool()>& stopAsked = {});
  struct Unanswered {
    int32_t resultId = 0;
    bool lastFrameWent = false;  // the LIS may hold it already
  };
  // At a start: takes every note off and answers the results noted as unanswered that are still tagged
  // for the LIS, oldest note first; they stay tagged, to be sent again. Books nothing. Raises the
  // database's error and takes no note off.
  QList<Unanswered> settleUnanswered();

 private:
  // The list beside the strongbox's database.
  std::shared_ptr<LastFramesWent> framesWent();

  std::shared_ptr<strongbox::IStrongbox> m_strongbox;
  std::mutex m_mutex;
  std::shared_ptr<LastFramesWent> m_framesWent;
  QSet<int32_t> m_acknowledgedUnbooked;  // acknowledged, the booking not written (the host's queue retries it)
};

}  // namespace hostlink
