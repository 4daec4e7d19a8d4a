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
};

}  // namespace instrument
