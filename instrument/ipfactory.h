#pragma once
// The class a client creates to use the instrument proxy. Every factory hands out the same command
// and the same manager, kept for the process until the manager's DestroyGlobals.
#include "instrument/iipcommand.h"
#include "instrument/iipmanager.h"
#include "instrument/iptimings.h"

#include <memory>

namespace instrument {

class IPFactory {
 public:
  // Failures are raised with the source "IPC, Factory: CreateCommand" / "...: CreateManager".
  std::shared_ptr<IIPCommand> CreateCommand() const;
  std::shared_ptr<IIPManager> CreateManager() const;

  // How long the link test and the download wait for the analyser.
  static void setTimings(const IPTimings& timings);
  static IPTimings timings();
};

}  // namespace instrument
