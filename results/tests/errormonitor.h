#pragma once
// A subscriber of the error channel that keeps every error event it hears, and can refuse them.
#include "platform/core/eventchannel.h"

#include <QStringList>
#include <vector>

namespace reckoner::testing {

class ErrorMonitor : public platform::ISubscriber {
 public:
  std::vector<platform::ErrorEventData> seen;
  bool answer = true;

  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;
  // "number source [additional]" lines, for readable failure messages.
  QStringList lines() const;
  std::vector<platform::ErrorEventData> withNumber(int32_t number) const;
  bool has(int32_t number) const { return !withNumber(number).empty(); }
};

}  // namespace reckoner::testing
