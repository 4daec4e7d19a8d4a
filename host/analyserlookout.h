#pragma once
// Whether the analyser behind a quiet line is still there, and whether it waits to be taken up. A running
// analyser sends a status message every cycle: once the line has been quiet for a cycle and a half (and
// kLookEvery, or half the silence allowed when that is shorter), the host looks with the link test, and again every kLookEvery while the
// line stays quiet. An analyser that answers while it sends nothing waits in its start-up monitor for a
// workstation's run command (it was switched off and on): it is taken up as at a start, once until it
// sends a status message again. One that does not answer is switched off, or its line is cut: the stop for
// the analyser's silence says so.
#include <QString>
#include <chrono>
#include <optional>

namespace host {

class AnalyserLookout {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLookEvery{5};
  // How much longer than its slice a turn of the host's may take before the time beyond it counts as the
  // host's own (hostHeldUp).
  static constexpr std::chrono::milliseconds kTurnAllowance{100};

  enum class Finding {
    TakeUp,       // it answers and sends nothing: take it up
    StillQuiet,   // it answers, but was taken up since its last status message already
    NoAnswer,     // it does not answer (said before in this quiet spell)
    FirstNoAnswer,  // it does not answer, for the first time in this quiet spell
  };

  AnalyserLookout(std::chrono::seconds silence, Clock::time_point now);

  // A status message came.
  void heard(Clock::time_point now);
  // A status message came that is held while the numbers before it are asked for: the analyser runs, so
  // the line is not quiet, but nothing of its run was taken since a take-up, which stays the one take-up
  // of this spell (the asks reach their give-up, and the next message taken ends the spell).
  void heardHeld(Clock::time_point now);
  // The analyser was taken up (its start steps run again): it answered, and its silence counts from now.
  void takenUp(Clock::time_point now);
  // The host's own turn at the line took `beyondTurn` longer than a turn takes (its own work, or its
  // process not run on a busy machine): the line was not read meanwhile, so the analyser's silence does
  // not count that time. A delay within kTurnAllowance counts as the line's.
  void hostHeldUp(Clock::duration beyondTurn);
  Clock::time_point quietSince() const { return m_quietSince; }
  // Whether the analyser has been silent for longer than the silence allowed.
  bool silent(Clock::time_point now) const { return now - m_quietSince > m_silence; }
  // Whether to look now, the line quiet since quietSince() and a cycle and a half being `quiet`.
  bool dueToLook(Clock::time_point now, std::chrono::milliseconds quiet) const;
  // What a look found, the link test answered or not.
  Finding looked(bool answered, Clock::time_point now);
  // The line the host stops with once the analyser was silent too long.
  QString silenceLine(Clock::time_point now) const;

 private:
  std::chrono::seconds m_silence;
  Clock::time_point m_quietSince;
  std::optional<Clock::time_point> m_lookedAt;
  // Since when the looks of this quiet spell have gone unanswered (none: the last one was answered, or
  // none was made).
  std::optional<Clock::time_point> m_unansweredSince;
  // Taken up since the last status message.
  std::optional<Clock::time_point> m_takenUpAt;
};

}  // namespace host
