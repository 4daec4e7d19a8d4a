#pragma once
// A child that a test signals starts as a program started by hand does: the stop signals at their default
// dispositions and none blocked, however the test program itself was started. A test suite run as a
// background job of a script ignores SIGINT (and SIGQUIT), one run under nohup ignores SIGHUP, and a
// child inherits both: a Ctrl-C or a hang-up the test sends would then never reach it.
#include <QProcess>

#include <csignal>

namespace platform::testing {

// For QProcess::setChildProcessModifier (runs in the child between fork and exec: async-signal-safe).
inline void defaultSignalDispositions() {
  for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) ::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// `process` starts its program with the stop signals at their defaults (see above).
inline void startsWithDefaultSignals(QProcess& process) { process.setChildProcessModifier(defaultSignalDispositions); }

}  // namespace platform::testing
