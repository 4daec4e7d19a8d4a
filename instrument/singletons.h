#pragma once
// The proxy's process-wide state: one serial wrapper, one error channel, one new-data channel, one
// command and one manager, shared by every object of the library, and the error publisher through
// which every class reports. The accessors raise 91 (object not set) when the item is missing.
#include "instrument/iptimings.h"
#include "platform/core/error.h"
#include "platform/core/eventchannel.h"
#include "platform/serial/commwrapper.h"

#include <QString>
#include <functional>
#include <memory>

namespace instrument {

class IPCommand;
class IPManager;

class Singletons {
 public:
  // Source of the runtime's errors raised inside the library.
  static constexpr const char* kLibrary = "Devicegate";
  static constexpr int kMaxAdditionalText = 255;

  // The callers keep the pointer for their call: a subscriber may release the globals meanwhile.
  static std::shared_ptr<platform::serial::CommWrapper> commWrapper();
  static std::shared_ptr<platform::IEventChannel> newDataChannel();
  static std::shared_ptr<IPCommand> command();

  // What is held, possibly nothing.
  static std::shared_ptr<IPCommand> heldCommand();
  static std::shared_ptr<IPManager> heldManager();
  static void setCommWrapper(std::shared_ptr<platform::serial::CommWrapper> wrapper);
  static void setErrorChannel(std::shared_ptr<platform::IEventChannel> channel);
  static void setNewDataChannel(std::shared_ptr<platform::IEventChannel> channel);
  static void setCommand(std::shared_ptr<IPCommand> command);
  static void setManager(std::shared_ptr<IPManager> manager);
  // Drops, in this order, the wrapper, the manager, the command and the two channels.
  static void releaseAll();

  // Whether the program was asked to stop (a signal, its window closed): a status message then goes no
  // further than the record in hand, and stays unanswered for the next start. Nothing asks by default.
  static void setStopAsked(std::function<bool()> asked);
  static bool stopAsked();
  // A status message was left so since setStopAsked.
  static void noteMessageLeftByStop();
  static bool messageLeftByStop();

  static const IPTimings& timings();
  static void setTimings(const IPTimings& timings);

  // One error record as event 9 on the error channel; the additional text is cut to 255
  // characters. Raises 91 when no error channel was handed in.
  static void PublishError(int32_t lNumber, const QString& sSource, const QString& sAdditionalString);
  // Publishes a caught failure with the catcher's place appended to its source.
  static void publishCaught(const platform::Error& error, const QString& trail);

  [[noreturn]] static void raiseNotSet();
};

}  // namespace instrument
