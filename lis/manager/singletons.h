#pragma once
// The LIS manager's process-wide state: the one configuration object, the in-session flag, whether a
// stop cancelled the line's calls, and the id of the sample made last from a downloaded order. The flags
// are read from any thread (InSessionFlag); everything else belongs to the manager's thread.
#include "platform/core/eventchannel.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace hostlink {

class ConfigurationData;

class Singletons {
 public:
  static std::shared_ptr<ConfigurationData>& configuration();
  // The LIS event channel handed to the last StartLIS.
  static std::shared_ptr<platform::IEventChannel>& eventChannel();
  static bool inSession();
  static void setInSession(bool bOn);
  // From StartLIS (a manager made) to ShutdownLIS.
  static bool sessionStarted();
  static void setSessionStarted(bool bOn);
  // From a stop's cancelLineCalls to the next StartLIS: the manager's thread waits for nothing it could
  // give up (the database's write lock held by the host's own thread for a note of a message going).
  static bool lineCallsCancelled();
  static void setLineCallsCancelled(bool bOn);
  static int32_t lastCreatedSampleId();
  static void setLastCreatedSampleId(int32_t lId);
  static void resetForTests();

 private:
  static std::atomic<bool> s_inSession;
  static std::atomic<bool> s_sessionStarted;
  static std::atomic<bool> s_lineCallsCancelled;
  static std::atomic<int32_t> s_lastSampleId;
};

}  // namespace hostlink
