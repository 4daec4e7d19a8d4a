#pragma once
// A window program that ends with a message box (its data could not be loaded, say), run as a person
// meets it: started with `environment` (offscreen), read until it has said `marker` on standard error or
// output, its box then closed by SIGTERM (as a person closing it) when it still runs, and awaited. The
// waits are generous ceilings for a program that never says it, never a timing check.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

namespace common::testsupport {

struct SaidThenClosed {
  bool started = false;
  bool ended = false;  // it ended within the ceiling after the box was closed
  QProcess::ExitStatus status = QProcess::CrashExit;
  int exitCode = -1;
  QByteArray said;  // standard output and error
};

inline SaidThenClosed runUntilSaidThenClose(const QString& program, const QStringList& arguments,
                                            const QProcessEnvironment& environment, const QByteArray& marker) {
  SaidThenClosed run;
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  run.started = process.waitForStarted(60000);
  if (!run.started) return run;
  while (!run.said.contains(marker) && process.state() == QProcess::Running && process.waitForReadyRead(60000))
    run.said += process.readAll();
  if (process.state() == QProcess::Running) ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  run.ended = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
  if (!run.ended) {
    process.kill();
    process.waitForFinished();
  }
  run.said += process.readAll();
  run.status = process.exitStatus();
  run.exitCode = process.exitCode();
  return run;
}

}  // namespace common::testsupport
