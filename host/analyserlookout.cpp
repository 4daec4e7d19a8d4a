#include "host/analyserlookout.h"

#include <algorithm>

namespace host {

namespace {
long long secondsOf(AnalyserLookout::Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}
}  // namespace

AnalyserLookout::AnalyserLookout(std::chrono::seconds silence, Clock::time_point now)
    : m_silence(silence), m_quietSince(now) {}

void AnalyserLookout::heard(Clock::time_point now) {
  m_quietSince = now;
  m_lookedAt.reset();
  m_unansweredSince.reset();
  m_takenUpAt.reset();
}

void AnalyserLookout::heardHeld(Clock::time_point now) {
  m_quietSince = now;
  m_lookedAt.reset();
  m_unansweredSince.reset();
}

void AnalyserLookout::takenUp(Clock::time_point now) {
  m_quietSince = now;
  m_lookedAt.reset();
  m_unansweredSince.reset();
  m_takenUpAt = now;
}

void AnalyserLookout::hostHeldUp(Clock::duration beyondTurn) {
  if (beyondTurn <= kTurnAllowance) return;
  m_quietSince += beyondTurn;
  if (m_unansweredSince) *m_unansweredSince += beyondTurn;
}

bool AnalyserLookout::dueToLook(Clock::time_point now, std::chrono::milliseconds quiet) const {
  // Never before a cycle and a half: a running analyser's message may be due still. After it, once the
  // line has been quiet kLookEvery, or half the silence allowed when that is shorter.
  const Clock::duration firstLook =
      std::max<Clock::duration>(quiet, std::min<Clock::duration>(kLookEvery, m_silence / 2));
  if (now - m_quietSince < firstLook) return false;
  return !m_lookedAt || now - *m_lookedAt >= kLookEvery;
}

AnalyserLookout::Finding AnalyserLookout::looked(bool answered, Clock::time_point now) {
  m_lookedAt = now;
  if (answered) {
    m_unansweredSince.reset();
    return m_takenUpAt ? Finding::StillQuiet : Finding::TakeUp;
  }
  // Gone since it was taken up: once it answers again, it has started up again.
  m_takenUpAt.reset();
  if (m_unansweredSince) return Finding::NoAnswer;
  m_unansweredSince = now;
  return Finding::FirstNoAnswer;
}

QString AnalyserLookout::silenceLine(Clock::time_point now) const {
  const long long silence = m_silence.count();
  if (m_unansweredSince)
    return QStringLiteral("Stopping: the analyser sent nothing for %1 s and has not answered the link test for %2 s: it "
                          "is switched off, or its line is cut. Start the host again once it is on: the start takes it "
                          "up, asks for what it missed and closes a run it no longer holds as interrupted.")
        .arg(silence)
        .arg(std::max<long long>(secondsOf(now - *m_unansweredSince), 0));
  if (m_takenUpAt)
    return QStringLiteral("Stopping: the analyser answers the link test but sent no status message in the %1 s since it "
                          "was taken up (link test, program downloads, run command)")
        .arg(silence);
  return QStringLiteral("The analyser sent nothing for %1 s: stopping").arg(silence);
}

}  // namespace host
