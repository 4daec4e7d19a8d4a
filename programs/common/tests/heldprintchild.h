#pragma once
// The child of a program's end test (signalledchild.h) whose print a service holds: the service that
// names its queue and holds every job, and the program started as ProgramStart starts it.
#include "platform/reporting/testing/silentprintservice.h"
#include "programs/common/programstart.h"
#include "programs/common/tests/signalledchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace common::testsupport {

// The service, living as long as the process as a real one would (the application's end, which waits
// for the thread pool, would otherwise see it gone), with a wait far beyond the test's: only the end's
// cut ends a print it holds.
inline const reporting::testing::SilentPrintService& heldPrintService() {
  static const auto* const held = new reporting::testing::SilentPrintService(true);
  qputenv("VL_PRINT_SERVICE_WAIT", "600");
  return *held;
}

// Step 2 of the program's start, as its main makes it (one copy and the language aside): 0 to go on.
inline int startProgram(ProgramStart& start) {
  ProgramStart::Needs needs;
  needs.oneCopy = false;
  needs.readLanguage = false;
  return start.start(*QCoreApplication::instance(), needs);
}

// Waits while the service has held fewer than `jobs` jobs; once it holds them, says `ready`. Whether it did.
inline bool sayReadyOnceHeld(const reporting::testing::SilentPrintService& service, const char* ready, int jobs = 1) {
  // The program's events go on meanwhile, as in its own loop.
  const QDeadlineTimer ceiling(240000);
  while (service.scheduler().unanswered() < jobs) {
    if (ceiling.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  sayReady(ready);
  return true;
}

}  // namespace common::testsupport
