#pragma once
// How the road tests wait: on what they need (a message answered, a result stored, a line the host
// said), never on a pause, a host's short silence or the analyser's short patience, up to a ceiling far
// beyond what a run takes on a machine shared with several builds. Only a run that will never get there
// reaches the ceiling, and then the test fails with what the host said so far.
#include "tools/simulator/analysersimulator.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QThread>
#include <csignal>
#include <functional>

namespace roadtest {

// The ceiling of every wait of a road test for something the host or the analyser does.
constexpr int kCeilingMs = 240000;
// An analyser that keeps an unanswered message until a host answers it, however long the host is held
// up (a disk that stalls for seconds on a busy machine): it never gives one up on its own.
constexpr int kPatientAnalyser = 1000000;
// A host that never ends on its own for the analyser's silence: the test ends it once it has what it
// needs.
inline const QString kNeverSilentSeconds = QStringLiteral("600");

// Until `holds` answers true (true) or `ceilingMs` passed (false), reading the host's output into `log`
// as it goes: a host whose output is not read stops at its next line once the pipe is full.
inline bool waitReading(QProcess* host, QString& log, const std::function<bool()>& holds, int ceilingMs = kCeilingMs) {
  const QDeadlineTimer deadline(ceilingMs);
  for (;;) {
    log += QString::fromLocal8Bit(host->readAll());
    if (holds()) return true;
    if (deadline.hasExpired()) return false;
    if (host->state() == QProcess::NotRunning)
      QThread::msleep(50);
    else
      host->waitForReadyRead(100);
  }
}

// Sends `signal` to the host while it runs (true); a host that has ended has no process to signal (and
// process id 0 would name the test's whole process group).
inline bool signalHost(QProcess* host, int signal) {
  const qint64 pid = host->processId();
  return host->state() != QProcess::NotRunning && pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

// Until the host has ended (true) or `ceilingMs` passed (false), its output read into `log`. A host
// that ended while its output was read has ended too (QProcess::waitForFinished answers false then).
inline bool waitForEnd(QProcess* host, QString& log, int ceilingMs = kCeilingMs) {
  const bool ended = host->state() == QProcess::NotRunning || host->waitForFinished(ceilingMs);
  log += QString::fromLocal8Bit(host->readAll());
  return ended;
}

// Whether the analyser has played all it was given: every content sent, and every message answered (or
// given up while no host was there). What it counts as answered says less once it gave messages up: an
// answer that comes after the analyser gave its message up is taken for the next message's.
inline bool runPlayed(const analysersim::SimulatorState& state) {
  return state.running && state.queuedStatus == 0 && state.unanswered == 0;
}

// How many different status messages the analyser has had answered.
inline int answeredCount(const analysersim::SimulatorState& state) {
  return static_cast<int>(QSet<int>(state.statusAcknowledged.begin(), state.statusAcknowledged.end()).size());
}

// What the analyser saw of its run, for a failure's message.
inline QString described(const analysersim::SimulatorState& state) {
  return QStringLiteral("the analyser: %1 status messages written, %2 acknowledgements, %3 resent after no answer, "
                        "%4 given up, %5 stray acknowledgements, %6 retransmit requests, %7 still queued")
      .arg(state.statusWrites)
      .arg(state.statusAcknowledged.size())
      .arg(state.resendsAfterTimeout)
      .arg(state.messagesGivenUp)
      .arg(state.strayAcknowledgements)
      .arg(state.retransmitRequests.size())
      .arg(state.queuedStatus)
      + QStringLiteral(", %1 unanswered").arg(state.unanswered);
}

}  // namespace roadtest
