#pragma once
// The command side of the instrument proxy: program download, the proxy's mode and the lot message.
// One per process, from IPFactory::CreateCommand.
#include "instrument/datatype.h"

#include <QString>
#include <optional>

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
  // handler made at the next switch to RUN takes it as its last accepted number and asks for the
  // messages after it in order, however far the first message it hears lies, until it has them: the
  // analyser's answer tells whether it still holds them (the same run) or not (it was switched off and on
  // since, ResumedMessagesLost). A proxy that keeps no numbering ignores it.
  virtual void ResumeStatusNumbering(int number) { static_cast<void>(number); }
  // Whether the message handler, started from such a number, gave up a number after it (asked for and
  // never sent) before it accepted a message: the analyser no longer holds a message the stopped host
  // never got, which only its being switched off and on loses. False for a proxy that keeps no numbering.
  virtual bool ResumedMessagesLost() const { return false; }
  // In RUN, asks the analyser for the status message after the last one accepted (or after the number
  // handed to ResumeStatusNumbering), as a gap is asked for: for a line that stayed quiet while the
  // analyser may hold messages no later one would show missing (it gave them up while no host answered).
  // A few times for one number at most; whether it asked. False for a proxy that keeps no numbering.
  virtual bool AskForNextStatus() { return false; }
  // Whether the number AskForNextStatus would ask for goes out as a byte that an analyser waiting in its
  // start-up monitor reads as a command of its own (the link test, a download, the run command). False
  // for a proxy that keeps no numbering.
  virtual bool NextAskReadsAsMonitorCommand() const { return false; }
  // Whether the status message read last is held while the numbers before it are asked for (a gap): the
  // analyser runs and sends, though nothing is taken until it answers or the numbers are given up. False
  // for a proxy that keeps no numbering.
  virtual bool HoldsMessageWhileAskingForAGap() const { return false; }
  // The number accepted last, when the analyser's messages began again from number 1 far past it: it was
  // switched off and on and began a new run (a run command it read in its start-up monitor). Its messages
  // are left unanswered from then on, for the host to take the analyser up as at a start. None for a proxy
  // that keeps no numbering.
  virtual std::optional<int> NumberedAfreshAfter() const { return std::nullopt; }
};

}  // namespace instrument
