// The host with its diagnostics window (offscreen), stopped by a signal while a box of the window waits
// for its answer: the stop closes the box as no answer and the host ends by itself with its stop line,
// the run not going on behind the box. A person's hand (a library loaded into the real host) opens the
// box and never answers it.
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "platform/core/testing/defaultsignals.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Far beyond a start and a stop on a loaded machine: only a host that does not get there waits it out.
constexpr int kPatienceMs = 120000;

TEST(DiagnosticsStop, ASignalClosesABoxOfTheWindowAndTheHostEnds) {
  const struct {
    const char* name;
    int signal;
    QString said;
  } cases[] = {{"SIGTERM", SIGTERM, QStringLiteral("stopped by SIGTERM: ")},
               {"SIGHUP", SIGHUP, QStringLiteral("stopped by a hang-up (SIGHUP")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    analysersim::SimulatorOptions options = analysersim::DemoRun::quickOptions(100);
    options.idleCycles = true;
    analysersim::AnalyserSimulator simulator(options);
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VL_PERSONS_HAND));
    environment.insert(QStringLiteral("VL_HAND_CLICKS"), QStringLiteral("cmdSave"));
    // The hand comes before the sanitizer's runtime in the sanitizer build.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    QProcess host;
    host.setProcessEnvironment(environment);
    platform::testing::startsWithDefaultSignals(host);
    host.start(QStringLiteral(VL_HOST_PROGRAM),
               {QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--device"), simulator.devicePath(),
                QStringLiteral("--cycle-ms"), QStringLiteral("100"), QStringLiteral("--diagnostics"), QStringLiteral("table")});
    ASSERT_TRUE(host.waitForStarted(kPatienceMs));
    QString errors;
    const QDeadlineTimer ceiling(kPatienceMs);
    while (!errors.contains(QStringLiteral("box open: ")) && host.state() == QProcess::Running && !ceiling.hasExpired()) {
      host.waitForReadyRead(1000);
      errors += QString::fromLocal8Bit(host.readAllStandardError());
    }
    ASSERT_TRUE(errors.contains(QStringLiteral("box open: "))) << errors.toStdString();
    ::kill(static_cast<pid_t>(host.processId()), c.signal);
    const bool ended = host.waitForFinished(kPatienceMs);
    if (!ended) {
      host.kill();
      host.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(host.readAllStandardOutput());
    errors += QString::fromLocal8Bit(host.readAllStandardError());
    SCOPED_TRACE(output.toStdString() + errors.toStdString());
    ASSERT_TRUE(ended) << "the box held the host's stop";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(output.contains(c.said));
    EXPECT_TRUE(output.contains(QStringLiteral("run ended after ")));
  }
}

}  // namespace
