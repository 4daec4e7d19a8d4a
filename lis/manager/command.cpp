#include "lis/manager/spacedtrail.h"
#include "lis/manager/command.h"

#include "lis/manager/configurationdata.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/manager.h"
#include "lis/manager/singletons.h"
#include "platform/astm/astmlink.h"
#include "platform/astm/astmrecordmanager.h"
#include "platform/astm/characterset.h"
#include "platform/core/settingsstore.h"
#include "platform/serial/commwrapperfactory.h"

namespace hostlink {

using namespace platform::astm;

namespace {
const QString kClass = QStringLiteral("Command");
const QString kPaths = QStringLiteral("Paths");

QString pathSetting(const char* key) { return platform::SettingsStore::value(kPaths, QLatin1String(key), QString()); }

// The character set of the LIS's texts: [LIS] CHARACTER_SET, Latin-1 when not set.
CharacterSet lisCharacterSet() {
  const QString name = platform::SettingsStore::value(QStringLiteral("LIS"), QStringLiteral("CHARACTER_SET"), QString());
  if (name.trimmed().isEmpty()) return CharacterSet::Latin1;
  if (const auto set = CharacterSets::fromName(name)) return *set;
  throw platform::Error(LIS_MGR_ERROR_CHARACTER_SET, QString(),
                        QStringLiteral("CHARACTER_SET under [LIS] in %1 is \"%2\": give Latin-1 or UTF-8")
                            .arg(platform::SettingsStore::filePath(), name));
}

}  // namespace

Command::Command(Parts parts)
    : m_parts(std::move(parts)),
      m_resultsHandler([this](QVariant& v) { resultsTimerExpired(v); }),
      m_queryHandler([this](QVariant& v) { queryTimerExpired(v); }),
      m_objResultsTimer(&m_resultsHandler),
      m_objQueryTimer(&m_queryHandler) {}

Command::~Command() = default;

std::shared_ptr<ConfigurationData> Command::configuration() const {
  auto config = Singletons::configuration();
  // Outside a session there is no configuration to go by.
  if (!config) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  return config;
}

template <typename Body>
void Command::member(const char* procedure, bool queryError, Body&& body) {
  try {
    body();
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QLatin1String(procedure));
    if (!m_manager) throw;
    m_manager->LISMgrEventChannel(e.number(), e.source(), QString(), queryError ? QStringLiteral("True") : QStringLiteral("False"));
  }
}

void Command::arm(platform::UtilityTimer& timer, const QVariant& userData, bool queryError, const char* procedure) {
  member(procedure, queryError, [&] {
    try {
      if (configuration()->TestMode()) raiseNumber(LIS_MGR_ERROR_NO_LIS_TEST_MODE);
      if (Singletons::inSession()) raiseNumber(LIS_MGR_ERROR_LIS_IN_SESSION);
      Singletons::setInSession(true);
      timer.setUserData(userData);
      timer.setInterval(kTimerIntervalMs);
      timer.setEnabled(true);
    } catch (platform::Error& e) {
      if (e.number() != LIS_MGR_ERROR_LIS_IN_SESSION) Singletons::setInSession(false);
      throw;
    }
  });
}

void Command::SendResults(const RecordPtr& dctResultsToSend) {
  // The dictionary itself, not a copy: what the caller adds before the timer fires goes too.
  arm(m_objResultsTimer, RecordDictionary::holding(dctResultsToSend), false, "ILISMgrCommand_SendResults");
}

void Command::SendQuery(const QString& sAccessionNum) {
  arm(m_objQueryTimer, QVariant(sAccessionNum), true, "ILISMgrCommand_SendQuery");
}

template <typename Work>
void Command::timerWork(platform::UtilityTimer& timer, const char* procedure, bool queryError, Work&& work) {
  timer.setEnabled(false);
  try {
    if (!m_manager) {
      Singletons::setInSession(false);
      m_singletons.Session()->AbortSession();
      return;
    }
    work();
  } catch (platform::Error& e) {
    Singletons::setInSession(false);
    m_singletons.Session()->AbortSession();
    e.addSpacedTrail(kClass, QLatin1String(procedure));
    if (m_manager)
      m_manager->LISMgrEventChannel(e.number(), e.source(), e.description(), queryError ? QStringLiteral("True") : QStringLiteral("False"));
  }
  Singletons::setInSession(false);
}

void Command::resultsTimerExpired(QVariant& vUserData) {
  timerWork(m_objResultsTimer, "m_objResultsTimer_TimerExpired", false,
            [&] { m_manager->ProcessLISSend(RecordDictionary::recordIn(vUserData)); });
}

void Command::queryTimerExpired(QVariant& vUserData) {
  timerWork(m_objQueryTimer, "m_objQueryTimer_TimerExpired", true, [&] { m_manager->ProcessLISQuery(vUserData.toString()); });
}

void Command::StartLIS(const std::shared_ptr<platform::IEventChannel>& objEventChannel) {
  // A second start ends the first session cleanly instead of leaving it half released.
  if (m_manager) ShutdownLIS();
  member("ILISMgrCommand_StartLIS", false, [&] {
    m_singletons.Session()->resumeCalls();
    Singletons::setLineCallsCancelled(false);
    // Before the manager: a setting that cannot be used stops the start, said to the caller.
    const CharacterSet characterSet = lisCharacterSet();
    m_manager = std::make_unique<Manager>(m_parts.orders ? m_parts.orders() : nullptr,
                                          m_parts.results ? m_parts.results() : nullptr);
    Singletons::setSessionStarted(true);
    Singletons::eventChannel() = objEventChannel;
    // The log first: what the settling sends again is written there.
    SetLogMode();
    m_manager->SettleSendsUnanswered();
    m_manager->HandleMessagesKept();
    // A reception that never ended must not keep the LIS refused for ever.
    Singletons::setInSession(false);
    m_manager->m_objASTMManager()->setCharacterSet(characterSet);
    const auto config = configuration();
    const auto link = m_singletons.Link();
    const platform::serial::CommWrapperFactory factory;
    if (config->TestMode()) {
      m_wrapper = factory.CreateCommWrapper(platform::serial::CommWrapper::kModeTestFiles);
      m_wrapper->setTestInputFile(pathSetting("LIS_TEST_INPUT_FILE"));
      m_wrapper->setTestOutputFile(pathSetting("LIS_TEST_OUTPUT_FILE"));
      link->SetControlCharacters(6, 21, 5, 4, 3, 2, 13, 10);
    } else {
      m_wrapper = factory.CreateCommWrapper(platform::serial::CommWrapper::kModeSerialPort);
      m_wrapper->setPortMode(1);
      m_wrapper->PortSettings().setPortNumber(static_cast<int16_t>(config->ComPort()));
      // On Linux a port number names /dev/ttyS<n-1>; a lab with another device names it in the settings,
      // a caller for its own run only.
      const QString device = m_parts.device.isEmpty() ? pathSetting("LIS_SERIAL_DEVICE") : m_parts.device;
      if (!device.isEmpty()) m_wrapper->PortSettings().setDevicePath(device);
      m_wrapper->PortSettings().setSettingsText(config->InitializationData());
      link->SetControlCharacters(6, 21, 5, 4, 3, 2, 13, 10);
      link->AttachPort(m_wrapper, 0);
    }
  });
}

void Command::ShutdownLIS() {
  member("ILISMgrCommand_ShutdownLIS", false, [&] {
    // A message the LIS began is taken whole and handled before the line is let go (a new one is refused
    // since the calls were cancelled), within the line's stop timers: it is in the database with its
    // notes, or the LIS knows to send it again (its rest refused, or the reception cut). Its notes reach
    // the channel before the manager goes.
    m_singletons.Link()->finishReception();
    if (m_manager) m_manager->m_objASTMManager()->processPendingEvents();
    m_singletons.Link()->DetachPort();
    if (m_wrapper) m_wrapper->ClosePort();
    m_wrapper.reset();
    m_manager.reset();
    Singletons::setSessionStarted(false);
    Singletons::setInSession(false);
  });
}

void Command::cancelLineCalls() {
  Singletons::setLineCallsCancelled(true);
  m_singletons.Session()->cancelCalls();
}

void Command::SetLogMode() {
  member("ILISMgrCommand_SetLogMode", false, [&] {
    m_singletons.Link()->setLogFilePath(configuration()->LogMode() ? pathSetting("PATH_TO_LISLOG") : QString());
  });
}

bool Command::InSessionFlag() const { return Singletons::inSession(); }

void Command::TESTReceiveLISData(const QString& sType, const RecordPtr& dctData) {
  member("ILISMgrCommand_TESTReceiveData", false, [&] {
    // A back door for records must not exist on the production line.
    if (!configuration()->TestMode()) throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall);
    if (!m_manager) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    bool valid = false;
    if (sType == QLatin1String("H")) {
      m_manager->m_objASTMManager_ReceiveDataBegin();
      m_manager->m_objASTMManager_ValidateHandshaking(dctData, valid);
    } else if (sType == QLatin1String("P")) {
      m_manager->m_objASTMManager_ValidatePatient(dctData, valid);
    } else if (sType == QLatin1String("O")) {
      m_manager->m_objASTMManager_ValidateOrder(dctData, valid);
    } else if (sType == QLatin1String("T")) {
      m_manager->m_objASTMManager_ValidateTerminator(dctData, valid);
      m_manager->m_objASTMManager_ReceiveDataEnd();
    } else if (sType == QLatin1String("B")) {
      m_wrapper->setTestSwitch(true);
      m_wrapper->OpenPort();
    } else if (sType == QLatin1String("E")) {
      m_wrapper->ClosePort();
      m_wrapper->setTestSwitch(false);
      m_wrapper->OpenPort();
    }
  });
}

}  // namespace hostlink
