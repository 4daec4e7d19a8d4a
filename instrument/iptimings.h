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
};

}  // namespace instrument
