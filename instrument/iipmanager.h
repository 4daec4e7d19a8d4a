#pragma once
// The set-up side of the instrument proxy: the channels and the serial wrapper of the analyser's
// line, the link test and the release of the process-wide state. One per process, from
// IPFactory::CreateManager.
#include "platform/core/eventchannel.h"
#include "platform/serial/commwrapper.h"

#include <memory>

namespace instrument {

class IIPManager {
 public:
  virtual ~IIPManager() = default;
  virtual void setErrorChannel(std::shared_ptr<platform::IEventChannel> channel) = 0;
  virtual void setNewDataChannel(std::shared_ptr<platform::IEventChannel> NewDataEventChannel) = 0;
  virtual void setCommWrapper(std::shared_ptr<platform::serial::CommWrapper> wrapper) = 0;
  // True when the analyser answered the link test.
  virtual bool InitIPComm() = 0;
  // The same link test, asked while the analyser may be away: its failure is the caller's to tell, and
  // is not published. Text waiting before it is dropped as in InitIPComm (a status message among it,
  // never acknowledged, is sent again by the analyser).
  virtual bool AnswersLinkTest() = 0;
  // Releases the wrapper, the manager, the command and both channels held for the process: the
  // proxy's last call.
  virtual void DestroyGlobals() = 0;
};

}  // namespace instrument
