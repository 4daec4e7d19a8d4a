/*
 * Hands out the single command and the single manager kept in the process-wide state, making each
 * on its first request. Timings pass straight through to that state.
 */
#include "instrument/ipfactory.h"

#include "instrument/ipcommand.h"
#include "instrument/ipmanager.h"
#include "instrument/singletons.h"

namespace instrument {

std::shared_ptr<IIPCommand> IPFactory::CreateCommand() const {
  try {
    if (!Singletons::heldCommand()) Singletons::setCommand(std::make_shared<IPCommand>());
    return Singletons::heldCommand();
  } catch (platform::Error& e) {
    // Only a failure while making or fetching the command is renamed here; it is then raised
    // again.
    e.setSource(QStringLiteral("IPC, Factory: CreateCommand"));
    throw;
  }
}

std::shared_ptr<IIPManager> IPFactory::CreateManager() const {
  try {
    if (!Singletons::heldManager()) Singletons::setManager(std::make_shared<IPManager>());
    return Singletons::heldManager();
  } catch (platform::Error& e) {
    e.setSource(QStringLiteral("IPC, Factory: CreateManager"));
    throw;
  }
}

void IPFactory::setTimings(const IPTimings& timings) { Singletons::setTimings(timings); }
IPTimings IPFactory::timings() { return Singletons::timings(); }

}  // namespace instrument
