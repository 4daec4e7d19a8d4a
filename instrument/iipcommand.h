#pragma once
// The command side of the instrument proxy: program download, the proxy's mode and the lot message.
// One per process, from IPFactory::CreateCommand.
#include "instrument/datatype.h"

#include <QString>

namespace instrument {

class IIPCommand {
 public:
  virtual ~IIPCommand() = default;
  // Sends one program file to the analyser's start-up monitor; refused (False) in RUN.
  virtual bool DownloadFile(const QString& sFileName) = 0;
  virtual enumIPMode IPMode() const = 0;
  // Raises its failures with the source "IPC, IIPCommand: SetIPMode".
  virtual bool SetIPMode(enumIPMode lMode) = 0;
  // The 48-character lot message, handed in while the reagent carousel is being published.
  // Raises its failures with the source "IPC, IIPCommand: LotMessage".
  virtual void LotMessage(const QString& sLotMessage) = 0;
  // A host started anew: status message `number` is the last one a stopped host kept. The message
  // handler made at the next switch to RUN takes it as its last accepted number, so that the messages
  // the analyser sent while no host answered are asked for, as a gap within a run is. `runMayHaveEnded`
  // (no sample of the stopped run was in process): a first message far from the number, ahead or behind,
  // begins a numbering of its own (the run ended, and the analyser was switched off and on since), taken
  // as a handler without a number takes its first; otherwise it is a jump. A proxy that keeps no
  // numbering ignores it.
  virtual void ResumeStatusNumbering(int number, bool runMayHaveEnded = false) {
    static_cast<void>(number);
    static_cast<void>(runMayHaveEnded);
  }
  // Whether the message handler, started from such a number, gave up a number after it (asked for and
  // never sent) before it accepted a message: the analyser no longer holds a message the stopped host
  // never got, which only its being switched off and on loses. False for a proxy that keeps no numbering.
  virtual bool ResumedMessagesLost() const { return false; }
  // In RUN, asks the analyser for the status message after the last one accepted (or after the number
  // handed to ResumeStatusNumbering), as a gap is asked for: for a line that stayed quiet while the
  // analyser may hold messages no later one would show missing (it gave them up while no host answered).
  // A few times for one number at most; whether it asked. False for a proxy that keeps no numbering.
  virtual bool AskForNextStatus() { return false; }
};

}  // namespace instrument
