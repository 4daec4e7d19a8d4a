#include "tools/ipwatch/watchsession.h"

#include "instrument/datatype.h"
#include "instrument/ipfactory.h"
#include "platform/core/error.h"
#include "platform/serial/commwrapperfactory.h"
#include "tools/ipwatch/recordprinter.h"

namespace ipwatch {

namespace {
constexpr int kSliceMs = 100;
}

WatchSession::WatchSession(WatchOptions options, std::function<void(const QString&)> print)
    : m_options(std::move(options)), m_print(std::move(print)) {}

WatchSession::~WatchSession() {
  if (m_manager) m_manager->DestroyGlobals();
}

int WatchSession::run(const std::function<bool()>& stop) {
  using platform::serial::CommWrapper;
  const auto wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(CommWrapper::kModeSerialPort);
  wrapper->setPortMode(1);
  wrapper->PortSettings().setDevicePath(m_options.devicePath);
  try {
    wrapper->PortSettings().setSettingsText(m_options.settingsText);
  } catch (const platform::Error& e) {
    m_print(QStringLiteral("Cannot use the settings: %1").arg(e.description()));
    return kPortFailed;
  }
  if (!wrapper->OpenPort()) {
    m_print(QStringLiteral("Cannot open the port: %1").arg(wrapper->lastError()));
    return kPortFailed;
  }

  const auto errorChannel = platform::EventChannelFactory::CreateEventChannel();
  const auto newDataChannel = platform::EventChannelFactory::CreateEventChannel();
  errorChannel->Subscribe(this, platform::kErrorEventId);
  for (int32_t id = instrument::ReagentVolume; id <= instrument::CMESSAGE; ++id) newDataChannel->Subscribe(this, id);

  instrument::IPFactory factory;
  instrument::IPFactory::setTimings(m_options.timings);
  m_manager = factory.CreateManager();
  m_manager->setErrorChannel(errorChannel);
  m_manager->setNewDataChannel(newDataChannel);
  m_manager->setCommWrapper(wrapper);
  if (!m_manager->InitIPComm()) {
    m_print(QStringLiteral("The analyser did not answer the link test"));
    return kNoLink;
  }
  m_print(QStringLiteral("Link test passed"));
  m_command = factory.CreateCommand();
  for (const QString& file : m_options.programFiles) {
    if (!m_command->DownloadFile(file)) {
      m_print(QStringLiteral("Download of %1 failed").arg(file));
      return kDownloadFailed;
    }
    m_print(QStringLiteral("Downloaded %1").arg(file));
  }
  m_command->SetIPMode(instrument::RUN);
  m_print(QStringLiteral("Run mode"));
  while (!stop()) wrapper->processUntil(stop, kSliceMs);
  return kStopped;
}

bool WatchSession::OnPublisherEvent(int32_t lEventID, QVariant& vData) {
  if (vData.metaType() == QMetaType::fromType<platform::ErrorEventData>()) {
    m_print(RecordPrinter::errorLine(vData.value<platform::ErrorEventData>()));
    return true;
  }
  m_print(RecordPrinter::recordLine(lEventID, vData));
  if (lEventID == instrument::ReagentInfo && !m_options.lotMessage.isEmpty() && m_command) {
    m_command->LotMessage(m_options.lotMessage);
  }
  return true;
}

}  // namespace ipwatch
