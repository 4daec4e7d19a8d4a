#pragma once
// What the numbers on the proxy's error channel mean, in words, for the person watching the line:
// the proxy's own reports, the analyser's status bits and codes, the serial wrapper's failures and
// the old runtime's errors. The workstation shows its texts from the languages database; the watcher
// runs without one and keeps its own.
#include "platform/core/eventchannel.h"

#include <QString>

namespace ipwatch {

class ErrorTexts {
 public:
  static QString text(const platform::ErrorEventData& error);
};

}  // namespace ipwatch
