#include "host/lispanel.h"

#include "host/linestamp.h"
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreencontroldata.h"
#include "lis/screen/lisscreencontrolpanel.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenordereddata.h"
#include "lis/screen/lisscreenpatientdata.h"
#include "lis/screen/lisscreenresultdata.h"
#include "lis/screen/lisscreentestdata.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultqueuemanager.h"
#include "platform/core/error.h"
#include "platform/core/textserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace host {

using namespace hostpanel;

LisPanel::LisPanel(EventLogBook logBook, std::function<void(const QString&)> print)
    : m_logBook(std::move(logBook)), m_print(std::move(print)) {}

LisPanel::~LisPanel() { stop(); }

void LisPanel::say(const QString& text) {
  m_print(stampedLine(QStringLiteral("LIS screen: ") + text));
}

bool LisPanel::start(const std::shared_ptr<hostlink::ILISMgrCommand>& command, platform::IEventChannel& lisChannel,
                     int32_t retryIntervalMs) {
  if (m_panel) return true;
  try {
    const auto texts = std::make_shared<const platform::TextServer>();
    m_wrapper = std::make_shared<LISScreenDAWrapper>();
    // The screen shows nothing until the user asks: its members start without rows.
    m_wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
    m_wrapper->CreateDataMember(RESULTS_DATA, QStringLiteral("Res_ID = 0"));
    m_wrapper->CreateDataMember(PATIENT_SAMPLE_DATA, QStringLiteral("PS_SamplesID = 0"));
    m_wrapper->CreateDataMember(CONTROLS_AND_CLS_DATA, QStringLiteral("CLS_SamplesID = 0"));
    m_wrapper->CreateDataMember(TESTS_AND_TESTRANGES, QString());
    m_wrapper->CreateDataMember(LIS_TESTS, QStringLiteral("LISTst_ID = 0"));
    m_config = std::make_shared<LISScreenConfigData>();
    m_config->Init(m_wrapper->Strongbox());
    m_test = std::make_shared<LISScreenTestData>();
    m_test->Init(m_wrapper->Strongbox());
    m_results = std::make_shared<LISScreenResultData>();
    m_results->Init(m_wrapper->Strongbox(), m_config, texts);
    m_patient = std::make_shared<LISScreenPatientData>();
    m_patient->Init(m_wrapper->Strongbox());
    m_control = std::make_shared<LISScreenControlData>();
    m_control->Init(m_wrapper->Strongbox());
    m_orders = std::make_shared<LISScreenOrderedData>();
    m_orders->Init(m_wrapper->Strongbox());

    m_astmEvents = std::make_unique<LISScreenASTMEvents>();
    m_astmEvents->setEventListener(this);
    m_panel = std::make_shared<LISScreenControlPanel>(command);
    m_panel->setRetryInterval(retryIntervalMs);
    m_panel->Init(m_wrapper, m_results, m_config);
    m_autosend = std::make_unique<LISScreenAutoSend>(command);
    m_autosend->setEventListener(this);
    m_autosend->Init(m_wrapper, m_config, m_panel, m_test);
    m_orderMatch = std::make_unique<LISScreenOrderMatch>();
    m_orderMatch->setEventListener(this);
    m_orderMatch->Init(m_wrapper, m_orders, texts);
  } catch (const platform::Error& e) {
    say(QStringLiteral("the LIS screen layer could not start: %1 %2 (%3)")
            .arg(EventLogBook::hexNumber(e.number()), e.description(), e.source()));
    stop();
    return false;
  }
  m_lisChannel = &lisChannel;
  for (int32_t id = hostlink::LIS_MGR_EVENT_ERROR; id <= hostlink::LIS_MGR_EVENT_SUCCESSFUL_SENDS; ++id)
    m_lisCookies << std::pair{id, lisChannel.Subscribe(m_astmEvents.get(), id)};
  // Finished results that a stopped host never handed to automatic sending go now, as their screen
  // event would have sent them: a first slice before the analyser's first cycle, the rest between its
  // cycles (catchUp), so that a large backlog holds neither the analyser nor a stop.
  const int tagged = queued();  // the results still tagged from before, which the panel's Init queued again
  m_autosend->BeginCatchUp();
  m_caughtUp = {};
  const auto first = nextSlice();
  QString said = QStringLiteral("automatic sending started (LIS %1, retry every %2 ms)")
                     .arg(m_panel->LISActive() ? QStringLiteral("active") : QStringLiteral("not active"))
                     .arg(retryIntervalMs);
  QStringList before;
  if (tagged > 0) before << QStringLiteral("%1 results tagged for the LIS before this start wait to be sent").arg(tagged);
  if (first.judged > 0)
    before << judgedBefore(m_caughtUp, first.done ? QStringLiteral("now") : QStringLiteral("in a first slice"));
  if (!first.done)
    before << QStringLiteral("the others of them are judged between the analyser's cycles, oldest first");
  say(before.isEmpty() ? said : said + QStringLiteral(": ") + before.join(QStringLiteral("; ")));
  return true;
}

QString LisPanel::judgedBefore(const hostpanel::LISScreenAutoSend::CatchUpProgress& progress, const QString& when) {
  return QStringLiteral("%1 finished results that automatic sending owed a judgement from before this start were judged "
                        "%2, %3 of them tagged for the LIS%4")
      .arg(progress.judged)
      .arg(when)
      .arg(progress.tagged)
      .arg(progress.held > 0 ? QStringLiteral(" and %1 held again for the repeat series of a sample not finished")
                                   .arg(progress.held)
                             : QString());
}

void LisPanel::catchUp() {
  if (!m_autosend || !m_autosend->CatchingUp()) return;
  if (nextSlice().done)
    say(QStringLiteral("automatic sending caught up: ") + judgedBefore(m_caughtUp, QStringLiteral("since the start")));
}

hostpanel::LISScreenAutoSend::CatchUpProgress LisPanel::nextSlice() {
  hostpanel::LISScreenAutoSend::CatchUpProgress slice;
  slice.done = !m_autosend->CatchingUp();
  // The rest waits on the record, not in memory, while the LIS has plenty queued: the queue and each
  // upload stay small. The LIS's acknowledgements empty the queue, and the results judged next offer it
  // again (the panel's retry does, when they do not).
  if (queued() >= kCatchUpQueueLimit) return slice;
  slice = m_autosend->CatchUpSlice(kCatchUpSliceResults, kCatchUpSliceMs);
  m_caughtUp.judged += slice.judged;
  m_caughtUp.tagged += slice.tagged;
  m_caughtUp.held += slice.held;
  return slice;
}

void LisPanel::subscribe(platform::IEventChannel& screenChannel) {
  if (!m_panel) return;
  m_screenChannel = &screenChannel;
  m_screenCookies << std::pair{1, screenChannel.Subscribe(m_orderMatch.get(), 1)};
  m_screenCookies << std::pair{2, screenChannel.Subscribe(m_autosend.get(), 2)};
  m_screenCookies << std::pair{3, screenChannel.Subscribe(m_autosend.get(), 3)};
  // A stopped run closed by a new one (HomeMain::StoppedRunClosed).
  m_screenCookies << std::pair{15, screenChannel.Subscribe(m_autosend.get(), 15)};
}

int LisPanel::queued() const {
  const auto& queue = g_objResultQueueManager();
  return queue ? queue->Count() : 0;
}

int LisPanel::drain(int timeoutMs, const std::function<bool()>& stopAsked, int afterStopMs) {
  if (!m_panel) return 0;
  QElapsedTimer clock;
  clock.start();
  qint64 limit = timeoutMs;
  bool stopSeen = false;
  const auto& queue = g_objResultQueueManager();
  while (queue && (queue->Count() > 0 || queue->AwaitingAnswer())) {
    if (!stopSeen && stopAsked && stopAsked()) {
      stopSeen = true;
      limit = std::min(limit, clock.elapsed() + afterStopMs);
    }
    if (clock.elapsed() >= limit) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return queued();
}

void LisPanel::stop() {
  if (m_autosend && m_autosend->CatchingUp())
    say(QStringLiteral("the host stopped before automatic sending had judged every finished result owed a judgement "
                       "from before this start (%1 judged since the start): the others stay for the next start")
            .arg(m_caughtUp.judged));
  // The channels may be gone already (the screen channel ends with the instrument session).
  if (m_lisChannel)
    for (const auto& [id, cookie] : m_lisCookies) m_lisChannel->Unsubscribe(id, cookie);
  m_lisCookies.clear();
  m_screenCookies.clear();
  m_lisChannel = nullptr;
  m_screenChannel = nullptr;
  if (m_autosend) m_autosend->Destruct();
  m_autosend.reset();
  m_orderMatch.reset();
  for (LISScreenRecord* row : std::initializer_list<LISScreenRecord*>{m_config.get(), m_test.get(), m_results.get(),
                                                                      m_patient.get(), m_control.get(), m_orders.get()})
    if (row) row->DestroyBindingCollection();
  m_panel.reset();
  m_astmEvents.reset();
  m_config.reset();
  m_test.reset();
  m_results.reset();
  m_patient.reset();
  m_control.reset();
  m_orders.reset();
  m_wrapper.reset();
}

void LisPanel::ErrorEvent(int32_t lErrNo, const QString& sErrSrc, const QString& sAddlString) {
  say(m_logBook.record(lErrNo, sErrSrc, sAddlString).said);
}

}  // namespace host
