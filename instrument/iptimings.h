#pragma once
// How long the proxy waits for the analyser, in wall time. The defaults are the analyser's own
// pace; a slow line or a test may set others through IPFactory::setTimings.
#include <chrono>

namespace instrument {

struct IPTimings {
  // Link test: attempts, and the wait for "Y" after each (100 ms, then 5 polls 50 ms apart).
  int linkAttempts = 3;
  std::chrono::milliseconds linkAnswerWait{350};
  // Download: the wait for "l" after "L" (25 ms, then 5 polls 5 ms apart), and for the answer
  // to each line (the same).
  std::chrono::milliseconds downloadReadyWait{50};
  std::chrono::milliseconds downloadLineWait{50};
  // Run mode: how long the analyser may take to answer a retransmit request. Copies of the message
  // that showed the gap, read within this time, may have been sent before the request reached the
  // analyser (a host starting up reads at once all it sent meanwhile): they are asked for again but do
  // not count against the few requests after which the handler goes on. Generous, since a loaded
  // host may take seconds to read what piled up, and going on too early loses what the analyser kept.
  std::chrono::milliseconds retransmitAnswerWait{5000};
};

}  // namespace instrument
