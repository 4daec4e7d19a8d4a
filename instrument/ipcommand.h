#pragma once
#include "instrument/iipcommand.h"
#include "platform/core/eventchannel.h"

#include <memory>
#include <optional>

namespace instrument {

class MessageHandler;

class IPCommand : public IIPCommand {
 public:
  ~IPCommand() override;
  bool DownloadFile(const QString& sFileName) override;
  enumIPMode IPMode() const override { return m_mode; }
  bool SetIPMode(enumIPMode lMode) override;
  void LotMessage(const QString& sLotMessage) override;
  void ResumeStatusNumbering(int number) override { m_resumeAfter = number; }
  bool ResumedMessagesLost() const override;
  bool AskForNextStatus() override;
  bool NextAskReadsAsMonitorCommand() const override;
  bool HoldsMessageWhileAskingForAGap() const override;
  std::optional<int> NumberedAfreshAfter() const override;

 private:
  void subscribeHandler();
  void unsubscribeHandler();

  enumIPMode m_mode = Init;
  // The number a new handler starts from (none: the first message it accepts).
  std::optional<int> m_resumeAfter;
  std::shared_ptr<MessageHandler> m_handler;
  // The wrapper's channel, held exactly while the handler is subscribed to it.
  std::shared_ptr<platform::IEventChannel> m_wrapperChannel;
  int32_t m_dataCookie = 0;
  int32_t m_errorCookie = 0;
};

}  // namespace instrument
