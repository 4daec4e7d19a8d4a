#pragma once
// The proxy as the host wires it (manager with both channels and the wrapper, then the command),
// with one ordered log of what it publishes on its new-data and error channels. For tests.
#include "instrument/datatype.h"
#include "instrument/ipfactory.h"
#include "platform/core/eventchannel.h"
#include "platform/serial/commwrapper.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace instrument::testing {

struct Published {
  bool isError = false;
  int32_t id = 0;
  QVariant data;
  int32_t errorNumber() const { return isError ? data.value<platform::ErrorEventData>().Number : 0; }
  QString errorSource() const { return data.value<platform::ErrorEventData>().Source; }
  QString errorText() const { return data.value<platform::ErrorEventData>().AdditionalString; }
};

class Recorder : public platform::ISubscriber {
 public:
  Recorder(std::vector<Published>& log, bool errors) : m_log(log), m_errors(errors) {}
  // Runs inside the publication; its answer is the subscriber's answer.
  std::function<bool(int32_t, QVariant&)> hook;
  bool OnPublisherEvent(int32_t id, QVariant& data) override {
    m_log.push_back({m_errors, id, data});
    return hook ? hook(id, data) : true;
  }

 private:
  std::vector<Published>& m_log;
  bool m_errors;
};

struct ProxyWiring {
  explicit ProxyWiring(std::shared_ptr<platform::serial::CommWrapper> lineWrapper) : wrapper(std::move(lineWrapper)) {
    errorChannel->Subscribe(&errors, platform::kErrorEventId);
    for (int32_t id = ReagentVolume; id <= CMESSAGE; ++id) newDataChannel->Subscribe(&records, id);
    manager->setErrorChannel(errorChannel);
    manager->setNewDataChannel(newDataChannel);
    manager->setCommWrapper(wrapper);
    command = IPFactory().CreateCommand();
  }
  ~ProxyWiring() {
    manager->DestroyGlobals();
    IPFactory::setTimings(IPTimings{});
  }
  ProxyWiring(const ProxyWiring&) = delete;
  ProxyWiring& operator=(const ProxyWiring&) = delete;

  std::vector<Published> log;
  Recorder errors{log, true};
  Recorder records{log, false};
  std::shared_ptr<platform::serial::CommWrapper> wrapper;
  std::shared_ptr<platform::IEventChannel> errorChannel = platform::EventChannelFactory::CreateEventChannel();
  std::shared_ptr<platform::IEventChannel> newDataChannel = platform::EventChannelFactory::CreateEventChannel();
  std::shared_ptr<IIPManager> manager = IPFactory().CreateManager();
  std::shared_ptr<IIPCommand> command;
};

}  // namespace instrument::testing
