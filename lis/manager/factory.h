#pragma once
// The one class that clients create. Its Command is the process's one command object: the first
// read makes the LIS manager's thread and the Command on it; every later read, from any client,
// answers the same object. Calls made from other threads are carried to the manager's thread:
// StartLIS, ShutdownLIS, SetLogMode, the test hook, and a send or query outside a session wait for
// their outcome (their failures reach the caller); a send or query in a session only arms its
// timer and comes back at once, however long a session already running takes (InSessionFlag turns
// True once the manager's thread has taken the command). LIS events reach
// the channel given to StartLIS on the thread that called StartLIS, queued; a ShutdownLIS on that
// thread delivers those still on their way before it returns.
#include "lis/manager/command.h"
#include "lis/manager/ilismgrcommand.h"

#include <memory>

namespace hostlink {

class Factory {
 public:
  std::shared_ptr<ILISMgrCommand> Command() const;

  // What sessions are made of; set by the host before the first StartLIS. A part not given is the
  // real one (ProcessOrders for the download, ProcessResults for the upload).
  static void setParts(hostlink::Command::Parts parts);
  // The process ends: the manager's thread stops and the command object goes (a later Command
  // makes new ones). Call it before the application object goes.
  static void EndProcess();
  // Ends the manager's thread and drops the command object. Tests only.
  static void resetForTests();
};

}  // namespace hostlink
