/*
 * Records each error event it is sent and answers with answer, so a test can accept or refuse it.
 * lines() and withNumber() read the recorded events back.
 */
#include "results/tests/errormonitor.h"

#include <gtest/gtest.h>

namespace reckoner::testing {

bool ErrorMonitor::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  EXPECT_EQ(lEventID, platform::kErrorEventId);
  seen.push_back(vData.value<platform::ErrorEventData>());
  return answer;
}

QStringList ErrorMonitor::lines() const {
  QStringList list;
  for (const auto& e : seen)
    list << QStringLiteral("%1 %2 [%3]").arg(QString::number(static_cast<uint32_t>(e.Number), 16), e.Source, e.AdditionalString);
  return list;
}

std::vector<platform::ErrorEventData> ErrorMonitor::withNumber(int32_t number) const {
  std::vector<platform::ErrorEventData> found;
  for (const auto& e : seen)
    if (e.Number == number) found.push_back(e);
  return found;
}

}  // namespace reckoner::testing
