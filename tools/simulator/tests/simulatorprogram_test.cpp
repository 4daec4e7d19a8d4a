// The vl-analyser-sim program as a script or a person runs it: it names its device and ends cleanly on
// SIGTERM and SIGINT, whether it is waiting for a command or its input has ended.
#include "platform/core/testing/defaultsignals.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

namespace {

TEST(AnalyserSimulatorProgram, EndsCleanlyOnATerminationOrInterruptSignal) {
  struct Case {
    const char* name;
    int signal;
    bool inputClosed;
  };
  for (const Case& c : {Case{"SIGTERM, waiting for a command", SIGTERM, false},
                        Case{"SIGINT, waiting for a command", SIGINT, false},
                        Case{"SIGTERM, input ended", SIGTERM, true},
                        Case{"SIGINT, input ended", SIGINT, true}}) {
    SCOPED_TRACE(c.name);
    QProcess simulator;
    platform::testing::startsWithDefaultSignals(simulator);
    simulator.start(QStringLiteral(VL_ANALYSER_SIM_PATH), {QStringLiteral("--cycle-ms"), QStringLiteral("50")});
    ASSERT_TRUE(simulator.waitForStarted(10000));
    QString out;
    while (!out.contains(QLatin1Char('\n')) && simulator.waitForReadyRead(10000))
      out += QString::fromUtf8(simulator.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QLatin1String("/dev/pts/"))) << out.toStdString();
    if (c.inputClosed) simulator.closeWriteChannel();
    ::kill(static_cast<pid_t>(simulator.processId()), c.signal);
    const bool ended = simulator.waitForFinished(10000);
    EXPECT_TRUE(ended);
    if (!ended) {
      simulator.kill();
      simulator.waitForFinished(10000);
      continue;
    }
    EXPECT_EQ(simulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(simulator.exitCode(), 0);
  }
}

}  // namespace
