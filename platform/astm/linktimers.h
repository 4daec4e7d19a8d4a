#pragma once
// The timers of the low-level protocol. The defaults are the standard's; tests and the simulator
// may scale them down together so that a fault run does not wait a real quarter of a minute.
#include <chrono>

namespace platform::astm {

using Millis = std::chrono::milliseconds;

struct LinkTimers {
  Millis reply{15000};                 // sender: reply to ENQ or to a frame
  Millis frameWait{30000};             // receiver: next frame or EOT
  Millis busyRetry{10000};             // sender: after a NAK to its ENQ
  Millis contentionInstrument{1000};   // the instrument's ENQ again after both sent ENQ
  Millis contentionComputer{20000};    // the computer system keeps off the line after contention
  Millis interruptWait{15000};         // the peer asked to send: its turn before we try again
  Millis answerWait{60000};            // a query's answer has to begin within this
  // A stop and a reception of the peer's under way: the reception may end by itself within stopFinish;
  // after it every new frame is refused (the peer gives its message up and sends it again later), and at
  // stopLimit the reception is cut whatever the peer does. So a stop waits stopLimit for the line at most.
  Millis stopFinish{10000};
  Millis stopLimit{20000};

  LinkTimers scaled(double factor) const {
    auto s = [factor](Millis m) { return Millis(static_cast<long long>(static_cast<double>(m.count()) * factor)); };
    return {s(reply),         s(frameWait),  s(busyRetry), s(contentionInstrument), s(contentionComputer),
            s(interruptWait), s(answerWait), s(stopFinish), s(stopLimit)};
  }
};

}  // namespace platform::astm
