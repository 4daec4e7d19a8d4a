#pragma once
// The host run in the test's own process on the analyser simulator: what the road tests that play a
// demonstration run that way share.
#include "host/datafolder.h"
#include "host/instrumentsession.h"
#include "reports/ireportmanager.h"
#include "tests/roadwait.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "tools/simulator/simulatoroptions.h"

#include <functional>
#include <vector>

namespace roadtest {

// The road ends at the report writer's door: its requests are counted by the host, while the pages
// themselves (layouts, printer, a GUI application for fonts) are the report writer's own tests.
class RequestedReports : public docuforge::IReportManager {
 public:
  void PrintReport(globals::enumReportName, int32_t, const QVariantList*, double, double) override {}
};

// An analyser that plays the demonstration run's carousel at this cycle, sends an unanswered message
// again every 300 ms and keeps it until a host answers it.
inline analysersim::SimulatorOptions quickAnalyser(int cycleMs = 40) {
  analysersim::SimulatorOptions options;
  options.cycleMs = cycleMs;
  options.ackTimeoutMs = 300;
  options.maxSendAttempts = kPatientAnalyser;
  options.carousel = analysersim::DemoRun::carousel();
  return options;
}

// A host session on the line at `devicePath` over the data folder's databases, never ended by the
// analyser's silence.
inline host::SessionOptions sessionOn(const QString& devicePath, const host::DataFolder& data) {
  host::SessionOptions session;
  session.devicePath = devicePath;
  session.errorsDatabasePath = data.errorsDatabasePath();
  session.languagesDatabasePath = data.languagesDatabasePath();
  session.mainDatabasePath = data.mainDatabasePath();
  session.userId = QStringLiteral("e2e");
  session.silenceSeconds = kNeverSilentSeconds.toInt();
  return session;
}

// Runs the host until the analyser has each of its `total` status messages answered and the host has taken
// them all, or until both stand still (StallWatch); `eachSlice` runs first on every slice of the host.
inline int runUntilAnswered(host::InstrumentSession& host, const analysersim::AnalyserSimulator& simulator, int total,
                            const std::function<void()>& eachSlice = {}) {
  const auto progress = [&](const analysersim::SimulatorState& state) {
    return std::vector<qint64>{answeredCount(state), host.counts().statusMessages};
  };
  StallWatch stall(progress(simulator.state()));
  return host.run([&] {
    if (eachSlice) eachSlice();
    const analysersim::SimulatorState state = simulator.state();
    return (answeredCount(state) >= total && host.counts().statusMessages >= total) || stall.stalled(progress(state));
  });
}

}  // namespace roadtest
