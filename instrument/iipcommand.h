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
  // A host started anew in recovery mode: status message `number` is the last one a stopped host kept.
  // The message handler made at the next switch to RUN takes it as its last accepted number, so that
  // the messages the analyser sent while no host answered are asked for, as a gap within a run is. A
  // proxy that keeps no numbering ignores it.
  virtual void ResumeStatusNumbering(int number) { static_cast<void>(number); }
  // Whether the message handler, started from such a number, gave up a number after it (asked for and
  // never sent) before it accepted a message: the analyser no longer holds a message the stopped host
  // never got, which only its being switched off and on loses. False for a proxy that keeps no numbering.
  virtual bool ResumedMessagesLost() const { return false; }
};

}  // namespace instrument
