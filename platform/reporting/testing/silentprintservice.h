#pragma once
// For tests of what a window does while the print service hangs: a SilentCupsScheduler that answers
// nothing (or, `answering`, names its queue and holds every new job), named by CUPS_SERVER with a wait
// of kWait seconds, and the settings without a print folder, so that the printer choice asks it and
// then falls back to the folder "printouts" beside the settings (or, `answering`, prints to its
// queue). Everything is put back as it was when it goes.
#include "platform/core/testing/environmentvariable.h"
#include "platform/reporting/testing/silentcupsscheduler.h"

#include <QString>
#include <optional>

namespace reporting::testing {

class SilentPrintService {
 public:
  static constexpr int kWait = 2;
  explicit SilentPrintService(bool answering = false);
  ~SilentPrintService();
  SilentPrintService(const SilentPrintService&) = delete;
  SilentPrintService& operator=(const SilentPrintService&) = delete;

  // False when no listener could be opened on 127.0.0.1.
  bool listening() const { return m_scheduler.port() > 0; }
  const SilentCupsScheduler& scheduler() const { return m_scheduler; }
  // The fallback folder, absolute.
  QString printouts() const;
  // What a window adds to the folder's name: " (no printer queue: ...)".
  QString why() const;

 private:
  SilentCupsScheduler m_scheduler;
  platform::testing::EnvironmentVariable m_server;
  platform::testing::EnvironmentVariable m_wait;
  std::optional<QString> m_folder;  // the print folder setting before
};

}  // namespace reporting::testing
