#pragma once
// A window program's end, tested in a process of its own (the end ends the whole process): the test
// program runs itself again with `variable` set and only `childTest` chosen; that test starts and ends as
// the program does (ProgramStart) and says `ready` on standard error once it stands where the end is to
// come; then it is ended one of the ways a program ends (EndBy), and its end is awaited.
#include "platform/core/testing/defaultsignals.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <sys/types.h>

namespace common::testsupport {

// The ways a window program ends: its own Close or Done button, its last window closed as the window
// manager closes it, SIGTERM, a hang-up (SIGHUP: its terminal or SSH session closed).
enum class EndBy { OwnButton, LastWindowClosed, Signal, HangUp };
// How the child learns which way it ends.
constexpr const char* kEndByVariable = "VL_TEST_END_BY";

inline const char* nameOf(EndBy end) {
  switch (end) {
    case EndBy::OwnButton: return "its own Close or Done";
    case EndBy::LastWindowClosed: return "its last window closed";
    case EndBy::Signal: return "SIGTERM";
    case EndBy::HangUp: return "SIGHUP";
  }
  return "";
}

struct SignalledChild {
  bool ready = false;   // it said it stood where the signal was to come
  bool ended = false;   // it ended within the ceiling after the signal
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString output;       // standard output and error
  qint64 msAfterSignal = -1;
};

// Whether this process is the child `variable` names.
inline bool isSignalledChild(const char* variable) { return qEnvironmentVariableIsSet(variable); }

// Said by the child once it stands where the signal is to come.
inline void sayReady(const char* ready) {
  std::fprintf(stderr, "%s\n", ready);
  std::fflush(stderr);
}

// In the child: the way it is to end, as its parent chose.
inline EndBy endOfThisChild() {
  return static_cast<EndBy>(qEnvironmentVariableIntValue(kEndByVariable));
}

// In the child, once it is ready and before its event loop runs: the loop's first turn ends it as its
// parent chose, pressing `ownButton` or closing `window` as the window manager does (SIGTERM comes from
// the parent, as SIGHUP does).
inline void endOnceRunning(QWidget& window, const std::function<void()>& ownButton) {
  switch (endOfThisChild()) {
    case EndBy::OwnButton: QTimer::singleShot(0, &window, ownButton); break;
    case EndBy::LastWindowClosed: QTimer::singleShot(0, &window, [&window] { window.close(); }); break;
    case EndBy::Signal:
    case EndBy::HangUp: break;
  }
}

// Runs the child, which ends as `end` says once it said `ready` (SIGTERM or SIGHUP sent from here), and waits up to
// `endCeilingMs` after that for its end.
inline SignalledChild runAndEnd(const char* variable, const QString& childTest, const char* ready, EndBy end, int endCeilingMs) {
  SignalledChild child;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
  environment.insert(QString::fromLatin1(kEndByVariable), QString::number(static_cast<int>(end)));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  platform::testing::startsWithDefaultSignals(program);
  // This test program again, whatever ran before in it.
  program.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
  if (!program.waitForStarted(60000)) return child;
  const QDeadlineTimer ceiling(240000);
  while (!child.output.contains(QLatin1String(ready)) && program.state() != QProcess::NotRunning && !ceiling.hasExpired()) {
    program.waitForReadyRead(100);
    child.output += QString::fromLocal8Bit(program.readAll());
  }
  child.ready = child.output.contains(QLatin1String(ready));
  QElapsedTimer sinceSignal;
  sinceSignal.start();
  if ((end == EndBy::Signal || end == EndBy::HangUp) && child.ready && program.state() != QProcess::NotRunning)
    ::kill(static_cast<pid_t>(program.processId()), end == EndBy::HangUp ? SIGHUP : SIGTERM);
  child.ended = program.waitForFinished(endCeilingMs);
  child.msAfterSignal = sinceSignal.elapsed();
  child.output += QString::fromLocal8Bit(program.readAll());
  if (!child.ended) {
    program.kill();
    program.waitForFinished();
    return child;
  }
  child.exitCode = program.exitCode();
  child.status = program.exitStatus();
  return child;
}

// Runs the child, sends SIGTERM once it said `ready`, and waits up to `endCeilingMs` for its end.
inline SignalledChild runAndSignal(const char* variable, const QString& childTest, const char* ready, int endCeilingMs) {
  return runAndEnd(variable, childTest, ready, EndBy::Signal, endCeilingMs);
}

// A program whose print `what` a service held, ended each of the ways `ends` (the ways it can end while it
// prints): each end came long before the service's wait of 600 s would have (the ceiling, 120 s),
// normally with exit code 0, and the program said which print was not made and why (`why`: "<title> was
// asked to end", or the host's stop). `afterEnd` checks more of each ended child.
inline void expectEveryEndCutsThePrint(const char* variable, const QString& childTest, const char* ready, const QString& what,
                                       const QString& why, std::initializer_list<EndBy> ends,
                                       const std::function<void(const SignalledChild&)>& afterEnd = {}) {
  for (const EndBy end : ends) {
    SCOPED_TRACE(nameOf(end));
    const SignalledChild child = runAndEnd(variable, childTest, ready, end, 120000);
    ASSERT_TRUE(child.ready) << child.output.toStdString();
    ASSERT_TRUE(child.ended) << "still running 120 s after its end\n" << child.output.toStdString();
    EXPECT_EQ(child.status, QProcess::NormalExit);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(
        QStringLiteral("%1 was not made: not printed: %2 while the printer service had not answered").arg(what, why)))
        << child.output.toStdString();
    if (afterEnd) afterEnd(child);
    std::fprintf(stderr, "ended by %s %lld ms after it was ready\n", nameOf(end), static_cast<long long>(child.msAfterSignal));
  }
}

}  // namespace common::testsupport
