/*
 * Checks EventChannel delivery: subscribers hear an event id in the order they subscribed, and
 * Publish answers false once any of them answers false. Handlers may subscribe, unsubscribe and
 * publish while an event is being delivered.
 */
#include "platform/core/eventchannel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {
// Records each id it hears, runs the optional hook, then returns answer.
struct Recorder : ISubscriber {
  std::vector<int32_t> seen;
  std::function<void(int32_t)> onEvent;
  bool answer = true;
  bool OnPublisherEvent(int32_t id, QVariant&) override {
    seen.push_back(id);
    if (onEvent) onEvent(id);
    return answer;
  }
};
}  // namespace

TEST(EventChannel, DeliversInSubscriptionOrderAndAnswersRefusal) {
  EventChannel channel;
  std::vector<int> order;
  Recorder a, b;
  a.onEvent = [&](int32_t) { order.push_back(1); };
  b.onEvent = [&](int32_t) { order.push_back(2); };
  channel.Subscribe(&a, 3);
  channel.Subscribe(&b, 3);
  QVariant data;
  EXPECT_TRUE(channel.Publish(3, data));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  b.answer = false;
  EXPECT_FALSE(channel.Publish(3, data));
  EXPECT_TRUE(channel.Publish(4, data));  // nobody listens: nobody refused
}

TEST(EventChannel, SubscriberMayChangeTheListAndPublishInsideItsHandler) {
  EventChannel channel;
  Recorder first, second, late;
  int32_t secondCookie = 0;
  first.onEvent = [&](int32_t id) {
    if (id != 1) return;
    channel.Unsubscribe(1, secondCookie);  // ended during the call: must not be called
    channel.Subscribe(&late, 1);           // added during the call: hears the next event
    QVariant inner;
    channel.Publish(2, inner);
  };
  channel.Subscribe(&first, 1);
  secondCookie = channel.Subscribe(&second, 1);
  channel.Subscribe(&second, 2);
  QVariant data;
  channel.Publish(1, data);
  // second heard only the nested event 2: it was unsubscribed from 1 before its turn came.
  EXPECT_EQ(second.seen, (std::vector<int32_t>{2}));
  EXPECT_TRUE(late.seen.empty());
  channel.Publish(1, data);
  // late was added during the first delivery, so it hears only the second one; the copy that
  // first's hook adds during the second delivery does not hear it.
  EXPECT_EQ(late.seen, (std::vector<int32_t>{1}));
  EXPECT_FALSE(channel.Unsubscribe(1, secondCookie));
}

TEST(EventChannel, ErrorRecordsTravelByReference) {
  auto channel = EventChannelFactory::CreateEventChannel();
  struct Monitor : ISubscriber {
    ErrorEventData last;
    bool OnPublisherEvent(int32_t, QVariant& data) override {
      // The record comes out of the QVariant as an ErrorEventData holding its number, source and
      // extra text.
      last = data.value<ErrorEventData>();
      return true;
    }
  } monitor;
  channel->Subscribe(&monitor, kErrorEventId);
  EXPECT_TRUE(publishError(*channel, -2147189192, "Main|ProcessResult|", "42"));
  EXPECT_EQ(monitor.last.Number, -2147189192);
  EXPECT_EQ(monitor.last.Source, "Main|ProcessResult|");
  EXPECT_EQ(monitor.last.AdditionalString, "42");
}
