#pragma once
// The command lines a simulator takes on standard input, read so that SIGTERM and SIGINT end the wait
// however they fall: the read waits in short slices and looks at the stop mark between them.
#include <string>

namespace toolinput {

class CommandInput {
 public:
  // From now on SIGTERM and SIGINT only set the stop mark.
  static void stopOnSignals();
  static bool stopped();

  // The next line, without its newline. False when stopped or at the end of the input; at the end
  // `ended()` holds.
  bool nextLine(std::string& line);
  bool ended() const { return m_ended; }
  // Waits until a signal stops the program (the input has ended, nothing else to do).
  static void waitForStop();

 private:
  std::string m_pending;
  bool m_ended = false;
};

}  // namespace toolinput
