// The home screen object: construction, channels, routing of the new-data events, error publication
// and teardown.
#include "home/homemain.h"

#include "home/frontdeskerror.h"
#include "home/ihomemain.h"

#include "database/factory.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/core/variantconvert.h"

#include <algorithm>

namespace frontdesk {

using namespace strongbox;

namespace {
constexpr int32_t kDilutionCupTest = 249;
constexpr int32_t kDefaultDilutionCupColor = 11590123;
constexpr std::array<int32_t, 6> kSubscribedEvents{instrument::TempInfo,     instrument::ScreenInfo,
                                                   instrument::ReagentInfo,  instrument::ReagentVolume,
                                                   instrument::ResultInfo,   instrument::RawMessage};

void fill(TubeCollection& collection, int size) {
  collection.clear();
  for (int i = 0; i < size; ++i) collection.insert(collection.begin(), std::make_shared<DisplayTube>());
}

template <typename Step>
void ignoringFailures(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}
}  // namespace

HomeMain::HomeMain() {
  m_objStrongbox = Factory().CreateIStrongbox();
  m_objStrongbox->CreateDataMember(CONFIGURATION_ALL, QString());
  m_objStrongbox->CreateDataMember(TESTS, QString());
  m_objStrongbox->CreateDataMember(Kits, QStringLiteral("Kits_ID = 0"));
  m_objStrongbox->CreateDataMember(TEST_VOLUMES, QStringLiteral("TV_TestsID = 0"));
  m_objStrongbox->CreateDataMember(RAW_DATA, QStringLiteral("Data = '0'"));

  m_objReckoner = std::make_unique<reckoner::Main>();
  m_objReckoner->setEventListener(this);
  // Of samples of two runs that one measurement matches, the measured one has its tube in the luminometer.
  m_objReckoner->setTubeFollower([this](int32_t sampleId) {
    return std::any_of(m_luminometer.cbegin(), m_luminometer.cend(),
                       [sampleId](const auto& tube) { return tube->SampleID == sampleId; });
  });

  m_kitWaitAdapter = std::make_unique<KitWaitAdapter>(*this);
  m_objReckoner->setKitWaitHolder(m_kitWaitAdapter.get());

  m_config = std::make_shared<ConfigParameters>();
  m_config->Init(m_objStrongbox);
  m_lotInfo = std::make_unique<RetrieveLotInfo>();
  m_lotInfo->Init(m_objStrongbox);
  m_rawData = std::make_unique<RawData>();
  m_rawData->Init(m_objStrongbox);
  m_reaVol = std::make_unique<RetrieveReaVol>();
  m_reaVol->Init(m_objStrongbox);
  m_testInfo = std::make_unique<RetrieveTestInfo>();
  m_testInfo->Init(m_objStrongbox);
  // Both members are fetched with their own filter before every use; opened empty so that a database
  // of many results costs nothing here.
  m_repetitive = std::make_unique<RepetitiveTestResults>();
  m_objStrongbox->CreateDataMember(REPETITIVE_TEST_RESULTS, QStringLiteral("Sam_ID = 0"));
  m_repetitive->Init(m_objStrongbox);
  m_followup = std::make_unique<FollowupPatientSample>();
  m_objStrongbox->CreateDataMember(PS_AND_SAMPLES, QStringLiteral("Sam_ID = 0"));
  m_followup->Init(m_objStrongbox);

  m_temperature = std::make_unique<Temperature>();
  fill(m_loadChain, kLoadChainPositions);
  fill(m_incubator, kIncubatorPositions);
  fill(m_luminometer, kLuminometerPositions);

  if (!m_objStrongbox->MoveFirst(CONFIGURATION_ALL)) FrontdeskError::raise(FrontdeskError::NoConfiguration);
  m_lTest249Color = findTest(kDilutionCupTest) ? m_testInfo->TestColor() : kDefaultDilutionCupColor;

  m_subscriber = std::make_unique<IHomeMain>();
  m_subscriber->Main(this);
  m_dtLastCycle = cycleClock() ? cycleClock()() : platform::Clock::now();

  const std::optional<QString> limit =
      platform::SettingsStore::value(QStringLiteral("Temperatures"), QStringLiteral("AMBIENT_SYSTEM_HIGH"));
  if (!limit) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, QStringLiteral("HomeMain"));
  m_dAmbientSystemHigh = platform::VariantConvert::toDouble(*limit);
  m_sLotUserB1 = platform::SettingsStore::value(QStringLiteral("LotMessage"), QStringLiteral("OWN_REAGENTS_USER_B1"),
                                                QStringLiteral("WIMBA"));
  m_sLotUserB2 = platform::SettingsStore::value(QStringLiteral("LotMessage"), QStringLiteral("OWN_REAGENTS_USER_B2"),
                                                QStringLiteral("VANDUR"));
}

HomeMain::~HomeMain() { Class_Terminate(); }

int16_t HomeMain::CycleFrequency() const { return m_enMode == globals::LONG_CYCLE_MODE ? 45 : 30; }

// ---------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------

void HomeMain::EventChannelForScreen(std::shared_ptr<platform::IEventChannel> channel) {
  guard("EventChannelForScreen", [&] { m_objScreenChannel = std::move(channel); });
}

void HomeMain::EventChannelForErrorMonitor(std::shared_ptr<platform::IEventChannel> channel) {
  m_errors.setChannel(channel);
  try {
    m_objReckoner->EventChannelForErrorMonitor(channel);
  } catch (platform::Error& e) {
    e.setSource(QStringLiteral("EventChannelForErrorMonitor"));
    throw;
  }
}

void HomeMain::EventChannel(std::shared_ptr<platform::IEventChannel> channel) {
  guard("EventChannel", [&] {
    m_objNewDataChannel = std::move(channel);
    for (size_t i = 0; i < kSubscribedEvents.size(); ++i)
      m_cookies[i] = m_objNewDataChannel->Subscribe(m_subscriber.get(), kSubscribedEvents[i]);
    m_objTextServer = std::make_unique<platform::TextServer>();
    adoptReportManager(HomeReportManagerMaker::Create());
    // A wait the report manager refuses leaves it with its own limit; the formatter below is made all
    // the same, or every later finished result would fail its result text.
    guard("EventChannel", [&] {
      handOverReportCall("EventChannel", [cycle = CycleFrequency(), wait = m_config->AutoprintWaitTimer()](IHomeReportManager& report) {
        report.NumberOfCycles(cycle, wait);
      });
    });
    m_objResultFormatter = HomeResultFormatterMaker::Create();
    m_objResultFormatter->Init(platform::TextServer());
  });
}

void HomeMain::IPCommand(std::shared_ptr<instrument::IIPCommand> command) {
  guard("IPCommand", [&] { commandSlot() = std::move(command); });
}

std::shared_ptr<instrument::IIPCommand>& HomeMain::commandSlot() {
  static std::shared_ptr<instrument::IIPCommand> command;
  return command;
}

std::shared_ptr<instrument::IIPCommand> HomeMain::libraryCommand() { return commandSlot(); }

std::function<double()>& HomeMain::cycleClock() {
  static std::function<double()> clock;
  return clock;
}

void HomeMain::setCycleClock(std::function<double()> clock) { cycleClock() = std::move(clock); }

std::optional<std::chrono::milliseconds>& HomeMain::cycleLength() {
  static std::optional<std::chrono::milliseconds> length;
  return length;
}

void HomeMain::setCycleLength(std::optional<std::chrono::milliseconds> length) { cycleLength() = length; }

// ---------------------------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------------------------

uint64_t HomeMain::handlingFailures() const {
  return m_errors.handlingFailures() + (m_objReckoner ? m_objReckoner->handlingFailures() : 0);
}

bool HomeMain::routeNewDataEvent(int32_t lEventID, QVariant& vData, bool& carouselChanged) {
  if (!m_statusRecords.begin(lEventID, vData)) return false;
  const uint64_t failuresBefore = handlingFailures();
  // The first status message this host handles decides whether the tubes a stopped host left are
  // taken up: at its first record, the reagent volume (the raw text comes also with a message that
  // fails its checks, the records only with one accepted).
  if ((lEventID == instrument::ReagentVolume || lEventID == instrument::ScreenInfo) && m_stoppedRun.unjudged())
    takeUpStoredTubeModel();
  // A record that an earlier delivery of this message stored (the message came again because a later
  // record of it failed) is not handled a second time; one whose record cannot be read is not handled.
  bool handle = handlingFailures() == failuresBefore && !m_statusRecords.storedBefore(lEventID) &&
                handlingFailures() == failuresBefore;
  // Positions taken up by a message's number alone meet what the message reports before it moves them.
  if (handle && m_stoppedRun.onTrial() &&
      (lEventID == instrument::ScreenInfo || lEventID == instrument::ResultInfo)) {
    judgePositionsOnTrial(lEventID, vData);
    handle = handlingFailures() == failuresBefore;
  }
  // A new run's first cup closes the stopped run however its positions were judged.
  if (handle && lEventID == instrument::ScreenInfo && m_stoppedRun.awaitsFirstCup()) {
    judgeFirstCup(vData);
    handle = handlingFailures() == failuresBefore;
  }
  // No record at all when not handled (0 is the reagent volume's number).
  constexpr int32_t kNotHandled = -1;
  switch (handle ? lEventID : kNotHandled) {
    case instrument::ReagentVolume:
      UpdateDelay();
      RetrieveReagentVolume(vData);
      break;
    case instrument::ScreenInfo:
      RetrieveTubeData(vData);
      break;
    case instrument::TempInfo:
      InstrumentTempRetrieval(vData);
      break;
    case instrument::ResultInfo:
      CallReckoner(vData);
      break;
    case instrument::ReagentInfo:
      BuildSLotMessage(vData);
      carouselChanged = true;
      break;
    case instrument::RawMessage: {
      if (carouselChanged) {
        RetrieveReagentCarousel();
        carouselChanged = false;
        // The analyser's own report: the results that waited for it find their kits now.
        m_bCarouselReported = true;
        matchKitWaits();
      }
      const QVariant copy = vData;
      SaveSMessage(copy);
      break;
    }
    default:
      break;
  }
  const bool kept = handlingFailures() == failuresBefore;
  m_statusRecords.end(lEventID, kept);
  return kept;
}

// ---------------------------------------------------------------------------------------------
// Errors and look-ups
// ---------------------------------------------------------------------------------------------

void HomeMain::ErrorChannel(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) {
  m_errors.publish(lNumber, sSource, sAdditionalString);
}

void HomeMain::ErrorChannelOnceKept(int32_t lNumber, const QString& sSource, const QString& sAdditionalString) {
  m_objReckoner->whenUnitKept([this, lNumber, sSource, sAdditionalString] { ErrorChannel(lNumber, sSource, sAdditionalString); });
}

void HomeMain::publishCaught(const char* procedure, const platform::Error& error, const QString& additional) {
  m_errors.publishCaught(QString::fromLatin1(procedure), error, additional);
}

void HomeMain::publishForeign(const char* procedure, const std::exception& exception) {
  m_errors.publishForeign(QString::fromLatin1(procedure), exception);
}

bool HomeMain::findTest(int32_t lTestID) {
  if (!m_objStrongbox->MoveFirst(TESTS)) return false;
  return m_objStrongbox->Find(QStringLiteral("Tests_ID = %1").arg(lTestID), TESTS);
}

QString HomeMain::RetrieveTestName(int16_t nTestID) {
  QString name;
  guard("RetrieveTestName", [&] {
    if (findTest(nTestID)) name = m_testInfo->TestName();
  });
  return name;
}

// ---------------------------------------------------------------------------------------------
// Teardown
// ---------------------------------------------------------------------------------------------

void HomeMain::DestroyHomeMain() {
  guard("DestroyHomeMain", [&] {
    if (m_subscriber) m_subscriber->DestroyMain();
  });
}

// Whole seconds, one at least, that the print thread has been at what it does.
long long HomeMain::secondsDoing(const reporting::PrintServiceCut::Doing& doing) {
  return std::max<long long>(
      1, std::chrono::duration_cast<std::chrono::seconds>(reporting::PrintServiceCut::Clock::now() - doing.since).count());
}

QString HomeMain::whyTheStopCutsPrints() const {
  const std::optional<reporting::PrintServiceCut::Doing> doing = m_printCut->doing();
  if (!doing)
    return QStringLiteral("not printed: the host stopped while the print thread had not finished its prints within %1 s")
        .arg(kStopPrintWait.count() / 1000);
  const long long seconds = secondsDoing(*doing);
  if (doing->asking)
    return QStringLiteral("not printed: the host stopped while the printer service had not answered for %1 s").arg(seconds);
  return QStringLiteral("not printed: the host stopped while the print thread was still %1 (for %2 s; no question to the "
                        "printer service was outstanding)")
      .arg(doing->what)
      .arg(seconds);
}

bool HomeMain::EndPrints() {
  if (m_printsEnded) return true;
  if (!m_printLeftRunning.isEmpty()) return false;
  if (!m_queuedWorkLeft) {
    ignoringFailures([&] { PrintDeferred(); });
    ignoringFailures([&] {
      if (m_report) handOverReportCall("Class_Terminate", [](IHomeReportManager& report) { report.FlushPatientBuffer(); });
    });
  }
  // The prints handed over get one bounded wait in all; then the print thread's waits on the printer
  // service are cut short, so that what it has not printed fails at once and stays owed with why, and
  // it gets one more bounded wait. Every outcome is noted before the layer goes; a step whose failure
  // cannot be published does not keep the others from their notes.
  const auto deadline = std::chrono::steady_clock::now() + kStopPrintWait;
  std::optional<std::chrono::steady_clock::time_point> cutDeadline;
  for (bool delivered = false; !delivered;) {
    delivered = true;
    try {
      const auto now = std::chrono::steady_clock::now();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>((cutDeadline ? *cutDeadline : deadline) - now);
      if (m_printWorker->finish(std::max(left, std::chrono::milliseconds(0)))) break;
      if (cutDeadline) {
        m_printLeftRunning = whyTheStopLeavesAPrint();
        return false;
      }
      m_printCut->cut(whyTheStopCutsPrints());
      cutDeadline = std::chrono::steady_clock::now() + kCutPrintWait;
      delivered = false;
    } catch (...) {
      delivered = false;
    }
  }
  m_printsEnded = true;
  return true;
}

bool HomeMain::PrintsFinished(std::chrono::milliseconds within) {
  if (m_printsEnded) return true;
  try {
    return m_printWorker->finish(within);
  } catch (...) {
    // An outcome that could not be taken in: the caller goes on, and EndPrints deals with what is left.
    return true;
  }
}

HomeMain::LeftToNextStart HomeMain::HandOverQueuedWorkBy(std::chrono::steady_clock::time_point deadline) {
  LeftToNextStart left;
  const auto inBudget = [deadline] { return std::chrono::steady_clock::now() < deadline; };
  const size_t queued = m_colResultEvents.size();
  guard("HandOverQueuedEvents", [&] {
    PrintDeferred(inBudget);
    publishQueuedEvents(false, inBudget);
  });
  left.screenEventsHandedOn = queued - m_colResultEvents.size();
  const bool pageDue = inBudget() && m_colDeferredPrints.empty() && m_colResultEvents.empty();
  if (pageDue)
    ignoringFailures([&] {
      if (m_report) handOverReportCall("Class_Terminate", [](IHomeReportManager& report) { report.FlushPatientBuffer(); });
    });
  // The print thread gets what is left of the budget for the prints handed to it.
  ignoringFailures([&] {
    const auto now = std::chrono::steady_clock::now();
    if (now < deadline) m_printWorker->finish(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
  });
  m_queuedWorkLeft = true;
  left.screenEvents = m_colResultEvents.size();
  left.prints = m_colDeferredPrints.size();
  m_colResultEvents.clear();
  m_colDeferredPrints.clear();
  ignoringFailures([&] { left.prints += m_printWorker->dropWaiting(); });
  return left;
}

QString HomeMain::whyTheStopLeavesAPrint() const {
  const std::optional<reporting::PrintServiceCut::Doing> doing = m_printCut->doing();
  const QString what = doing ? QStringLiteral("%1 (for %2 s%3)")
                                   .arg(doing->what)
                                   .arg(secondsDoing(*doing))
                                   .arg(doing->asking ? QStringLiteral(", waiting on the printer service") : QString())
                             : QStringLiteral("at a print");
  return QStringLiteral("the print thread was still %1 %2 s after its waits were cut: the stop did not wait for it; "
                        "what it had not printed stays owed and prints at the next start")
      .arg(what)
      .arg(kCutPrintWait.count() / 1000);
}

void HomeMain::Class_Terminate() {
  if (m_bTerminated) return;
  m_bTerminated = true;
  // The print thread uses this object: it is waited for here however long it takes (a caller that
  // cannot wait asks EndPrints first and keeps this object when it did not end).
  if (!EndPrints()) {
    for (bool ended = false; !ended;) {
      try {
        m_printWorker->finish();
        ended = true;
      } catch (...) {
      }
    }
  }
  ignoringFailures([&] { sayKitWaitsLeft(); });
  ignoringFailures([&] {
    if (m_objReckoner) m_objReckoner->setKitWaitHolder(nullptr);
    if (m_objReckoner) m_objReckoner->setEventListener(nullptr);
    m_objReckoner.reset();
  });
  ignoringFailures([&] {
    m_reagents.clear();
    m_luminometer.clear();
    m_incubator.clear();
    m_loadChain.clear();
  });
  ignoringFailures([&] {
    if (m_testInfo) m_testInfo->DestroyBindingCollection();
    if (m_reaVol) m_reaVol->DestroyBindingCollection();
    if (m_lotInfo) m_lotInfo->DestroyBindingCollection();
    if (m_rawData) m_rawData->DestroyBindingCollection();
    if (m_config) m_config->DestroyBindingCollection();
    if (m_repetitive) m_repetitive->DestroyBindingCollection();
    if (m_followup) m_followup->DestroyBindingCollection();
  });
  for (size_t i = 0; i < kSubscribedEvents.size(); ++i) {
    ignoringFailures([&] {
      if (m_objNewDataChannel && m_cookies[i] != 0) m_objNewDataChannel->Unsubscribe(kSubscribedEvents[i], m_cookies[i]);
      m_cookies[i] = 0;
    });
  }
  if (m_subscriber) m_subscriber->DestroyMain();
  m_objNewDataChannel.reset();
  ignoringFailures([&] { adoptReportManager(nullptr); });
  m_objResultFormatter.reset();
  m_objTextServer.reset();
  m_colResultEvents.clear();
  m_colDeferredPrints.clear();
  m_objStrongbox.reset();
}

}  // namespace frontdesk
