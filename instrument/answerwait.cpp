#include "instrument/answerwait.h"

namespace instrument {

std::optional<QString> AnswerWait::forText(platform::serial::CommWrapper& wrapper, std::chrono::milliseconds wait,
                                           const std::function<bool(const QString&)>& isAnswer) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (wrapper.ReceivedCount() > 0) {
      const QString text = wrapper.ReceivedText();
      if (isAnswer(text)) return text;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A closed line brings no answer.
    if (left.count() <= 0 || !wrapper.isOpen()) return std::nullopt;
    wrapper.waitForInput(static_cast<int>(left.count()));
  }
}

}  // namespace instrument
