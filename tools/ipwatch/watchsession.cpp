/*
 * Drives the instrument proxy through the host's start-up sequence on one serial device and echoes
 * what it publishes. run() checks the lot message and creates an error channel and a data channel,
 * both subscribed to this object. It then opens the port through a comm wrapper and gives the
 * channels and wrapper to a new manager. Next it runs the link test, downloads each program file
 * in order and switches to run mode, then pumps the wrapper until asked to stop. Each published
 * event comes back through OnPublisherEvent, which prints it and answers reagent reports with the
 * lot message. Each failing step reports its reason through the complain callback and makes run()
 * return one of the class's exit codes.
 */
#include "tools/ipwatch/watchsession.h"

#include "instrument/datatype.h"
#include "instrument/ipfactory.h"
#include "instrument/messagehandler.h"
#include "instrument/recordbuilder.h"
#include "platform/core/error.h"
#include "platform/serial/commwrapperfactory.h"
#include "tools/ipwatch/recordprinter.h"

namespace ipwatch {

namespace {
// Longest time, in milliseconds, that one processUntil call runs before the loop checks the line
// and the stop request again.
constexpr int kSliceMs = 100;
}

WatchSession::WatchSession(WatchOptions options, std::function<void(const QString&)> print,
                           std::function<void(const QString&)> complain)
    : m_options(std::move(options)), m_print(std::move(print)), m_complain(complain ? std::move(complain) : m_print) {}

WatchSession::~WatchSession() {
  // m_manager is only set once run() gets past opening the port, so a session that failed earlier
  // has nothing to tear down here.
  if (m_manager) m_manager->DestroyGlobals();
}

bool WatchSession::lineLost(const platform::serial::CommWrapper& wrapper) {
  // Used after a step fails, to tell a line that is no longer open apart from a refusal by the
  // analyser; only the lost line is reported here.
  if (wrapper.isOpen()) return false;
  m_complain(QStringLiteral("The line was hung up: %1").arg(wrapper.lastError()));
  return true;
}

int WatchSession::run(const std::function<bool()>& stop) {
  using platform::serial::CommWrapper;
  // An empty lot message is allowed and means none is ever sent; anything else must pass the
  // handler's check before the port is touched.
  if (!m_options.lotMessage.isEmpty() && !instrument::MessageHandler::isWellFormedLotMessage(m_options.lotMessage)) {
    m_complain(QStringLiteral("The lot message must be 48 upper-case hex digits (%1 given): \"%2\"")
                .arg(m_options.lotMessage.size())
                .arg(RecordPrinter::escaped(m_options.lotMessage)));
    return kBadOption;
  }
  // The wrapper reports its own failures there too, with their description.
  const auto errorChannel = platform::EventChannelFactory::CreateEventChannel();
  const auto newDataChannel = platform::EventChannelFactory::CreateEventChannel();
  errorChannel->Subscribe(this, platform::kErrorEventId);
  // Every id from ReagentVolume through CMESSAGE inclusive is subscribed, so each record kind in
  // that range reaches OnPublisherEvent.
  for (int32_t id = instrument::ReagentVolume; id <= instrument::CMESSAGE; ++id) newDataChannel->Subscribe(this, id);
  const auto wrapper =
      platform::serial::CommWrapperFactory().CreateCommWrapper(CommWrapper::kModeSerialPort, errorChannel);
  wrapper->setPortMode(1);
  wrapper->PortSettings().setDevicePath(m_options.devicePath);
  try {
    // The settings text may be rejected by a throw; it is applied before OpenPort, so a rejected
    // text never opens the device.
    wrapper->PortSettings().setSettingsText(m_options.settingsText);
  } catch (const platform::Error& e) {
    m_complain(QStringLiteral("Cannot use the settings: %1").arg(e.description()));
    return kPortFailed;
  }
  if (!wrapper->OpenPort()) {
    m_complain(QStringLiteral("Cannot open the port: %1").arg(wrapper->lastError()));
    return kPortFailed;
  }

  instrument::IPFactory factory;
  // Timings are set on the factory class itself and must be in place before the manager is created
  // from it.
  instrument::IPFactory::setTimings(m_options.timings);
  m_manager = factory.CreateManager();
  m_manager->setErrorChannel(errorChannel);
  m_manager->setNewDataChannel(newDataChannel);
  m_manager->setCommWrapper(wrapper);
  m_print(QStringLiteral("Testing the link on %1").arg(m_options.devicePath));
  if (!m_manager->InitIPComm()) {
    if (lineLost(*wrapper)) return kLineLost;
    m_complain(QStringLiteral("The analyser did not answer the link test"));
    return kNoLink;
  }
  m_print(QStringLiteral("Link test passed"));
  // The command object only exists after a passed link test, so reagent reports during the link
  // test send no lot message.
  m_command = factory.CreateCommand();
  for (const QString& file : m_options.programFiles) {
    m_print(QStringLiteral("Downloading %1").arg(file));
    if (!m_command->DownloadFile(file)) {
      if (lineLost(*wrapper)) return kLineLost;
      m_complain(QStringLiteral("Download of %1 failed").arg(file));
      return kDownloadFailed;
    }
    m_print(QStringLiteral("Downloaded %1").arg(file));
  }
  try {
    m_command->SetIPMode(instrument::RUN);
  } catch (const platform::Error& e) {
    if (lineLost(*wrapper)) return kLineLost;
    m_complain(QStringLiteral("Run mode failed: %1").arg(e.description()));
    return kPortFailed;
  }
  m_print(QStringLiteral("Run mode: watching the line"));
  // stop is asked both here and inside processUntil, so a request is seen within one slice of at
  // most kSliceMs.
  while (!stop()) {
    wrapper->processUntil(stop, kSliceMs);
    if (lineLost(*wrapper)) return kLineLost;
  }
  m_print(QStringLiteral("Stopped"));
  return kStopped;
}

bool WatchSession::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  // Error payloads are recognised by their type rather than by event id, so they print as error
  // lines whatever id they come with.
  if (vData.metaType() == QMetaType::fromType<platform::ErrorEventData>()) {
    m_print(RecordPrinter::errorLine(vData.value<platform::ErrorEventData>()));
    return true;
  }
  // The records of a status message follow its raw message; nothing else carries a number.
  if (lEventID == instrument::RawMessage) {
    // The number read here stays on the lines of the records that follow; ids up to ResultInfo
    // keep it, higher ids clear it so their lines carry none.
    m_sequence = instrument::RecordBuilder::byteAt(vData.toString(), instrument::RecordBuilder::kSequencePosition);
  } else if (lEventID > instrument::ResultInfo) {
    m_sequence.reset();
  }
  m_print(RecordPrinter::recordLine(lEventID, vData, m_sequence));
  // Each reagent report sends the configured lot message again, not only the first one.
  if (lEventID == instrument::ReagentInfo && !m_options.lotMessage.isEmpty() && m_command) {
    m_command->LotMessage(m_options.lotMessage);
  }
  return true;
}

}  // namespace ipwatch
