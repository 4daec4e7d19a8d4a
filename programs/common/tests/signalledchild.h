#pragma once
// A window program's end by SIGTERM, tested in a process of its own (the signal ends the whole process):
// the test program runs itself again with `variable` set and only `childTest` chosen; that test starts and
// ends as the program does (ProgramStart) and says `ready` on standard error once it stands where the
// signal is to come; then it is sent SIGTERM, and its end is awaited.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace common::testsupport {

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

// Runs the child, sends SIGTERM once it said `ready`, and waits up to `endCeilingMs` for its end.
inline SignalledChild runAndSignal(const char* variable, const QString& childTest, const char* ready, int endCeilingMs) {
  SignalledChild child;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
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
  if (child.ready && program.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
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

// A program whose print a service held: SIGTERM ended it long before the service's wait of 600 s would
// have (the ceiling, 120 s), normally, and it said that the print was not made. `title` is the program's
// title in words.
inline void expectEndedWithThePrintNotMade(const char* variable, const QString& childTest, const char* ready,
                                           const QString& title) {
  const SignalledChild child = runAndSignal(variable, childTest, ready, 120000);
  ASSERT_TRUE(child.ready) << child.output.toStdString();
  ASSERT_TRUE(child.ended) << "still running 120 s after SIGTERM\n" << child.output.toStdString();
  EXPECT_EQ(child.status, QProcess::NormalExit);
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains(
      QStringLiteral("a print under way was not made: not printed: %1 was asked to end while the printer service had not answered")
          .arg(title)))
      << child.output.toStdString();
  std::fprintf(stderr, "ended %lld ms after SIGTERM\n", static_cast<long long>(child.msAfterSignal));
}

}  // namespace common::testsupport
