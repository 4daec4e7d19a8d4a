#pragma once
// What a stopped host left of the analyser's run, and the rule by which a host started anew takes it
// up: where the tubes stood after the last status message whose tube load was stored, and that
// message's raw text.
//
// The rule, in one place:
// - The positions are judged at the first status message the new host handles, only in recovery mode
//   (samples still in process). The same message come again takes them up. The message numbered next
//   takes them up for now: a message number is one byte and proves nothing alone, so they stay on
//   trial until a message reports something they must explain (a load-chain entry, a tube entering the
//   luminometer, a measured test); that message either settles them or, when it does not fit them,
//   they are dropped. Any other first message, positions that cannot be read or whose tubes' rows are
//   gone leave them. Each outcome is said once.
// - Only a first message whose number lies below the stored one, come too soon after it for the
//   numbers to have come round past 255 (the analyser gives a new number once a cycle at most), proves
//   that the analyser began a new run (it numbers its messages upward from 1 after it is switched on):
//   then the stopped run's samples still in process can never be measured and are closed as
//   interrupted. Nothing else is taken for it.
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

  // The number of a status message (body positions 3 and 4, 0 to 255); none when they hold no number.
  static std::optional<int> messageNumber(const QString& body);
  // Why the first message does not follow the one the positions follow by its text and number; empty
  // when it is the same text or the next number (255 is followed by 0).
  static QString numberGap(const QString& storedMessage, const QString& firstMessage);
  // Whether the first message proves that the analyser began a new run: its number lies below the
  // stored one, and too few cycles of `cycleSeconds` passed since the stored message came
  // (`secondsSinceStored`; none when unknown) for the numbers to have come round past 255.
  static bool numberingBeganAgain(const QString& storedMessage, const QString& firstMessage,
                                  std::optional<double> secondsSinceStored, int cycleSeconds);

  // What a message reports, judged against the positions as they stand before it.
  struct Fit {
    bool decisive = false;  // it reported something the positions must explain
    QString misfit;         // what of it they do not explain; empty when they do
  };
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

  // A sample of the stopped run closed as interrupted.
  struct Closed {
    int32_t sampleId = 0;
    int cup = 0;
    QString accession;
    int resultsRemoved = 0;  // never measured, so never to be
  };
  // Closes every sample still in process (one transaction): its results never measured are removed,
  // those measured kept (a result held for its adjustment is finished when the adjustment ends), and
  // the sample is closed (status 20) so that no measurement of a later run is ever booked on it.
  // Raises the database's failure, with nothing changed.
  static std::vector<Closed> closeInterrupted(platform::db::Connection& db);

  Stage stage() const { return m_stage; }
  void stage(Stage stage) { m_stage = stage; }
  // The raw text of the message the positions in memory follow.
  const QString& modelMessage() const { return m_modelMessage; }
  void modelMessage(const QString& message) { m_modelMessage = message; }
  // Whether the positions as they stand are stored (a temperature mark whose write failed is written
  // at the next chance).
  bool modelStored() const { return m_modelStored; }
  void modelStored(bool stored) { m_modelStored = stored; }

 private:
  static constexpr int kMessageNumbers = 256;
  // Load-chain tube codes and the luminometer's transfer mark, as the analyser reports them.
  static constexpr int16_t kEndOfList = 240;
  static constexpr int16_t kFirstNonTestCode = 127;
  static constexpr int16_t kDilutionCup = 253;
  static constexpr int16_t kSampleCup = 254;
  static constexpr int16_t kTransferToLuminometer = 255;
  // The incubator position whose tube the next step carries to the luminometer's entrance.
  static constexpr int kBeforeLuminometerEntry = 56;

  Stage m_stage = Stage::Unjudged;
  QString m_modelMessage;
  bool m_modelStored = true;
};

}  // namespace frontdesk
