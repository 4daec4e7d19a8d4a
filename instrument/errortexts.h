#pragma once
// What the numbers on the proxy's error channel mean, in words, for the person watching the line:
// the proxy's own reports, the analyser's status bits and codes, the serial wrapper's failures and
// the runtime's errors. The line watcher runs without a languages database and says these; the
// host says the languages database's text and these where it has none.
#include "platform/core/eventchannel.h"

#include <QString>

namespace instrument {

class ErrorTexts {
 public:
  static QString text(const platform::ErrorEventData& error);
};

}  // namespace instrument
