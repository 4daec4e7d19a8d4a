/*
 * Keeps the library's shared objects in one function-local State and hands them out through static
 * members of Singletons. The checked getters throw the runtime's object-not-set error when their
 * slot is empty. heldCommand and heldManager return the slot as it is, possibly null. Setters
 * replace one slot each, and releaseAll empties the five shared pointers. Error reports go through
 * PublishError, which needs the error channel set first.
 */
#include "instrument/singletons.h"

#include "instrument/ipcommand.h"
#include "instrument/ipmanager.h"

namespace instrument {

namespace {
// One instance exists per process, reached only through state(); releaseAll leaves timings,
// stopAsked and messageLeftByStop as they are.
struct State {
  std::shared_ptr<platform::serial::CommWrapper> wrapper;
  std::shared_ptr<platform::IEventChannel> errorChannel;
  std::shared_ptr<platform::IEventChannel> newDataChannel;
  std::shared_ptr<IPCommand> command;
  std::shared_ptr<IPManager> manager;
  IPTimings timings;
  std::function<bool()> stopAsked;
  bool messageLeftByStop = false;
};

// A function-local static is built on the first call, so no accessor depends on the order in which
// static objects of other files are initialised.
State& state() {
  static State s;
  return s;
}

template <typename T>
std::shared_ptr<T> present(const std::shared_ptr<T>& item) {
  // raiseNotSet never returns, so a null item never reaches the return.
  if (!item) Singletons::raiseNotSet();
  return item;
}
}  // namespace

void Singletons::raiseNotSet() {
  // The library name is the error's source, and the error number is the runtime's object-not-set
  // code.
  throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QString::fromLatin1(kLibrary));
}

std::shared_ptr<platform::serial::CommWrapper> Singletons::commWrapper() { return present(state().wrapper); }
std::shared_ptr<platform::IEventChannel> Singletons::newDataChannel() { return present(state().newDataChannel); }
std::shared_ptr<IPCommand> Singletons::command() { return present(state().command); }

// Unchecked: callers must test for null themselves.
std::shared_ptr<IPCommand> Singletons::heldCommand() { return state().command; }
std::shared_ptr<IPManager> Singletons::heldManager() { return state().manager; }

void Singletons::setCommWrapper(std::shared_ptr<platform::serial::CommWrapper> wrapper) {
  state().wrapper = std::move(wrapper);
}
void Singletons::setErrorChannel(std::shared_ptr<platform::IEventChannel> channel) {
  state().errorChannel = std::move(channel);
}
void Singletons::setNewDataChannel(std::shared_ptr<platform::IEventChannel> channel) {
  state().newDataChannel = std::move(channel);
}
void Singletons::setCommand(std::shared_ptr<IPCommand> command) { state().command = std::move(command); }
void Singletons::setManager(std::shared_ptr<IPManager> manager) { state().manager = std::move(manager); }

void Singletons::setStopAsked(std::function<bool()> asked) {
  state().stopAsked = std::move(asked);
  // Clearing the flag ties it to the current callback, so setStopAsked({}) also answers false
  // afterwards.
  state().messageLeftByStop = false;
}
// An empty function means nobody asks, so the result is false without a call.
bool Singletons::stopAsked() { return state().stopAsked && state().stopAsked(); }
void Singletons::noteMessageLeftByStop() { state().messageLeftByStop = true; }
bool Singletons::messageLeftByStop() { return state().messageLeftByStop; }

void Singletons::releaseAll() {
  State& s = state();
  s.wrapper.reset();
  s.manager.reset();
  s.command.reset();
  s.errorChannel.reset();
  s.newDataChannel.reset();
}

const IPTimings& Singletons::timings() { return state().timings; }
void Singletons::setTimings(const IPTimings& timings) { state().timings = timings; }

// Throws before anything is published when no error channel is set; the source is passed whole and
// only the text is cut, e.g. 300 characters become the first 255.
void Singletons::PublishError(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) {
  const std::shared_ptr<platform::IEventChannel> channel = present(state().errorChannel);
  platform::publishError(*channel, lNumber, sSource, sAdditionalString.left(kMaxAdditionalText));
}

void Singletons::publishCaught(const platform::Error& error, const QString& trail) {
  // The record carries no additional text; the trail is appended directly to the error's own
  // source.
  PublishError(error.number(), error.source() + trail, QString());
}

}  // namespace instrument
