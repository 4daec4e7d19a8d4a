#include "lis/screen/resultqueuemanager.h"

#include "database/istrongbox.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/manager/resultbooking.h"
#include "lis/manager/spacedtrail.h"
#include "lis/screen/lisscreenastmevents.h"
#include "lis/screen/lisscreendawrapper.h"
#include "lis/screen/lisscreenresultsonlydata.h"
#include "lis/screen/modglobals.h"

#include <QStringList>
#include <QVariantList>
#include <limits>

namespace hostpanel {

namespace {
const QString kClass = QStringLiteral("ResultQueueManager");
constexpr int kLooksBeforeAnswerLost = 2;
constexpr qsizetype kBookingChunk = 500;

// An acknowledged id as the manager keys it (a number, or a number written as text).
std::optional<int32_t> idOf(const platform::astm::RecordKey& key) {
  if (const auto* number = std::get_if<int32_t>(&key)) return *number;
  bool ok = false;
  const int32_t id = std::get<QString>(key).trimmed().toInt(&ok);
  return ok ? std::optional<int32_t>(id) : std::nullopt;
}
}  // namespace

using hostlink::withSpacedTrail;

ResultQueueManager::ResultQueueManager() : m_objResultsOnlyData(std::make_unique<LISScreenResultsOnlyData>()) {}

ResultQueueManager::~ResultQueueManager() { m_objResultsOnlyData->DestroyBindingCollection(); }

platform::astm::RecordPtr ResultQueueManager::Queue() const {
  auto copy = platform::astm::RecordDictionary::create();
  for (int32_t id : m_order)
    copy->addField(id, m_askedAgain.contains(id) ? QString::fromLatin1(hostlink::ResultBooking::kAskedAgain)
                                                 : QString::number(id));
  return copy;
}

void ResultQueueManager::AddToQueue(int32_t lResultID, bool askedAgain) {
  // Acknowledged by the LIS, its booking still to be written: it is not sent again.
  if (m_awaitingBooking.contains(lResultID)) return;
  if (askedAgain) m_askedAgain.insert(lResultID);
  if (m_queued.contains(lResultID)) return;
  m_queued.insert(lResultID);
  m_order.append(lResultID);
}

void ResultQueueManager::RemoveFromQueue(int32_t lResultID) {
  m_askedAgain.remove(lResultID);
  if (!m_queued.remove(lResultID)) return;
  m_order.removeOne(lResultID);
}

void ResultQueueManager::Init(const std::shared_ptr<LISScreenDAWrapper>& objDAWrapper) {
  withSpacedTrail(kClass, "Init", [&] {
    if (!objDAWrapper) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    m_objDAWrapper = objDAWrapper;
    m_objDAWrapper->CreateDataMember(RESULTS_ONLY, QStringLiteral("Res_ID = 0"));
    m_objResultsOnlyData->Init(m_objDAWrapper->Strongbox());
    requeueTagged();
  });
}

void ResultQueueManager::requeueTagged() {
  if (!m_objDAWrapper->Fetch(QStringLiteral("Res_LISSendTag <> 0 ORDER BY Res_ID"), RESULTS_ONLY)) return;
  while (!m_objDAWrapper->IsEOF(RESULTS_ONLY)) {
    AddToQueue(m_objResultsOnlyData->PrimaryKey());
    m_objDAWrapper->MoveNext(RESULTS_ONLY);
  }
}

void ResultQueueManager::forget(const QList<int32_t>& ids) {
  for (int32_t id : ids) {
    RemoveFromQueue(id);
    m_offered.remove(id);
  }
}

void ResultQueueManager::UpdateResultsSent(const platform::astm::RecordPtr& dctSentResults) {
  // Event 8 ends every upload that reached the LIS: the answer is in.
  m_awaitingAnswer = false;
  m_idleLooks = 0;
  withSpacedTrail(kClass, "UpdateResultsSent", [&] {
    if (!dctSentResults || dctSentResults->Count() < 1) return;
    if (!m_objDAWrapper) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
    // An id this queue never offered is not booked, whatever the event says. The manager books what
    // it can as the acknowledgement arrives: those ids only leave the queue, as do those it found owed
    // nothing any more (acknowledged before: their own answer may still be on its way).
    QVariantList offered;
    QList<int32_t> bookedByManager;
    QList<int32_t> notOwed;
    for (const auto& [key, item] : *dctSentResults) {
      const std::optional<int32_t> id = idOf(key);
      if (!id || !m_offered.contains(*id)) continue;
      if (item.toString() == QLatin1String(hostlink::ResultBooking::kBooked))
        bookedByManager << *id;
      else if (item.toString() == QLatin1String(hostlink::ResultBooking::kNotOwed))
        notOwed << *id;
      else
        offered << *id;
    }
    forget(notOwed);
    if (offered.isEmpty() && bookedByManager.isEmpty()) return;
    // The LIS took results: an outage, if there was one, is over (an upload that reached the LIS and
    // had nothing acknowledged ends none, or a LIS refusing every frame would be told at every retry).
    m_failureReported = false;
    forget(bookedByManager);
    if (offered.isEmpty()) return;
    // Acknowledged: never offered again, also while the booking waits to be written (a full disk). An
    // id awaiting its booking is never queued, so it cannot be offered and come here a second time.
    for (const QVariant& id : offered) {
      const int32_t acknowledged = id.toInt();
      RemoveFromQueue(acknowledged);
      m_offered.remove(acknowledged);
      m_awaitingBooking << acknowledged;
    }
    try {
      writeBookings();
    } catch (const platform::Error&) {
      m_bookingFailureTold = true;
      throw;
    }
  });
}

bool ResultQueueManager::RetryBookings() {
  if (m_awaitingBooking.isEmpty()) return true;
  try {
    withSpacedTrail(kClass, "RetryBookings", [&] { writeBookings(); });
    return true;
  } catch (const platform::Error& e) {
    // Told once until a booking is written again; the ids wait on, unsent.
    if (!m_bookingFailureTold)
      if (LISScreenASTMEvents* reporter = g_objLISErrorReporter())
        reporter->ReportSendFailure(e.number(), e.source(), e.description());
    m_bookingFailureTold = true;
    return false;
  }
}

void ResultQueueManager::writeBookings() {
  if (m_awaitingBooking.isEmpty()) return;
  if (!m_objDAWrapper) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet);
  QVariantList waiting;
  for (const int32_t id : std::as_const(m_awaitingBooking)) waiting << id;
  const auto strongbox = m_objDAWrapper->Strongbox();
  QList<int32_t> booked;
  const auto written = [&] {
    for (const int32_t id : std::as_const(booked)) m_awaitingBooking.removeOne(id);
  };
  strongbox->BeginTrans();
  try {
    // The ids go in as bound values, a chunk at a time: the filter's text (and its prepared
    // statement) is the same for every full chunk.
    for (qsizetype from = 0; from < waiting.size(); from += kBookingChunk) {
      const QVariantList chunk = waiting.mid(from, kBookingChunk);
      QString marks = QStringLiteral("?");
      marks.append(QStringLiteral(", ?").repeated(chunk.size() - 1));
      // Only a result not acknowledged before is booked: the manager may have booked it since.
      const QString filter =
          QStringLiteral("Res_ID in (%1) AND %2").arg(marks, QLatin1String(hostlink::ResultBooking::kUnacknowledged));
      if (!m_objDAWrapper->Fetch(filter, chunk, RESULTS_ONLY)) continue;
      m_objDAWrapper->MoveLast(RESULTS_ONLY);
      m_objDAWrapper->MoveFirst(RESULTS_ONLY);
      while (!m_objDAWrapper->IsEOF(RESULTS_ONLY)) {
        const int16_t count = m_objResultsOnlyData->SendCount();
        if (count == std::numeric_limits<int16_t>::max())
          throw platform::Error::runtime(platform::RuntimeError::Overflow);
        const int32_t id = m_objResultsOnlyData->PrimaryKey();
        m_objResultsOnlyData->setSendTag(false);
        m_objResultsOnlyData->setSendCount(static_cast<int16_t>(count + 1));
        m_objDAWrapper->MoveNext(RESULTS_ONLY);  // leaving the row writes it
        booked << id;
      }
    }
    strongbox->CommitTrans();
  } catch (platform::Error&) {
    // The rows booked before the failure stay booked; the failing one and those after wait.
    try {
      strongbox->CancelUpdate(strongbox::Results);
      strongbox->CommitTrans();
    } catch (const platform::Error&) {
      try {
        strongbox->RollbackTrans();
      } catch (const platform::Error&) {
      }
      booked.clear();
    }
    written();
    throw;
  }
  // Ids without a row (deleted meanwhile) have nothing to book.
  m_awaitingBooking.clear();
  m_bookingFailureTold = false;
}

ResultQueueManager::SendOutcome ResultQueueManager::SendQueue(hostlink::ILISMgrCommand& command) {
  if (m_order.isEmpty()) return SendOutcome::Empty;
  if (m_awaitingAnswer) return SendOutcome::AwaitingAnswer;
  const auto dct = Queue();
  for (int32_t id : m_order) m_offered.insert(id);
  m_awaitingAnswer = true;
  m_idleLooks = 0;
  platform::Error failure(0, QString(), QString());
  try {
    command.SendResults(dct);
    return SendOutcome::Sent;
  } catch (const platform::Error& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = platform::Error(hostlink::LIS_MGR_ERROR_UNHANDLED, QString(), QString::fromLocal8Bit(e.what()));
  }
  failure.addSpacedTrail(kClass, QStringLiteral("SendQueue"));
  if (NoteSendFailure())
    if (LISScreenASTMEvents* reporter = g_objLISErrorReporter())
      reporter->ReportSendFailure(failure.number(), failure.source(), failure.description());
  return SendOutcome::Failed;
}

bool ResultQueueManager::NoteSendFailure() {
  m_awaitingAnswer = false;
  m_idleLooks = 0;
  if (m_failureReported) return false;
  m_failureReported = true;
  return true;
}

void ResultQueueManager::NoteManagerIdle() {
  if (m_awaitingAnswer && ++m_idleLooks >= kLooksBeforeAnswerLost) {
    m_awaitingAnswer = false;
    m_idleLooks = 0;
  }
}

}  // namespace hostpanel
