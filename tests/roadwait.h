#pragma once
// How the road tests wait: on what they need (a message answered, a result stored, a line the host
// said), never on a pause, a host's short silence or the analyser's short patience. A wait that watches
// counts (messages answered, results left to judge, cycles run) goes on for as long as they move, however
// slowly a machine shared with several builds lets the run go, and fails only when they stood still far
// longer than any pause of a run. A wait for one thing alone has a ceiling far beyond what it takes. A
// wait that fails fails the test with what the host said so far.
#include "tools/simulator/analysersimulator.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QThread>
#include <csignal>
#include <functional>
#include <vector>

namespace roadtest {

// The ceiling of a wait of a road test for one thing the host or the analyser does.
constexpr int kCeilingMs = 240000;
// How long the counts a wait watches may all stand still before it fails.
constexpr int kStallMs = 120000;
// How long a wait lets pass between two looks at what it waits for, at most.
constexpr int kLookMs = 100;

// An analyser that keeps an unanswered message until a host answers it, however long the host is held
// up (a disk that stalls for seconds on a busy machine): it never gives one up on its own.
constexpr int kPatientAnalyser = 1000000;
// A host that never ends on its own for the analyser's silence: the test ends it once it has what it
// needs.
inline const QString kNeverSilentSeconds = QStringLiteral("600");

// The counts a wait watches: the run is going on while any of them moves.
using Progress = std::function<std::vector<qint64>()>;

// Tells when the counts a wait watches have stood still for `stallMs`: for a wait that looks at them
// itself.
class StallWatch {
 public:
  explicit StallWatch(std::vector<qint64> seen, int stallMs = kStallMs)
      : m_seen(std::move(seen)), m_stallMs(stallMs), m_stall(stallMs) {}
  // Whether `now`, the counts as they are, stood still for the whole time.
  bool stalled(std::vector<qint64> now) {
    if (now != m_seen) {
      m_seen = std::move(now);
      m_stall.setRemainingTime(m_stallMs);
      return false;
    }
    return m_stall.hasExpired();
  }

 private:
  std::vector<qint64> m_seen;
  int m_stallMs;
  QDeadlineTimer m_stall;
};

// Until `holds` answers true (true), or `progress` stood still for `stallMs` (false). `look` waits a
// little between two looks (reading the host's output, or the analyser's next move).
inline bool waitWhileMoving(const std::function<bool()>& holds, const Progress& progress,
                            const std::function<void()>& look, int stallMs = kStallMs) {
  StallWatch watch(progress(), stallMs);
  for (;;) {
    if (holds()) return true;
    if (watch.stalled(progress())) return false;
    look();
  }
}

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

// Until `holds` answers true (true), or `progress` stood still for `stallMs` (false), reading the host's
// output into `log` as it goes.
inline bool waitReading(QProcess* host, QString& log, const std::function<bool()>& holds, const Progress& progress,
                        int stallMs = kStallMs) {
  return waitWhileMoving(
      [&] {
        log += QString::fromLocal8Bit(host->readAll());
        return holds();
      },
      progress,
      [&] {
        if (host->state() == QProcess::NotRunning)
          QThread::msleep(50);
        else
          host->waitForReadyRead(kLookMs);
      },
      stallMs);
}

// Until the analyser's state answers `holds` (true), or what `progress` counts in it stood still for
// `stallMs` (false).
inline bool analyserReaches(const analysersim::AnalyserSimulator& analyser,
                            const std::function<bool(const analysersim::SimulatorState&)>& holds,
                            const std::function<std::vector<qint64>(const analysersim::SimulatorState&)>& progress,
                            int stallMs = kStallMs) {
  return waitWhileMoving([&] { return holds(analyser.state()); }, [&] { return progress(analyser.state()); },
                         [&] { analyser.waitFor(holds, kLookMs); }, stallMs);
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

// Until the host has ended (true), or `progress` stood still for `stallMs` (false), its output read into
// `log`: for a host that ends by itself once it has played a run, however long the run goes on.
inline bool waitForEnd(QProcess* host, QString& log, const Progress& progress, int stallMs = kStallMs) {
  waitReading(host, log, [&] { return host->state() == QProcess::NotRunning; }, progress, stallMs);
  return waitForEnd(host, log, 0);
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
