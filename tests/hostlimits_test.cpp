// The host started under a session's limits on open files and memory (set in its process as a shell's
// ulimit sets them), on the analyser and LIS simulators playing a demonstration run: a limit that leaves
// a run too little room is refused at the start, naming the limit and the system's words for what runs
// out; the host ends by itself and makes nothing. At the limit the host's words ask for, the whole run
// goes through, its reports printed.
#include "tools/lissim/lissimulator.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr int kCycleMs = 60;
constexpr int kLimitsTooLow = 14;

struct Ended {
  bool byItself = false;
  int exitCode = -1;
  QString output;
};

class HostLimits : public ::testing::Test {
 protected:
  QString folder() const { return m_dir.filePath(QStringLiteral("data")); }

  // Demonstration run 1 played on a fresh data folder by a host whose `resource` is limited to `value`
  // (soft and hard, as the shell's ulimit sets them).
  Ended playUnder(int resource, rlim_t value) {
    QDir(folder()).removeRecursively();
    const analysersim::DemoRun run(1);
    analysersim::AnalyserSimulator analyser(analysersim::DemoRun::quickOptions(kCycleMs));
    lissim::SimulatorOptions lisOptions;
    lisOptions.receiverId = QStringLiteral("VARENLUX1000");
    lissim::LisSimulator lis(lisOptions);
    for (const auto& message : run.statusMessages()) analyser.queueStatus(message);
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.setChildProcessModifier([resource, value] {
      const struct rlimit limit {value, value};
      ::setrlimit(resource, &limit);
    });
    host.start(QStringLiteral(VL_HOST_PROGRAM),
               {QStringLiteral("--data"), folder(), QStringLiteral("--device"), analyser.devicePath(), QStringLiteral("--cycle-ms"),
                QString::number(kCycleMs), QStringLiteral("--lis-device"), lis.devicePath(), QStringLiteral("--demo-run"),
                QStringLiteral("1"), QStringLiteral("--silence-seconds"), QStringLiteral("60")});
    Ended ended;
    if (!host.waitForStarted(roadtest::kCeilingMs)) return ended;
    const bool done = roadtest::waitForEnd(&host, ended.output, [&] {
      const analysersim::SimulatorState state = analyser.state();
      return std::vector<qint64>{state.statusWrites, roadtest::answeredCount(state), qint64(lis.state().results.size())};
    });
    if (!done) {
      host.kill();
      host.waitForFinished();
      ended.output += QStringLiteral("\nthe host did not end");
      return ended;
    }
    ended.byItself = host.exitStatus() == QProcess::NormalExit;
    ended.exitCode = host.exitCode();
    return ended;
  }

  QTemporaryDir m_dir;
};

TEST_F(HostLimits, ALimitThatLeavesARunTooLittleRoomIsNamedAtTheStartAndAtTheLimitAskedForTheRunGoesThrough) {
  const struct {
    const char* name;
    int resource;
    rlim_t tooLow;
    rlim_t unit;  // of the shell's ulimit
    QString named;
    int error;
  } cases[] = {
      {"open files", RLIMIT_NOFILE, 40, 1, QStringLiteral("(ulimit -n 40)"), EMFILE},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own reservations take more address space than any such limit
      {"memory", RLIMIT_AS, rlim_t{200000} * 1024, 1024, QStringLiteral("(ulimit -v 200000)"), ENOMEM},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended refused = playUnder(c.resource, c.tooLow);
    SCOPED_TRACE(refused.output.toStdString());
    ASSERT_TRUE(refused.byItself);
    EXPECT_EQ(refused.exitCode, kLimitsTooLow);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("the run was not started: ")));
    EXPECT_TRUE(refused.output.contains(c.named));
    EXPECT_TRUE(refused.output.contains(QString::fromLocal8Bit(std::strerror(c.error))));
    EXPECT_FALSE(QFileInfo::exists(folder()));
    // The limit the host asks for is enough for the whole run.
    static const QRegularExpression asked(QStringLiteral("\\(ulimit -[nv] (\\d+) or more\\)"));
    const QRegularExpressionMatch enough = asked.match(refused.output);
    ASSERT_TRUE(enough.hasMatch());
    const Ended played = playUnder(c.resource, enough.captured(1).toULongLong() * c.unit);
    SCOPED_TRACE(played.output.toStdString());
    ASSERT_TRUE(played.byItself);
    EXPECT_EQ(played.exitCode, 0);
    static const QRegularExpression printed(QStringLiteral(", (\\d+) reports printed;"));
    const QRegularExpressionMatch reports = printed.match(played.output);
    ASSERT_TRUE(reports.hasMatch());
    EXPECT_GT(reports.captured(1).toInt(), 0);
  }
}

}  // namespace
