#pragma once
// Waiting for the analyser's answer while nothing else reads the line (link test, download): the
// received text is read as it comes; texts that hold no answer are dropped.
#include "platform/serial/commwrapper.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace instrument {

class AnswerWait {
 public:
  // The first received text that `isAnswer` takes, or nothing when `wait` passed first.
  static std::optional<QString> forText(platform::serial::CommWrapper& wrapper, std::chrono::milliseconds wait,
                                        const std::function<bool(const QString&)>& isAnswer);
};

}  // namespace instrument
