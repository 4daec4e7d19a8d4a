#pragma once
// Runs the instrument proxy on one serial device the way the host starts it (link test, program
// downloads, run mode) and prints every record and error event it publishes, one line each.
#include "instrument/iipcommand.h"
#include "instrument/iipmanager.h"
#include "instrument/iptimings.h"
#include "platform/core/eventchannel.h"
#include "platform/serial/commwrapper.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ipwatch {

struct WatchOptions {
  QString devicePath;
  QString settingsText = QStringLiteral("9600,N,8,1");
  QStringList programFiles;
  // Handed to the proxy when the carousel is reported, as the home screen layer would; without
  // one the analyser gets the proxy's fallback.
  QString lotMessage;
  instrument::IPTimings timings;
};

class WatchSession : public platform::ISubscriber {
 public:
  // Exit codes of run().
  static constexpr int kStopped = 0;
  static constexpr int kPortFailed = 2;
  static constexpr int kNoLink = 3;
  static constexpr int kDownloadFailed = 4;
  static constexpr int kLineLost = 5;
  static constexpr int kBadOption = 6;
  // Of the program, before any session: the settings store named by VARENLUX1000_SETTINGS is not there.
  static constexpr int kNoSettings = 7;

  // `print` takes the lines of what the line carries; `complain` the reason run() ends with a failure
  // code (to `print` as well when not given).
  WatchSession(WatchOptions options, std::function<void(const QString&)> print,
               std::function<void(const QString&)> complain = {});
  ~WatchSession() override;

  // Until `stop` answers true (checked between events) or the line is lost.
  int run(const std::function<bool()>& stop);

  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override;

 private:
  WatchOptions m_options;
  std::function<void(const QString&)> m_print;
  std::function<void(const QString&)> m_complain;
  std::shared_ptr<instrument::IIPManager> m_manager;
  // True (and said) when the line went away.
  bool lineLost(const platform::serial::CommWrapper& wrapper);

  std::shared_ptr<instrument::IIPCommand> m_command;
  // Number of the status message whose records are coming in, from its raw message.
  std::optional<int> m_sequence;
};

}  // namespace ipwatch
