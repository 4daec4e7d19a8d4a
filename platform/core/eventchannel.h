#pragma once
// Synchronous event channels. Publish calls each subscriber of the event, in the order they
// subscribed, before it returns; a subscriber may subscribe, unsubscribe or publish from inside its
// handler. Records travel by reference in the QVariant and live only for the call.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ISubscriber {
 public:
  virtual ~ISubscriber() = default;
  // Answers False to refuse the event. Errors raised here reach the publisher.
  virtual bool OnPublisherEvent(int32_t lEventID, QVariant& vData) = 0;
};

class IEventChannel {
 public:
  virtual ~IEventChannel() = default;
  // Answers the cookie that ends the subscription.
  virtual int32_t Subscribe(ISubscriber* subscriber, int32_t lEventID) = 0;
  // False when no such subscription exists.
  virtual bool Unsubscribe(int32_t lEventID, int32_t lCookie) = 0;
  // True when every subscriber that was called accepted the event.
  virtual bool Publish(int32_t lEventID, QVariant& vData) = 0;
};

// The error record published as event 9 on an error channel.
struct ErrorEventData {
  int32_t Number = 0;
  QString Source;
  QString AdditionalString;
};

inline constexpr int32_t kErrorEventId = 9;

class EventChannel : public IEventChannel {
 public:
  int32_t Subscribe(ISubscriber* subscriber, int32_t lEventID) override;
  bool Unsubscribe(int32_t lEventID, int32_t lCookie) override;
  bool Publish(int32_t lEventID, QVariant& vData) override;

 private:
  struct Subscription {
    int32_t cookie;
    int32_t eventId;
    ISubscriber* subscriber;
  };
  bool isSubscribed(int32_t cookie) const;
  std::vector<Subscription> m_subscriptions;
  int32_t m_nextCookie = 1;
};

class EventChannelFactory {
 public:
  static std::shared_ptr<IEventChannel> CreateEventChannel();
};

// Publishes one ErrorEventData as event 9; answers what Publish answered.
bool publishError(IEventChannel& channel, int32_t number, const QString& source, const QString& additional);

}  // namespace platform

Q_DECLARE_METATYPE(platform::ErrorEventData)
