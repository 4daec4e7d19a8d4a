/*
 * Keeps subscriptions in a vector in subscription order, each with a cookie taken from a
 * per-channel counter starting at 1. Publish calls the matching subscribers from a copy of that
 * vector and rechecks each one against the live list. publishError wraps an ErrorEventData in a
 * QVariant and publishes it as event 9.
 */
#include "platform/core/eventchannel.h"

#include <algorithm>

namespace platform {

int32_t EventChannel::Subscribe(ISubscriber* subscriber, int32_t lEventID) {
  // The counter only goes up, so a cookie that was ended is not handed out again by this channel.
  const int32_t cookie = m_nextCookie++;
  m_subscriptions.push_back({cookie, lEventID, subscriber});
  return cookie;
}

bool EventChannel::Unsubscribe(int32_t lEventID, int32_t lCookie) {
  const auto it = std::find_if(m_subscriptions.begin(), m_subscriptions.end(), [&](const Subscription& s) {
    // Cookie and event must both match; a right cookie with the wrong event id removes nothing and
    // answers false.
    return s.cookie == lCookie && s.eventId == lEventID;
  });
  if (it == m_subscriptions.end()) return false;
  m_subscriptions.erase(it);
  return true;
}

// Linear scan; Publish calls it for each entry, so its cost grows with the square of the
// subscription count.
bool EventChannel::isSubscribed(int32_t cookie) const {
  return std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                     [&](const Subscription& s) { return s.cookie == cookie; });
}

bool EventChannel::Publish(int32_t lEventID, QVariant& vData) {
  // Work on a copy: handlers may change the list. A subscription ended during the call is skipped,
  // one added during the call first hears the next event.
  const std::vector<Subscription> snapshot = m_subscriptions;
  bool allAccepted = true;
  for (const Subscription& s : snapshot) {
    if (s.eventId != lEventID || !isSubscribed(s.cookie)) continue;
    // Later subscribers are still called after one refuses. An error thrown by a handler ends the
    // loop, skipping the rest. With no matching subscriber the answer is true.
    if (!s.subscriber->OnPublisherEvent(lEventID, vData)) allAccepted = false;
  }
  return allAccepted;
}

std::shared_ptr<IEventChannel> EventChannelFactory::CreateEventChannel() {
  return std::make_shared<EventChannel>();
}

bool publishError(IEventChannel& channel, int32_t number, const QString& source, const QString& additional) {
  // The record is local: handlers may change it through the reference, but those changes go
  // nowhere after return.
  QVariant data = QVariant::fromValue(ErrorEventData{number, source, additional});
  return channel.Publish(kErrorEventId, data);
}

}  // namespace platform
