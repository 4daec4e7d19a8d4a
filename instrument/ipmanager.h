#pragma once
#include "instrument/iipmanager.h"

namespace instrument {

// Holds nothing itself: its setters fill the process-wide state.
class IPManager : public IIPManager {
 public:
  void setErrorChannel(std::shared_ptr<platform::IEventChannel> channel) override;
  void setNewDataChannel(std::shared_ptr<platform::IEventChannel> NewDataEventChannel) override;
  void setCommWrapper(std::shared_ptr<platform::serial::CommWrapper> wrapper) override;
  bool InitIPComm() override;
  bool AnswersLinkTest() override;
  void DestroyGlobals() override;

 private:
  // The attempts of the link test; raises the wrapper's failures.
  static bool linkAnswered();
};

}  // namespace instrument
