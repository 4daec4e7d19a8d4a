/*
 * Holds the manager's shared state: the flags and last sample id are atomics read and written by
 * plain load and store, while the configuration and event channel are function-local statics
 * handed out by reference, so callers assign them in place. resetForTests puts each of them back
 * to its starting value.
 */
#include "lis/manager/singletons.h"

#include "lis/manager/configurationdata.h"

namespace hostlink {

std::atomic<bool> Singletons::s_inSession{false};
std::atomic<bool> Singletons::s_sessionStarted{false};
std::atomic<bool> Singletons::s_lineCallsCancelled{false};
std::atomic<int32_t> Singletons::s_lastSampleId{0};

std::shared_ptr<ConfigurationData>& Singletons::configuration() {
  // Built on the first call, so it exists before any other file's static initializer could read
  // it.
  static std::shared_ptr<ConfigurationData> configuration;
  return configuration;
}

std::shared_ptr<platform::IEventChannel>& Singletons::eventChannel() {
  static std::shared_ptr<platform::IEventChannel> channel;
  return channel;
}

bool Singletons::inSession() { return s_inSession.load(); }
void Singletons::setInSession(bool bOn) { s_inSession.store(bOn); }
bool Singletons::sessionStarted() { return s_sessionStarted.load(); }
void Singletons::setSessionStarted(bool bOn) { s_sessionStarted.store(bOn); }
bool Singletons::lineCallsCancelled() { return s_lineCallsCancelled.load(); }
void Singletons::setLineCallsCancelled(bool bOn) { s_lineCallsCancelled.store(bOn); }
int32_t Singletons::lastCreatedSampleId() { return s_lastSampleId.load(); }
void Singletons::setLastCreatedSampleId(int32_t lId) { s_lastSampleId.store(lId); }

void Singletons::resetForTests() {
  configuration().reset();
  eventChannel().reset();
  s_inSession = false;
  s_sessionStarted = false;
  s_lineCallsCancelled = false;
  s_lastSampleId = 0;
}

}  // namespace hostlink
