/*
 * Implements the LIS screen's send, resend and clear commands on the result ids the user picked,
 * plus a timed retry of the send queue. Init must run first. It builds the panel's own
 * ResultLookup and a ResultQueueManager, publishes that queue as the global one and starts the
 * retry timer; each command checks this through requireInit. A command converts each picked
 * variant to an id, fetches that result through the lookup, filters it and then acts on the queue,
 * which is handed to the LIS command object for sending. The destructor stops the timer and drops
 * the global queue only while it is still the one this panel made.
 */
#include "lis/screen/lisscreencontrolpanel.h"

#include "globals/varenluxglobals.h"

#include "database/istrongbox.h"
#include "lis/manager/factory.h"
#include "lis/manager/spacedtrail.h"
#include "lis/screen/lisscreenconfigdata.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenresultdata.h"
#include "lis/screen/modglobals.h"
#include "lis/screen/resultlookup.h"
#include "lis/screen/resultqueuemanager.h"
#include "platform/core/textserver.h"
#include "platform/core/variantconvert.h"

#include <limits>

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("LISScreenControlPanel");
// A result counts as finished when its status lies between kFinishedFrom and kFinishedTo
// inclusive. A result with status 39 passes; one with status 40 is skipped unless ZEPMode is on.
constexpr int kFinishedFrom = globals::kFirstFinishedStatus;
constexpr int kFinishedTo = 39;

// This guards the int16_t answers by raising Overflow once a count passes 32767. In send, the
// throw comes after the 32768th id was already queued, so those ids stay queued for the retry. In
// ClearSelectedRecords, the same throw rolls the whole transaction back.
int16_t counted(int count) {
  if (count > std::numeric_limits<int16_t>::max()) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return static_cast<int16_t>(count);
}
}  // namespace

using hostlink::withSpacedTrail;

// A null command falls back to the factory's command object. The timer gets this panel as its
// event sink and the 30000 ms default interval, but it is not enabled until Init.
LISScreenControlPanel::LISScreenControlPanel(std::shared_ptr<hostlink::ILISMgrCommand> command)
    : m_objLISCommand(command ? std::move(command) : hostlink::Factory().Command()), m_retryTimer(this) {
  m_retryTimer.setInterval(kRetryIntervalMs);
}

LISScreenControlPanel::~LISScreenControlPanel() {
  // The timer is disabled first, so it does not call TimerExpired while the members are being torn
  // down.
  m_retryTimer.setEnabled(false);
  // The send queue ends with the panel that made it.
  if (m_queue && g_objResultQueueManager() == m_queue) g_objResultQueueManager().reset();
}

void LISScreenControlPanel::Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper,
                                 const std::shared_ptr<LISScreenResultData>& objResultData,
                                 const std::shared_ptr<LISScreenConfigData>& objConfigData) {
  withSpacedTrail(kClass, "Init", [&] {
    // Only the wrapper and the configuration data are required. objResultData is stored without
    // any check.
    if (!objDAWrapper || !objConfigData) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_objResultData = objResultData;
    m_objConfigData = objConfigData;
    m_objDAWrapper = objDAWrapper;
    m_lookup = std::make_unique<ResultLookup>(std::make_shared<const platform::TextServer>());
    // The queue is made global before its own Init, and the timer is enabled last, so a retry only
    // ever sees a finished queue. Calling Init a second time replaces both the lookup and the
    // global queue.
    m_queue = std::make_shared<ResultQueueManager>();
    g_objResultQueueManager() = m_queue;
    m_queue->Init(objDAWrapper);
    m_retryTimer.setEnabled(true);
  });
}

void LISScreenControlPanel::requireInit() const {
  // Configuration data is not checked here because Init refuses to run without it.
  if (!m_lookup || !m_queue) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
}

// The first call copies the row's value and later calls ignore changes to the row. A setHideSent
// made before that first call is overwritten by it, because the setter does not set
// m_bHideSentRead.
bool LISScreenControlPanel::HideSent() {
  if (!m_bHideSentRead) {
    m_bHideSent = m_objConfigData->HideSent();
    m_bHideSentRead = true;
  }
  return m_bHideSent;
}

// The same lazy read applies here. RetrySend consults this value, so setLISActive(false) after the
// first read stops all retries.
bool LISScreenControlPanel::LISActive() {
  if (!m_bLISActiveRead) {
    m_bLISActive = m_objConfigData->LISActive();
    m_bLISActiveRead = true;
  }
  return m_bLISActive;
}

// The command object is asked on every call; the answer is never cached.
bool LISScreenControlPanel::LISInSessionFlag() const { return m_objLISCommand->InSessionFlag(); }

int16_t LISScreenControlPanel::SendTaggedRecords(const QVariantList& colRecords) {
  return send(colRecords, false, "SendTaggedRecords");
}

int16_t LISScreenControlPanel::ReSendTaggedRecords(const QVariantList& colRecords) {
  return send(colRecords, true, "ReSendTaggedRecords");
}

// Example with resend false, picking ids 7, 8 and 9. Id 7 has SendCount 0 and a finished status,
// id 8 has SendCount 2, and id 9 is not found. Id 7 is queued, 8 is skipped as already sent and 9
// is skipped, so the queue is sent once and the call answers 1.
int16_t LISScreenControlPanel::send(const QVariantList& colRecords, bool resend, const char* procedure) {
  return withSpacedTrail(kClass, procedure, [&]() -> int16_t {
    requireInit();
    // While a session runs, nothing is queued and the picked ids are not kept.
    if (LISInSessionFlag()) return 0;
    int count = 0;
    for (const QVariant& item : colRecords) {
      const int32_t id = platform::VariantConvert::toLong(item);
      if (!m_lookup->fetchResult(id)) continue;
      const LISScreenResultData& row = m_lookup->result();
      // Send takes only rows never sent (SendCount 0), and resend takes only rows sent at least
      // once.
      if (resend ? row.SendCount() <= 0 : row.SendCount() != 0) continue;
      if (!m_objConfigData->ZEPMode() && (row.Status() < kFinishedFrom || row.Status() > kFinishedTo)) continue;
      m_queue->AddToQueue(row.PrimaryKey(), resend);
      counted(++count);
    }
    // The queue is offered once per call, after every pick is queued, and not at all when no pick
    // qualified.
    if (count > 0) m_queue->SendQueue(*m_objLISCommand);
    return static_cast<int16_t>(count);
  });
}

int16_t LISScreenControlPanel::ClearSelectedRecords(const QVariantList& colRecords) {
  return withSpacedTrail(kClass, "ClearSelectedRecords", [&]() -> int16_t {
    requireInit();
    const auto& strongbox = m_lookup->Strongbox();
    QList<int32_t> cleared;
    // All updates share one transaction, so ids are removed from the queue only after their clear
    // has been committed.
    strongbox->BeginTrans();
    try {
      for (const QVariant& item : colRecords) {
        const int32_t id = platform::VariantConvert::toLong(item);
        if (!m_lookup->fetchResult(id)) continue;
        // The edits go to the lookup's current row, which is the result just fetched, and Update
        // then writes that row.
        m_lookup->result().setCleared(true);
        m_lookup->result().setSendTag(false);
        strongbox->Update(strongbox::RESULTS_DATA);
        // A duplicate id is fetched, updated and listed again, so it counts twice in the answer.
        cleared << id;
        counted(static_cast<int>(cleared.size()));
      }
      strongbox->CommitTrans();
    } catch (const platform::Error&) {
      // All or nothing: a failure leaves every picked result as it was, and queued.
      try {
        // Pending edits are cancelled before the rollback. A failure during this cleanup is
        // swallowed, so the original error is the one rethrown.
        strongbox->CancelUpdate(strongbox::RESULTS_DATA);
        strongbox->RollbackTrans();
      } catch (const platform::Error&) {
      }
      throw;
    }
    // A cleared result is never sent, also when it was queued before.
    for (int32_t id : cleared) m_queue->RemoveFromQueue(id);
    return static_cast<int16_t>(cleared.size());
  });
}

bool LISScreenControlPanel::RetrySend() {
  try {
    // Bookings of acknowledged results that could not be written go first: they need no LIS.
    if (m_queue) m_queue->RetryBookings();
    // The manager is not contacted when there is no queue, the queue is empty or the LIS is
    // inactive.
    if (!m_queue || m_queue->Count() == 0 || !LISActive()) return false;
    if (LISInSessionFlag()) {
      // The queue is told that the manager is busy or idle before each decision to send.
      m_queue->NoteManagerBusy();
      return false;
    }
    m_queue->NoteManagerIdle();
    // The call answers true only when SendQueue reports Sent; any other outcome answers false.
    return m_queue->SendQueue(*m_objLISCommand) == ResultQueueManager::SendOutcome::Sent;
  } catch (const std::exception&) {
    return false;  // the next interval tries again
  }
}

// This changes only the period: the timer stays enabled or disabled as it was.
void LISScreenControlPanel::setRetryInterval(int32_t lMilliseconds) { m_retryTimer.setInterval(lMilliseconds); }

// The timer's user data and the retry's answer are both ignored.
void LISScreenControlPanel::TimerExpired(QVariant&) { RetrySend(); }

}  // namespace hostpanel
