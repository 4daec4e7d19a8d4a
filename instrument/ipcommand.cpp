/*
 * Holds the proxy's mode and, in RUN, one message handler subscribed to the wrapper's data and
 * error events. Switching to RUN makes the handler if needed, seeds it with any resume number,
 * subscribes it and sends "G"; switching to Init unsubscribes and drops it. The numbering queries
 * answer only in RUN with a handler.
 */
#include "instrument/ipcommand.h"

#include "instrument/downloadmanager.h"
#include "instrument/messagehandler.h"
#include "instrument/singletons.h"

namespace instrument {

// The channel holds the handler by raw pointer, so it is unsubscribed before the handler can be
// released.
IPCommand::~IPCommand() { unsubscribeHandler(); }

bool IPCommand::DownloadFile(const QString& sFileName) {
  // This refusal publishes nothing, unlike failures inside the download, which are published and
  // answered false.
  if (m_mode == RUN) return false;
  try {
    DownloadManager manager;
    return manager.DownloadFile(sFileName);
  } catch (const platform::Error& e) {
    Singletons::publishCaught(e, QStringLiteral("|IPCommand"));
    return false;
  }
}

bool IPCommand::SetIPMode(enumIPMode lMode) {
  try {
    // The mode is set first: a failure further on leaves the new mode in place, and the next
    // switch to RUN subscribes the kept handler.
    m_mode = lMode;
    if (lMode == Init) {
      unsubscribeHandler();
      m_handler.reset();
    } else if (lMode == RUN) {
      if (!m_handler) {
        m_handler = std::make_shared<MessageHandler>();
        // Only a newly made handler takes the resume number. While a handler already exists, the
        // number waits for the next new one.
        if (m_resumeAfter) m_handler->ResumeAfter(*m_resumeAfter);
        m_resumeAfter.reset();
      }
      // Subscribed whenever it is not yet: a handler left unsubscribed by a failed switch would
      // leave the analyser unanswered.
      if (!m_wrapperChannel) subscribeHandler();
      const auto wrapper = Singletons::commWrapper();
      // "G" is sent and the wrapper activated on every switch to RUN, even one that keeps the
      // existing handler.
      wrapper->SendText(QStringLiteral("G"));
      wrapper->Activate(true);
    }
    return true;
  } catch (platform::Error& e) {
    // The failure is renamed and raised again, so the caller sees SetIPMode's failures as
    // exceptions rather than on the error channel.
    e.setSource(QStringLiteral("IPC, IIPCommand: SetIPMode"));
    throw;
  }
}

bool IPCommand::ResumedMessagesLost() const { return m_handler && m_handler->ResumedMessagesLost(); }

bool IPCommand::AskForNextStatus() {
  if (m_mode != RUN || !m_handler) return false;
  try {
    return m_handler->AskForNext();
  } catch (const platform::Error& e) {
    Singletons::publishCaught(e, QStringLiteral("|IPCommand"));
    return false;
  }
}

std::optional<int> IPCommand::NumberedAfreshAfter() const {
  if (m_mode != RUN || !m_handler) return std::nullopt;
  return m_handler->NumberedAfreshAfter();
}

bool IPCommand::NextAskReadsAsMonitorCommand() const {
  return m_mode == RUN && m_handler && m_handler->NextAskReadsAsMonitorCommand();
}

bool IPCommand::HoldsMessageWhileAskingForAGap() const {
  return m_mode == RUN && m_handler && m_handler->HoldsMessageWhileAskingForAGap();
}

void IPCommand::LotMessage(const QString& sLotMessage) {
  try {
    if (!m_handler) Singletons::raiseNotSet();
    m_handler->LotMessage(sLotMessage);
  } catch (platform::Error& e) {
    e.setSource(QStringLiteral("IPC, IIPCommand: LotMessage"));
    throw;
  }
}

void IPCommand::subscribeHandler() {
  const auto wrapper = Singletons::commWrapper();
  // The handler reads one whole message per data event; a message cut off before its terminator
  // comes alone instead of spoiling the one after it.
  wrapper->setMessageTerminator(MessageHandler::kTerminator);
  wrapper->setMessageStarts(MessageHandler::startTexts());
  const auto channel = wrapper->EventChannel();
  // One cookie is kept per event, because each subscription is removed on its own.
  m_dataCookie = channel->Subscribe(m_handler.get(), platform::serial::CommWrapper::kDataReceivedEvent);
  m_errorCookie = channel->Subscribe(m_handler.get(), platform::serial::CommWrapper::kWrapperErrorEvent);
  m_wrapperChannel = channel;
}

void IPCommand::unsubscribeHandler() {
  if (!m_wrapperChannel) return;
  m_wrapperChannel->Unsubscribe(platform::serial::CommWrapper::kDataReceivedEvent, m_dataCookie);
  m_wrapperChannel->Unsubscribe(platform::serial::CommWrapper::kWrapperErrorEvent, m_errorCookie);
  m_wrapperChannel.reset();
}

}  // namespace instrument
