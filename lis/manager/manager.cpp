#include "lis/manager/spacedtrail.h"
#include "lis/manager/manager.h"

#include "lis/manager/lismgrdawrapper.h"
#include "lis/manager/processhandshaking.h"
#include "lis/manager/receivedmessages.h"
#include "lis/manager/resultbooking.h"
#include "lis/manager/singletons.h"
#include "lis/manager/utility.h"
#include "database/istrongbox.h"
#include "platform/db/connection.h"
#include "platform/astm/astmsession.h"
#include "platform/astm/recordcodec.h"
#include "platform/astm/recordkeys.h"

#include <QScopeGuard>
#include <optional>
#include <utility>

namespace hostlink {

namespace {
template <typename Call>
auto withTrail(const char* procedure, Call&& call) {
  return withSpacedTrail(QStringLiteral("Manager"), procedure, std::forward<Call>(call));
}
}  // namespace

using namespace platform::astm;

namespace {
const QString kClass = QStringLiteral("Manager");

// The LIS did not take the line; why the line is not open, when it is not, goes with it.
[[noreturn]] void raiseUnavailable(const ASTMSession& session) {
  throw platform::Error(LIS_MGR_ERROR_LIS_UNAVAILABLE, QString(), session.LineProblem());
}


}  // namespace

// The record layer's events, handed to the manager's handlers.
class Manager::Events : public IASTMRecordManagerEvents {
 public:
  explicit Events(Manager& m) : m_m(m) {}
  void ReceiveDataBegin() override { m_m.m_objASTMManager_ReceiveDataBegin(); }
  void ReceiveDataEnd() override { m_m.m_objASTMManager_ReceiveDataEnd(); }
  void ErrorFromLIS(const QString& n, const QString& s, const QString& d) override { m_m.m_objASTMManager_ErrorFromLIS(n, s, d); }
  void ValidateHandshaking(const RecordPtr& r, bool& v) override { m_m.m_objASTMManager_ValidateHandshaking(r, v); }
  void ValidatePatient(const RecordPtr& r, bool& v) override { m_m.m_objASTMManager_ValidatePatient(r, v); }
  void ValidateOrder(const RecordPtr& r, bool& v) override { m_m.m_objASTMManager_ValidateOrder(r, v); }
  void ValidateTerminator(const RecordPtr& r, bool& v) override { m_m.m_objASTMManager_ValidateTerminator(r, v); }

 private:
  Manager& m_m;
};

Manager::Manager(std::unique_ptr<IProcessOrders> orders, std::unique_ptr<IProcessResults> results,
                 std::shared_ptr<LISMgrDAWrapper> wrapper)
    : m_recordManager(m_singletons.RecordManager()),
      m_events(std::make_unique<Events>(*this)),
      m_wrapper(wrapper ? std::move(wrapper) : std::make_shared<LISMgrDAWrapper>()),
      m_handshaking(std::make_unique<ProcessHandshaking>()),
      m_orders(std::move(orders)),
      m_results(std::move(results)),
      m_booking(std::make_unique<ResultBooking>(m_wrapper->Strongbox())),
      m_received(std::make_shared<ReceivedMessages>(m_wrapper->Strongbox())) {
  m_recordManager->Subscribe(m_events.get());
  m_recordManager->setMessageKeeper(m_received);
  // What a kept message's handling publishes goes once it is stored, and not at all when it was rolled back
  // (the message is handled again, and says it again).
  m_received->setUnitEnded([this](bool committed) {
    const auto held = std::exchange(m_heldEvents, {});
    if (committed)
      for (const auto& [id, data] : held) publish(id, data);
  });
  m_handshaking->setMismatchListener([this](int32_t number) {
    // Diagnostics let the header through; the lab still hears that it would have been refused.
    LISMgrEventChannel(number, QStringLiteral(" | Manager::m_objASTMManager_ValidateHandshaking"),
                       QStringLiteral("accepted because LIS diagnostics are on"), QStringLiteral("False"));
  });
  m_handshaking->Init(m_wrapper);
  if (m_orders) {
    m_orders->setNoteListener([this](int32_t number, const QString& source, const QString& about) {
      LISMgrEventChannel(number, source + QStringLiteral(" | Manager::m_objASTMManager_ValidateOrder"), about,
                         QStringLiteral("False"));
    });
    m_orders->Init(m_wrapper);
  }
  if (m_results) m_results->Init();
}

Manager::~Manager() {
  m_recordManager->setMessageKeeper(nullptr);
  m_recordManager->Unsubscribe(m_events.get());
}

void Manager::publish(int32_t eventId, QVariant data) {
  if (m_received && m_received->inUnit()) {
    m_heldEvents.append({eventId, data});
    return;
  }
  const auto channel = Singletons::eventChannel();
  if (channel) channel->Publish(eventId, data);
}

void Manager::handlerFailed(platform::Error& e, const char* procedure) {
  e.addSpacedTrail(kClass, QLatin1String(procedure));
  LISMgrEventChannel(e.number(), e.source(), e.description(), QStringLiteral("False"));
}

// --- record layer events ----------------------------------------------------------------------

void Manager::m_objASTMManager_ReceiveDataBegin() {
  Singletons::setInSession(true);
  publish(LIS_MGR_EVENT_BEGIN_DATA_RECEIVE, QVariant(int16_t(0)));
}

void Manager::m_objASTMManager_ReceiveDataEnd() {
  // A message handled while our own session waits for the line does not end that session.
  if (!m_ownSession) Singletons::setInSession(false);
  publish(LIS_MGR_EVENT_END_DATA_RECEIVE, QVariant(int16_t(0)));
}

void Manager::m_objASTMManager_ErrorFromLIS(const QString& sErrorNumber, const QString& sErrorSource,
                                           const QString& sErrorDescription) {
  bool ok = false;
  const int32_t number = sErrorNumber.trimmed().toInt(&ok);
  if (!ok) throw platform::Error::runtime(platform::RuntimeError::TypeMismatch);
  LISMgrEventChannel(number, sErrorSource, sErrorDescription, QStringLiteral("False"));
}

void Manager::m_objASTMManager_ValidateHandshaking(const RecordPtr& dctHeader, bool& bValid) {
  try {
    if (m_orders) m_orders->BeginMessage(dctHeader);
    bValid = m_handshaking->ValidateDataReceived(dctHeader);
  } catch (platform::Error& e) {
    handlerFailed(e, "m_objASTMManager_ValidateHandshaking");
  }
}

void Manager::m_objASTMManager_ValidatePatient(const RecordPtr& dctPatient, bool& bValid) {
  try {
    if (!m_orders) raiseNumber(LIS_MGR_ERROR_UNHANDLED);
    bValid = m_orders->ValidatePatientData(dctPatient);
  } catch (platform::Error& e) {
    handlerFailed(e, "m_objASTMManager_ValidatePatient");
  }
}

void Manager::m_objASTMManager_ValidateOrder(const RecordPtr& dctOrder, bool& bValid) {
  try {
    if (!m_orders) raiseNumber(LIS_MGR_ERROR_UNHANDLED);
    int16_t count = 0;
    for (const auto& [key, item] : *dctOrder) {
      const RecordPtr order = RecordDictionary::recordIn(item);
      if (order && m_orders->ValidateOrderData(order)) ++count;
    }
    bValid = dctOrder->Count() == count;
  } catch (platform::Error& e) {
    handlerFailed(e, "m_objASTMManager_ValidateOrder");
  }
}

void Manager::m_objASTMManager_ValidateTerminator(const RecordPtr& dctTerminator, bool& bValid) {
  bValid = true;
  try {
    QString code = withTrail("m_objASTMManager_ValidateTerminator", [&] {
      return FindDictionaryItem(TERM_CODE, dctTerminator).toUpper();
    });
    ProcessTermCode(code);
  } catch (platform::Error& e) {
    handlerFailed(e, "m_objASTMManager_ValidateTerminator");
  }
}

// --- sessions ---------------------------------------------------------------------------------

namespace {
// The result a send request's key names; none for a key that is no whole number.
std::optional<int32_t> idOf(const RecordKey& key) {
  if (const auto* number = std::get_if<int32_t>(&key)) return *number;
  bool ok = false;
  const int32_t id = std::get<QString>(key).trimmed().toInt(&ok);
  return ok ? std::optional<int32_t>(id) : std::nullopt;
}
}  // namespace

RecordPtr Manager::OwedOf(const RecordPtr& dctResultsToSend) {
  m_notOwed.clear();
  m_askedAgain.clear();
  if (!dctResultsToSend || dctResultsToSend->Count() == 0) return dctResultsToSend;
  // A resend a person asked for goes whatever the database says; every other result only while owed.
  QList<int32_t> given;
  for (const auto& [key, item] : *dctResultsToSend)
    if (const auto id = idOf(key)) {
      if (RecordDictionary::itemText(item) == QLatin1String(ResultBooking::kAskedAgain))
        m_askedAgain << *id;
      else
        given << *id;
    }
  m_notOwed = m_booking->notOwed(given);
  if (m_notOwed.isEmpty()) return dctResultsToSend;
  QStringList named;
  for (const int32_t id : std::as_const(m_notOwed)) named << QString::number(id);
  m_singletons.Link()->logEvent(QStringLiteral("not sent again, the LIS acknowledged them before: results %1")
                                    .arg(named.join(QStringLiteral(", "))));
  // A key that is no whole number stays, for the upload to refuse as before.
  auto owed = RecordDictionary::create();
  for (const auto& [key, item] : *dctResultsToSend) {
    const auto id = idOf(key);
    if (!id || !m_notOwed.contains(*id)) owed->Add(key, item);
  }
  return owed;
}

void Manager::ProcessLISSend(const RecordPtr& dctResultsToSend) {
  withTrail("ProcessLISSend", [&] {
    // Asked in the database before the message is built: a request that crossed the acknowledgement of
    // its results (the host heard of it late) sends none of them again.
    const auto forgetRequest = qScopeGuard([this] {
      m_notOwed.clear();
      m_askedAgain.clear();
      m_ownNotes.clear();
      m_ownSession = false;
    });
    m_ownSession = true;
    // The host stops: no message begins, and nothing is written for it. Its results stay tagged, owed to
    // the next start.
    if (Singletons::lineCallsCancelled()) {
      leftByTheStop(dctResultsToSend, QStringLiteral("not sent"));
      return;
    }
    const RecordPtr owed = OwedOf(dctResultsToSend);
    if (!m_notOwed.isEmpty() && owed->Count() == 0) {
      // Nothing to send: the answer lets the sender forget them.
      NotifySuccessfulSends({});
      return;
    }
    if (!m_results || !m_results->RetrieveDataToSend(owed)) raiseNumber(LIS_MGR_ERROR_NO_RESULTS);
    // Noted before the line is asked for, and listed as gone once the message's last frame is on the
    // line: a start after a stop before the LIS's answer sends them again and says whether the LIS may
    // have them already (ResultBooking). Only the answer books them. Noted here, where no frame waits on
    // it, the last frame is never held back behind this program's own writes on a slow disk (the LIS
    // would give the message up); the results the message leaves out have their note taken off after it.
    QList<int32_t> noted;
    for (const auto& [key, item] : *owed)
      if (const auto id = idOf(key)) noted << *id;
    // Only this message's own notes are taken off without an answer; an earlier unanswered message's stay.
    m_ownNotes = m_booking->noteSentUnanswered(noted, &Singletons::lineCallsCancelled,
                                               ResultBooking::kOwnLockPatienceBeforeLineMs);
    QList<int32_t> going;
    const auto notesOfTheLeftOut = qScopeGuard([&] {
      // A stop begins no write: a note left names a result still tagged, which the next start sends again.
      if (Singletons::lineCallsCancelled()) return;
      QList<int32_t> leftOut;
      for (const int32_t id : std::as_const(noted))
        if (!going.contains(id) && m_ownNotes.contains(id)) leftOut << id;
      try {
        m_booking->book({}, leftOut, {}, &Singletons::lineCallsCancelled);
      } catch (const platform::Error&) {
        // A note left names a result that is still tagged: the next start sends it again all the same.
      }
    });
    const auto session = m_singletons.Session();
    if (!session->EstablishSession()) {
      // Refused by the stop, not by the LIS: no outage to report.
      if (Singletons::lineCallsCancelled()) {
        leftByTheStop(owed, QStringLiteral("not sent"));
        return;
      }
      raiseUnavailable(*session);
    }
    m_recordManager->SetHeaderRecord(m_handshaking->BuildHandshakingData());
    const auto idsOf = [](const QStringList& keys) {
      QList<int32_t> ids;
      for (const QString& key : keys) {
        bool ok = false;
        const int32_t id = key.toInt(&ok);
        if (ok) ids << id;
      }
      return ids;
    };
    m_recordManager->TransmitResults(
        m_results->BuildResultsData(),
        [&](const QStringList& keys) {
          going = idsOf(keys);
          QList<int32_t> notNoted;
          for (const int32_t id : std::as_const(going))
            if (!noted.contains(id)) notNoted << id;
          if (!notNoted.isEmpty()) m_ownNotes << m_booking->noteSentUnanswered(notNoted, &Singletons::lineCallsCancelled);
        },
        [this, idsOf](const QStringList& keys) { m_booking->noteLastFrameWent(idsOf(keys)); });
    // A message whose last frame went out unrefused may be the LIS's though it did not answer (or a stop
    // gave up the wait): its results stay tagged and keep their note, so that a start after a stop before
    // they are sent again says they may reach the LIS twice; sent again in this run, the lab hears it now.
    m_unansweredKeepNotes = session->LastMessageMayBeHeld();
    NotifySuccessfulSends(session->RecordSendStatus());
    const bool mayBeHeld = m_unansweredKeepNotes;
    m_unansweredKeepNotes = false;
    session->EndSendSession();
    // Cut by a stop, the notes stay and the next start names them as it sends them again.
    if (mayBeHeld && !going.isEmpty() && !Singletons::lineCallsCancelled()) {
      QStringList named;
      for (const int32_t id : std::as_const(going)) named << resultNamed(id);
      sayMayReachTwice(named, QStringLiteral("ProcessLISSend"));
    }
  });
}

void Manager::ProcessLISQuery(const QString& sAccessionNum) {
  withTrail("ProcessLISQuery", [&] {
    auto query = RecordDictionary::create();
    query->addField(QUERY_START_RANGE_ID, RecordCodec::joinComponents({QString(), sAccessionNum}));
    query->addField(QUERY_STATUS_CODE, QStringLiteral("O"));
    query->addField(QUERY_TEST_ID, QStringLiteral("ALL"));
    m_ownSession = true;
    const auto endOwnSession = qScopeGuard([this] { m_ownSession = false; });
    const auto session = m_singletons.Session();
    if (!session->EstablishSession()) {
      if (Singletons::lineCallsCancelled()) {
        m_singletons.Link()->logEvent(QStringLiteral("the host stops: the query for %1 is not sent").arg(sAccessionNum));
        return;
      }
      raiseUnavailable(*session);
    }
    // After the wait for the line, in which the LIS's own messages are handled: only the answer counts.
    Singletons::setLastCreatedSampleId(0);
    m_found = false;
    m_recordManager->SetHeaderRecord(m_handshaking->BuildHandshakingData());
    m_recordManager->TransmitQuery(query);
    session->EndQuerySession();  // the answer's events have run when it returns
    QueryResponse();
  });
}

void Manager::QueryResponse() {
  withTrail("QueryResponse", [&] {
    if (m_found)
      publish(LIS_MGR_EVENT_QUERY_FOUND, QVariant(Singletons::lastCreatedSampleId()));
    else
      publish(LIS_MGR_EVENT_QUERY_NOT_FOUND, QVariant(int16_t(0)));
  });
}

void Manager::ProcessTermCode(QString& sTermCode) {
  withTrail("ProcessTermCode", [&] {
    m_found = sTermCode == QLatin1String("N") || sTermCode == QLatin1String("F");
    // N, F: answered; I: nothing known; empty: no code; T, R: the sender or receiver ended the
    // message early, which the standard allows and which is no fault of the answer.
    static const QStringList kQuiet = {QStringLiteral("N"), QStringLiteral("F"), QStringLiteral("I"), QString(),
                                       QStringLiteral("T"), QStringLiteral("R")};
    if (kQuiet.contains(sTermCode)) return;
    if (sTermCode == QLatin1String("E")) raiseNumber(LIS_MGR_ERROR_TERM_CODE_UNKNOWN_ERROR);
    if (sTermCode == QLatin1String("Q")) raiseNumber(LIS_MGR_ERROR_TERM_CODE_QUERY_ERROR);
    raiseNumber(LIS_MGR_ERROR_TERM_CODE_INVALID);
  });
}

void Manager::NotifySuccessfulSends(const QStringList& colResultStatus) {
  withTrail("NotifySuccessfulSends", [&] {
    // The host stops and its budget is spent: no booking begins. What the LIS acknowledged stays tagged
    // and noted (its last frame went), and the next start sends it again, saying the LIS may have it twice.
    if (Singletons::lineCallsCancelled()) {
      QStringList taken;
      for (const QString& status : colResultStatus)
        if (status.contains(QLatin1String("TRUE"))) taken << status.mid(2).section(QLatin1Char('|'), 0, 0);
      if (!taken.isEmpty())
        m_singletons.Link()->logEvent(
            QStringLiteral("the host stops: results %1, acknowledged by the LIS as the stop came, are not booked; the next "
                           "start sends them again")
                .arg(taken.join(QStringLiteral(", "))));
      return;
    }
    QList<int32_t> acknowledged;
    QList<int32_t> notTaken;
    QStringList unreadable;
    for (const QString& status : colResultStatus) {
      const bool taken = status.contains(QLatin1String("TRUE"));
      const QString rest = status.mid(2);
      bool ok = false;
      const int32_t key = rest.contains(QLatin1Char('|')) ? rest.section(QLatin1Char('|'), 0, 0).toInt(&ok) : 0;
      if (!ok) {
        if (taken) unreadable << status;
        continue;
      }
      // Not taken: only this message's own note goes (an earlier unanswered message's stays).
      QList<int32_t>& list = taken ? acknowledged : notTaken;
      if (!list.contains(key) && (taken || m_ownNotes.contains(key))) list << key;
    }
    // Booked here, before the event crosses to the host's thread: a stop in between would otherwise
    // send the message again. When the booking fails, the event hands the ids on unbooked and the
    // receiver books them as before.
    bool booked = false;
    try {
      m_booking->book(acknowledged, m_unansweredKeepNotes ? QList<int32_t>{} : notTaken, m_askedAgain,
                      &Singletons::lineCallsCancelled);
      booked = true;
    } catch (platform::Error& e) {
      e.addSpacedTrail(kClass, QStringLiteral("NotifySuccessfulSends"));
      LISMgrEventChannel(e.number(), e.source(), e.description(), QStringLiteral("False"));
    }
    auto sent = RecordDictionary::create();
    for (const int32_t key : acknowledged)
      sent->addField(key, booked ? QVariant(QString::fromLatin1(ResultBooking::kBooked)) : QVariant(key));
    for (const int32_t key : std::as_const(m_notOwed))
      if (!acknowledged.contains(key)) sent->addField(key, QVariant(QString::fromLatin1(ResultBooking::kNotOwed)));
    // What the LIS acknowledged counts, even beside a status text that cannot be read.
    publish(LIS_MGR_EVENT_SUCCESSFUL_SENDS, RecordDictionary::holding(sent));
    for (int i = 0; i < unreadable.size(); ++i)
      LISMgrEventChannel(platform::RuntimeError::TypeMismatch, QStringLiteral(" | Manager::NotifySuccessfulSends"),
                         QString(), QStringLiteral("False"));
  });
}

void Manager::SettleSendsUnanswered() {
  QStringList mayBeHeld;
  try {
    const QList<ResultBooking::Unanswered> unanswered = m_booking->settleUnanswered();
    if (unanswered.isEmpty()) return;
    const auto link = m_singletons.Link();
    for (const ResultBooking::Unanswered& result : unanswered) {
      const QString named = resultNamed(result.resultId);
      link->logEvent(QStringLiteral("%1 is sent again: the host stopped before the LIS acknowledged its message (%2)")
                         .arg(named, result.lastFrameWent
                                         ? QStringLiteral("its last frame went out unanswered: the LIS may receive it twice")
                                         : QStringLiteral("its last frame never went out")));
      if (result.lastFrameWent) mayBeHeld << named;
    }
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QStringLiteral("SettleSendsUnanswered"));
    LISMgrEventChannel(e.number(), e.source(), e.description(), QStringLiteral("False"));
    return;
  }
  // The lab hears of the results the LIS may have twice; those it cannot have go again unremarked.
  sayMayReachTwice(mayBeHeld, QStringLiteral("SettleSendsUnanswered"));
}

void Manager::leftByTheStop(const RecordPtr& results, const QString& how) {
  QStringList ids;
  if (results)
    for (const auto& [key, item] : *results)
      if (const auto id = idOf(key)) ids << QString::number(*id);
  if (!ids.isEmpty())
    m_singletons.Link()->logEvent(
        QStringLiteral("the host stops: results %1 %2, left to the next start").arg(ids.join(QStringLiteral(", ")), how));
}

QString Manager::resultNamed(int32_t resultId) {
  const QString accession =
      m_wrapper->Strongbox()
          ->GetDBConnection()
          ->scalar(QStringLiteral("SELECT Sam_AccessionNum FROM Results JOIN Samples ON Sam_ID = Res_SamplesID WHERE Res_ID = ?"),
                   {resultId})
          .toString();
  return accession.isEmpty() ? QStringLiteral("result %1").arg(resultId)
                             : QStringLiteral("result %1 of sample %2").arg(resultId).arg(accession);
}

void Manager::sayMayReachTwice(const QStringList& named, const QString& procedure) {
  if (named.isEmpty()) return;
  LISMgrEventChannel(LIS_MGR_NOTE_UNANSWERED_SENT_AGAIN, QStringLiteral(" | Manager::") + procedure,
                     named.join(QStringLiteral(", ")), QStringLiteral("False"));
}

void Manager::HandleMessagesKept() {
  QList<ReceivedMessages::Kept> kept;
  try {
    kept = m_received->unhandled();
  } catch (platform::Error& e) {
    e.addSpacedTrail(kClass, QStringLiteral("HandleMessagesKept"));
    LISMgrEventChannel(e.number(), e.source(), e.description(), QStringLiteral("False"));
    return;
  }
  if (kept.isEmpty()) return;
  m_singletons.Link()->logEvent(
      QStringLiteral("%1 message(s) of the LIS kept before a stop and not handled: handled now").arg(kept.size()));
  for (const ReceivedMessages::Kept& message : std::as_const(kept)) m_recordManager->handOnKept(message.key, message.records);
  m_recordManager->processPendingEvents();
}

void Manager::LISMgrEventChannel(int32_t lErrorNumber, const QString& sErrorSource, const QString& sErrorDescription,
                                 const QString& bQueryError) {
  typeErrorInfo info;
  if (lErrorNumber >= 0) {
    info.Number = LIS_MGR_ERROR_UNHANDLED;
    info.AdditionalString = QString::number(lErrorNumber);
  } else {
    info.Number = lErrorNumber;
    info.AdditionalString = sErrorDescription;
  }
  info.Source = sErrorSource;
  const bool query = bQueryError.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
  publish(query ? LIS_MGR_EVENT_QUERY_ERROR : LIS_MGR_EVENT_ERROR, QVariant::fromValue(info));
}

}  // namespace hostlink
