#pragma once
// The subscriber of HomeMain on the new-data channel: it routes every instrument event to its HomeMain
// and remembers whether a reagent carousel arrived since the last raw status message.
#include "platform/core/eventchannel.h"

namespace frontdesk {

class HomeMain;

class IHomeMain : public platform::ISubscriber {
 public:
  void Main(HomeMain* home) { m_home = home; }
  void DestroyMain() { m_home = nullptr; }

  // Routes the event and answers True, or False when the database could not keep what it carries. A
  // failure that HomeMain could not publish (no error channel, or a channel that refused the report), of
  // whatever kind, is answered False too, instead of being raised: the proxy then goes on with the rest
  // of the message and does not acknowledge it.
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

 private:
  HomeMain* m_home = nullptr;
  bool m_bCarouselChanged = false;
};

}  // namespace frontdesk
