#pragma once
// What a stopped host left of the analyser's run, and the rule by which a host started anew takes it
// up: where the tubes stood after the last status message whose tube load was stored, and that
// message's raw text. The rule owns its state: it is told each message, answers what the host must do
// (take the positions up, leave or drop them with why, close the stopped run) and the host applies it.
//
// The rule, in one place:
// - The positions are judged at the first status message the new host handles, only in recovery mode
//   (samples still in process). The same message come again takes them up. The message numbered next
//   takes them up for now: a message number is one byte and proves nothing alone, so they stay on
//   trial until a message reports something they must explain (a load-chain entry, a tube entering the
//   luminometer, a measured test); that message either settles them or, when it does not fit them,
//   they are dropped. Any other first message, positions that cannot be read or whose tubes' rows are
//   gone leave them. Each outcome is said once.
// - The analyser numbers its messages upward from 1 after it is switched on, and holds every message it
//   sent since. The proxy asks for the messages after the stored one, however far on the first one it
//   hears lies; no clock or time away decides. A message after the stored one that the analyser no
//   longer holds (asked for, never sent) proves a new run at once, and nothing of
//   the stored positions is taken up. The first sample cup since the start, numbered 1 where the
//   stopped run had loaded later samples, proves a new run too, whether the positions were taken up,
//   are on trial or were left (a cup reported as 1 right after the stopped run's sample 64 may be
//   sample 65, whose high part the analyser had not raised yet: that proves nothing). A new run's proof
//   closes the stopped run's samples still in process: they can never be measured. Nothing else is
//   taken for it.
#include "home/tubemodelstate.h"

#include "instrument/datatype.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform::db {
class Connection;
}

namespace frontdesk {

class StoppedRun {
 public:
  enum class Stage {
    Unjudged,  // no status message handled yet
    OnTrial,   // taken up by a number alone: the first message that reports something decides
    Settled,   // taken up for good, or left
  };

  // What a message reports, judged against the positions as they stand before it.
  struct Fit {
    bool decisive = false;  // it reported something the positions must explain
    QString misfit;         // what of it they do not explain; empty when they do
    bool newRun = false;    // it loads the cup of sample 1 where the positions had loaded later samples
    bool sampleCup = false;  // it loads a sample cup (judged here: the first since the start)
  };

  // What the host must do at a message.
  struct Answer {
    enum class Step {
      None,           // nothing
      TakeUp,         // take `positions` up for good and say so
      TakeUpOnTrial,  // take `positions` up; nothing is said until a message reports something
      Settle,         // the positions on trial fit the message: say they are taken up
      Leave,          // the stored positions are not taken up: say `why`
      Drop,           // the positions on trial do not fit the message: empty them and say `why`
    };
    Step step = Step::None;
    std::optional<TubeModelState> positions;  // TakeUp and TakeUpOnTrial
    QString why;                              // Leave and Drop
    // A new run is proved: the stopped run's samples still in process are closed (closeInterrupted),
    // before anything else is done.
    bool closeStoppedRun = false;
  };

  // What a host started anew knows at its first status message.
  struct Start {
    QString storedMessage;  // the raw text the stored positions follow (empty: none)
    QString firstMessage;   // the raw text of the first message (empty: none, the analyser's diagnostic mode)
    // The highest sample number the stopped run is known to have loaded (0: none known).
    int stoppedRunsLastSample = 0;
    // A message after the stored one was asked for and never sent: the analyser no longer holds it.
    bool messagesLost = false;
  };
  // The stored positions read back: none, with the problem, when they cannot stand for what is stored.
  struct Read {
    std::optional<TubeModelState> positions;
    QString problem;
  };

  // The first status message, with positions stored and samples in process; `readPositions` is asked
  // only when the message follows them by its text or number.
  Answer firstMessage(const Start& start, const std::function<Read()>& readPositions);
  // The first status message where there is nothing to take up (no positions stored, or no sample in
  // process: the stopped run ended and none of its tubes waits for anything); `stoppedRunsLastSample`
  // as in Start.
  void nothingToTakeUp(int stoppedRunsLastSample = 0);
  // Whether the next status message is the first one to judge, and whether what a message reports goes
  // to report() before the host handles it.
  bool unjudged() const { return m_now.stage == Stage::Unjudged; }
  bool onTrial() const { return m_now.stage == Stage::OnTrial; }
  // What a message reports while the positions are on trial.
  Answer report(const Fit& fit);
  // Whether the first sample cup since the start is still to come, to be told to firstCup before the
  // host handles the message that loads it: the positions are settled (taken up or left), the stopped
  // run loaded samples and no new run was proved yet. While the positions are on trial, report() judges it.
  bool awaitsFirstCup() const { return m_now.stage == Stage::Settled && m_now.stoppedRunsLastSample > 0; }
  // The first sample cup since the start, its sample number as the analyser reports it (high part × 64
  // + low part): numbered 1 where the stopped run had loaded later samples, it closes the stopped run,
  // and positions taken up are dropped (their tubes went with the stopped run).
  Answer firstCup(int reportedSequence);
  // Whether a sample cup reported as `reportedSequence` begins a new run after one whose last sample
  // was `lastSample` (without knowing how the analyser reported that one).
  static bool beginsNewRun(int reportedSequence, int lastSample);
  // The sample number of the first sample cup a message loads, as the analyser reports it; none when
  // it loads none.
  static std::optional<int> firstSampleCup(const instrument::typeScreenData& screen);
  // The host could not apply the last answer (a failure it reported): the message comes again and is
  // judged again as it was.
  void answerNotApplied();
  Stage stage() const { return m_now.stage; }

  // The positions in memory: stored with the tube load of this message.
  void positionsStored(const QString& message);
  // Whether the positions must be written again (a temperature mark changed, or the last write
  // failed); never before the first message is judged: the empty positions of this start must not
  // take the place of the stored ones.
  bool positionsToWrite(bool marksChanged) const {
    return m_now.stage != Stage::Unjudged && (!m_positionsWritten || marksChanged);
  }
  void positionsWritten(bool written) { m_positionsWritten = written; }
  // The raw text of the message the positions in memory follow.
  const QString& positionsMessage() const { return m_positionsMessage; }

  // The number of a status message (body positions 3 and 4, 0 to 255); none when they hold no number.
  static std::optional<int> messageNumber(const QString& body);
  // Why the first message does not follow the one the positions follow by its text and number; empty
  // when it is the same text or the next number (255 is followed by 0).
  static QString numberGap(const QString& storedMessage, const QString& firstMessage);
  // The sample sequence number of a sample row (none when the row is gone).
  using SequenceOfSample = std::function<std::optional<int>(int32_t sampleId)>;
  // The load-chain entries (a sample cup follows the positions' last sample number, a tube follows a
  // sample being loaded) and a tube reported entering the luminometer (one of the positions stands
  // where it enters).
  static Fit screenFit(const TubeModelState& positions, const instrument::typeScreenData& screen);
  // A measured test: a tube in the luminometer stands for its sample (sequence number and cup).
  static Fit measurementFit(const TubeModelState& positions, const instrument::typeTestResults& measured,
                            const SequenceOfSample& sequenceOf);
  // Why the positions cannot stand for what is stored: a tube whose sample or result row is gone (a
  // clean-up since the stop, a database from another time); empty when every one is there.
  static QString unstoredTube(const TubeModelState& positions, platform::db::Connection& db);

  // A sample of the stopped run that the new run interrupted.
  struct Closed {
    int32_t sampleId = 0;
    int cup = 0;
    QString accession;
    // None of its tests was measured: it waits again for its cup, so that the lab's re-run (the tray
    // played again) is measured under its name and kind. Its result rows never measured went with the
    // run that made them; its cup makes them again.
    bool waitsAgain = false;
    // Waits again measured in part: its results measured before, kept (its cup played again measures
    // the tests never measured; the readings of the others are kept in the event log, not stored).
    int measuredBefore = 0;
    int resultsInterrupted = 0;  // closed: never measured, so never to be
    bool reportDropped = false;  // closed: it holds no result, so its automatic report is not owed
  };
  // Ends the stopped run for every sample still in process (one transaction). A sample none of whose
  // tests was measured (the analyser's new run numbered from 1 forgot its cup) waits again for its cup,
  // as the lab's worklist put it, unless another sample waits for that cup already (or a newer sample in
  // process on it waits again): pending, no sample number, its result rows never measured removed (an
  // order of the LIS's waits again for its result), an adjustor's set-up undone (the adjustment it had
  // begun is set aside unless another level holds it). So does a patient or control sample measured in
  // part where each of its tests was measured whole or not at all: its results measured stay, and its
  // cup played again measures the others under its name (a test measured before is not measured twice:
  // see HomeMain's held tubes). Any other sample (an adjustor measured in part, a test whose replicates
  // were measured in part, nothing left to measure, or its cup taken) is closed: its results never measured are kept as the lab ordered them, finished as
  // interrupted (an error status of their own, never a value); those measured are kept as they are (a
  // result held for its adjustment is finished when the adjustment ends), and the sample is closed
  // (status 20) so that no measurement of a later run is ever booked on it. Its automatic report is owed
  // as any finished sample's, printed with what it holds (none for one that holds no result at all).
  // Raises the database's failure, with nothing changed.
  static std::vector<Closed> closeInterrupted(platform::db::Connection& db);
  // The highest sample number of the samples still in process (0: none). Raises the database's failure.
  static int highestSampleInProcess(platform::db::Connection& db);

 private:
  // A sample put back on the worklist as the lab entered it, its results never measured removed; inside
  // closeInterrupted's transaction. Answers how many results it keeps (measured before).
  static int waitAgainForTheCup(platform::db::Connection& db, int32_t sampleId);
  // Whether a sample measured in part waits again for what is left (see closeInterrupted).
  static bool measuredTestByTest(platform::db::Connection& db, int32_t sampleId);
  // Where the rule stands: what an answer the host could not apply is taken back to.
  struct Standing {
    Stage stage = Stage::Unjudged;
    int stoppedRunsLastSample = 0;  // while the first sample cup since the start is to be judged
    bool holdsPositions = false;    // the stored positions are taken up (for good or on trial)
  };
  // A sample cup's number as the analyser reports it in this message.
  static int reportedSequence(const instrument::typeScreenData& screen, const instrument::typeLoadTube& cup);
  // Stage moves, each from the stage it must come from; the standing before is kept for
  // answerNotApplied.
  void moveTo(Stage from, Stage to);

  static constexpr int kMessageNumbers = 256;
  // A sample number's low part (six bits) counts this far before the high part is raised.
  static constexpr int kLowPartNumbers = 64;
  // Load-chain tube codes and the luminometer's transfer mark, as the analyser reports them.
  static constexpr int16_t kEndOfList = 240;
  static constexpr int16_t kFirstNonTestCode = 127;
  static constexpr int16_t kDilutionCup = 253;
  static constexpr int16_t kSampleCup = 254;
  static constexpr int16_t kTransferToLuminometer = 255;
  // The incubator position whose tube the next step carries to the luminometer's entrance.
  static constexpr int kBeforeLuminometerEntry = 56;

  Standing m_now;
  // The standing before the last answer, while the host applies it.
  std::optional<Standing> m_beforeAnswer;
  QString m_positionsMessage;
  bool m_positionsWritten = true;
};

}  // namespace frontdesk
