/*
 * Sends results and queries to the LIS through the wired LinkWorker and delivers what the LIS
 * sends to subscribed listeners. On the way out, writerFor checks the session and the record and
 * builds a MessageWriter. sendMessage then hands the records to the worker, reports per-result
 * statuses to the session, and queues an error for a failed send unless the stop cancelled calls.
 * On the way in, every producer pushes a Delivery onto m_queue under m_mutex and posts
 * processPendingEvents to the m_home object's thread. There the queue is drained in order through
 * m_assembler into listener events. awaitAnswer and runEventsUntil also drain the queue on the
 * calling thread while they wait.
 */
#include "platform/astm/astmrecordmanager.h"

#include "platform/astm/astmerror.h"
#include "platform/astm/astmsession.h"
#include "platform/astm/messagewriter.h"
#include "platform/astm/recordcodec.h"
#include "platform/astm/recordkeys.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"

#include <QObject>
#include <QThread>
#include <QtDebug>
#include <algorithm>

namespace platform::astm {

namespace {
// kSessionSource labels errors about our own messages (MessageAborted, NoAnswer); kSource labels
// errors found in received data.
const QString kSource = QStringLiteral("ASTMRecordManager");
const QString kSessionSource = QStringLiteral("ASTMSession");

// What a query record of the LIS asked for, for the lab: the specimen (and patient) of its range and
// its tests.
QString queryText(const RecordPtr& query) {
  // value() gives an empty text for a missing component. A range whose components are P1 and S9
  // reads "specimen S9 of patient P1"; with one component it reads "no specimen named".
  const QStringList from = RecordCodec::componentsOf(query->fieldText(QUERY_START_RANGE_ID));
  const QString patient = from.value(0).trimmed();
  const QString specimen = from.value(1).trimmed();
  QString asked = specimen.isEmpty() ? QStringLiteral("no specimen named") : QStringLiteral("specimen %1").arg(specimen);
  if (!patient.isEmpty()) asked += QStringLiteral(" of patient %1").arg(patient);
  const QString tests = query->fieldText(QUERY_TEST_ID).trimmed();
  if (!tests.isEmpty()) asked += QStringLiteral(", tests %1").arg(tests);
  return QStringLiteral("The LIS asked for %1 (query %2); this workstation does not answer queries, nothing was sent back")
      .arg(asked, query->fieldText(QUERY_SEQUENCE_NUMBER).trimmed());
}

// Any exception from a listener call is swallowed after a qWarning naming the event, so the
// remaining listeners still receive it.
template <typename Call>
void guarded(const char* what, Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    // A subscriber's failure must not stop the message or leave ReceiveDataEnd out.
    qWarning("ASTMRecordManager: a subscriber failed in %s: %s", what, e.what());
  } catch (...) {
    qWarning("ASTMRecordManager: a subscriber failed in %s", what);
  }
}
}  // namespace

ASTMRecordManager::ASTMRecordManager() = default;

ASTMRecordManager::~ASTMRecordManager() = default;

// This must come before any send or answerSettled, which dereference m_worker and m_session
// without a check.
void ASTMRecordManager::wire(LinkWorker& worker, ASTMSession& session) {
  m_worker = &worker;
  m_session = &session;
}

void ASTMRecordManager::SetHeaderRecord(const RecordPtr& dctHeader) { m_header = dctHeader; }

// Pre-increment makes the first id "1", then "2". Results and queries share the counter.
QString ASTMRecordManager::nextMessageId() { return QString::number(++m_messageNumber); }

// The session is checked before the record, so a null record sent without a session raises
// NoSession. Both checks run before nextMessageId, so a refused call uses up no number.
MessageWriter ASTMRecordManager::writerFor(const RecordPtr& given, const char* procedure, const char* what) {
  const QString source = kSource + QStringLiteral("::") + QLatin1String(procedure);
  if (!m_session->isEstablished())
    throw AstmError::make(AstmError::NoSession, source, QStringLiteral("No session with the LIS is established"));
  if (!given) throw AstmError::make(AstmError::InvalidRecord, source, QStringLiteral("No %1 given").arg(QLatin1String(what)));
  // When no header was set, an empty dictionary serves as the header.
  const RecordDictionary noHeader;
  return MessageWriter(m_header ? *m_header : noHeader, nextMessageId(), OleDate::toDateTime(platform::Clock::now()),
                       m_characterSet);
}

// The writer picks the set up at the next writerFor; the assembler uses it for what arrives.
void ASTMRecordManager::setCharacterSet(CharacterSet set) {
  m_characterSet = set;
  m_assembler.setCharacterSet(set);
}

void ASTMRecordManager::TransmitResults(const RecordPtr& dctMessage, ResultsGoing going, ResultsGoing went) {
  const OutgoingMessage message = writerFor(dctMessage, "TransmitResults", "message").results(*dctMessage);
  QStringList keys;
  for (const auto& result : message.results) keys << result.key;
  LastFrameCheck check;
  // The callback runs with the message's result keys before the last frame. A failure comes back
  // as its text instead of an exception, and an empty text means success.
  if (going) {
    check = [going = std::move(going), keys]() -> QString {
      try {
        going(keys);
        return {};
      } catch (const Error& e) {
        return e.description().isEmpty() ? QString::fromLocal8Bit(e.what()) : e.description();
      } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
      }
    };
  }
  LastFrameWent afterLastFrame;
  if (went) afterLastFrame = [went = std::move(went), keys] { went(keys); };
  sendMessage(message.records, keys, false, std::move(check), std::move(afterLastFrame));
}

void ASTMRecordManager::TransmitQuery(const RecordPtr& dctQuery) {
  sendMessage(writerFor(dctQuery, "TransmitQuery", "query").query(*dctQuery).records, {}, true);
}

void ASTMRecordManager::sendMessage(const QList<QByteArray>& records, const QStringList& resultKeys, bool isQuery,
                                    LastFrameCheck beforeLastFrame, LastFrameWent afterLastFrame) {
  const SendOutcome outcome = m_worker->send(records, std::move(beforeLastFrame), std::move(afterLastFrame));
  QStringList statuses;
  // Keys A and B of a failed send give "R|A|FALSE|why" and "R|B|FALSE|why". Here why is the
  // failure text, plus the held reason in parentheses.
  QString why = QLatin1String(linkFailureText(outcome.failure));
  if (!outcome.heldBecause.isEmpty()) why += QStringLiteral(" (%1)").arg(outcome.heldBecause);
  for (const QString& key : resultKeys) {
    statuses << (outcome.complete ? QStringLiteral("R|%1|TRUE").arg(key)
                                  : QStringLiteral("R|%1|FALSE|%2").arg(key, why));
  }
  // The session learns the outcome before any error is queued, even when a stop cut the message
  // short.
  m_session->messageOutcome(statuses, outcome.complete, isQuery && outcome.complete, outcome.peerMayHold);
  if (!outcome.complete) {
    const QString what = isQuery ? QStringLiteral("query") : QStringLiteral("results message");
    // Calls cancelled: this program stops. Neither the LIS nor the line failed, so no error says they did;
    // the caller leaves what the message held owed, for its next start.
    if (m_worker->callsCancelled()) {
      m_worker->log().event(
          QStringLiteral("the %1 was cut short by the stop: left %2 to the next start")
              .arg(what, outcome.peerMayHold ? QStringLiteral("unanswered (its last frame went: the LIS may have it)")
                                             : QStringLiteral("unsent")));
      return;
    }
    // Its last frame went out unrefused: the LIS may have taken it though its answer never came.
    queueError(AstmError::MessageAborted, kSessionSource,
               outcome.peerMayHold
                   ? QStringLiteral("The %1 may have reached the LIS, but no acknowledgement of it came back: %2").arg(what, why)
                   : QStringLiteral("The %1 did not get through: %2").arg(what, why));
  }
}

// --- subscribers and delivery ------------------------------------------------------------------

void ASTMRecordManager::Subscribe(IASTMRecordManagerEvents* listener) {
  // A repeated Subscribe adds no second copy. The home object is recreated when it is absent or
  // belongs to another thread, so queued drains run on the latest subscriber's thread, which needs
  // a running Qt event loop.
  std::lock_guard lock(m_mutex);
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) m_listeners.push_back(listener);
  if (!m_home || m_home->thread() != QThread::currentThread()) m_home = std::make_unique<QObject>();
}

void ASTMRecordManager::Unsubscribe(IASTMRecordManagerEvents* listener) {
  std::lock_guard lock(m_mutex);
  // An unknown listener makes this a no-op.
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// A copy is returned so that events are raised without holding the lock. Listeners can then
// (un)subscribe during a callback, and the change applies from the next event.
std::vector<IASTMRecordManagerEvents*> ASTMRecordManager::listeners() const {
  std::lock_guard lock(m_mutex);
  return m_listeners;
}

// Before any Subscribe there is no home, so nothing is posted. The delivery then waits for
// awaitAnswer, runEventsUntil or a drain posted by a later push. notify_all wakes their waits.
void ASTMRecordManager::push(Delivery delivery) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(delivery));
    // Under the lock: a Subscribe from another thread may replace the home object meanwhile.
    if (m_home) QMetaObject::invokeMethod(m_home.get(), [this] { processPendingEvents(); }, Qt::QueuedConnection);
  }
  m_arrived.notify_all();
}

void ASTMRecordManager::queueError(int32_t number, const QString& source, const QString& description) {
  Delivery d;
  d.errorNumber = number;
  d.source = source;
  d.description = description;
  push(std::move(d));
}

void ASTMRecordManager::receptionArrived(const QList<QByteArray>& records, ReceptionEnd end) {
  Delivery d;
  d.records = records;
  d.end = end;
  push(std::move(d));
}

void ASTMRecordManager::setMessageKeeper(std::shared_ptr<ReceivedMessageKeeper> keeper) {
  std::lock_guard lock(m_mutex);
  m_keeper = std::move(keeper);
}

std::shared_ptr<ReceivedMessageKeeper> ASTMRecordManager::keeper() const {
  std::lock_guard lock(m_mutex);
  return m_keeper;
}

// The keeper stores the messages before any is pushed. If it fails, or its key count differs from
// the message count, the failure text is returned and nothing is pushed. An empty return means
// every message was queued; without a keeper they go out unkeyed.
QString ASTMRecordManager::messagesReceived(const QList<QList<QByteArray>>& messages) {
  QList<qint64> keys;
  if (const auto kept = keeper()) {
    try {
      keys = kept->keep(messages);
    } catch (const Error& e) {
      return e.description().isEmpty() ? QString::fromLocal8Bit(e.what()) : e.description();
    } catch (const std::exception& e) {
      return QString::fromLocal8Bit(e.what());
    }
    if (keys.size() != messages.size()) return QStringLiteral("the keeper answered %1 keys for %2 messages").arg(keys.size()).arg(messages.size());
  }
  for (qsizetype i = 0; i < messages.size(); ++i) {
    Delivery d;
    d.records = messages.at(i);
    d.whole = true;
    if (!keys.isEmpty()) d.keptAs = keys.at(i);
    push(std::move(d));
  }
  return {};
}

void ASTMRecordManager::handOnKept(qint64 key, const QList<QByteArray>& records) {
  Delivery d;
  d.records = records;
  d.whole = true;
  d.keptAs = key;
  push(std::move(d));
}

// A stop only logs the unanswered query. Otherwise the wait in ms is shown in seconds, so 2500
// reads "2.5 s". The flag is set after the error is queued, so awaitAnswer raises the error before
// it returns.
void ASTMRecordManager::answerSettled(bool answered) {
  if (!answered && m_worker->callsCancelled()) {
    m_worker->log().event(QStringLiteral("the wait for the LIS's answer to the query was cut short by the stop"));
  } else if (!answered) {
    queueError(AstmError::NoAnswer, kSessionSource,
               QStringLiteral("The LIS did not answer the query within %1 s").arg(m_worker->timers().answerWait.count() / 1000.0));
  }
  {
    std::lock_guard lock(m_mutex);
    m_answerSettled = true;
  }
  m_arrived.notify_all();
}

// The flag is cleared before start, so a settle that happens inside start still counts. The loop
// returns only once the answer is settled and the queue is empty, so every delivery queued up to
// then reaches listeners first. When called during a drain it cannot drain and returns on the
// settle alone.
void ASTMRecordManager::awaitAnswer(const std::function<void()>& start) {
  {
    std::lock_guard lock(m_mutex);
    m_answerSettled = false;
  }
  start();
  for (;;) {
    if (!m_draining) processPendingEvents();
    std::unique_lock lock(m_mutex);
    if (m_answerSettled && (m_queue.empty() || m_draining)) return;
    m_arrived.wait(lock, [this] { return m_answerSettled || (!m_queue.empty() && !m_draining); });
  }
}

// m_draining stops a nested drain, such as a listener calling awaitAnswer or a queued invocation,
// so deliveries stay in order. The lock is held only to pop, so other threads can push while a
// delivery is handled. A partial reception is added to the assembler and closed with its end
// before the finished items are taken.
void ASTMRecordManager::processPendingEvents() {
  if (m_draining) return;
  m_draining = true;
  for (;;) {
    Delivery d;
    {
      std::lock_guard lock(m_mutex);
      if (m_queue.empty()) break;
      d = std::move(m_queue.front());
      m_queue.pop_front();
    }
    if (d.errorNumber != 0) {
      raiseError(d.errorNumber, d.source, d.description);
      continue;
    }
    if (d.whole) {
      handleWhole(d);
      continue;
    }
    for (const QByteArray& record : d.records) m_assembler.add(record);
    m_assembler.finish(d.end);
    raiseItems(m_assembler.take());
  }
  m_draining = false;
}

void ASTMRecordManager::raiseItems(const std::vector<ReceivedItem>& items) {
  for (const ReceivedItem& item : items) {
    if (item.message)
      raiseMessage(*item.message);
    else
      raiseError(item.errorNumber, kSource, item.fault);
  }
}

// Listener failures are already caught by guarded, so a failure caught here comes from the
// keeper's handle. A false answer means the key was handled before, so the message is logged and
// not raised again.
void ASTMRecordManager::handleWhole(const Delivery& delivery) {
  // A whole message (its terminator came) leaves nothing open behind it.
  for (const QByteArray& record : delivery.records) m_assembler.add(record);
  const std::vector<ReceivedItem> items = m_assembler.take();
  const auto kept = keeper();
  if (!kept || !delivery.keptAs) {
    raiseItems(items);
    return;
  }
  QString why;
  try {
    if (!kept->handle(*delivery.keptAs, [&] { raiseItems(items); }) && m_worker)
      m_worker->log().event(QStringLiteral("the LIS's message kept as %1 was handled before: not again").arg(*delivery.keptAs));
    return;
  } catch (const Error& e) {
    why = e.description().isEmpty() ? QString::fromLocal8Bit(e.what()) : e.description();
  } catch (const std::exception& e) {
    why = QString::fromLocal8Bit(e.what());
  }
  raiseError(AstmError::MessageNotHandled, kSource,
             QStringLiteral("A message from the LIS (kept as %1) could not be handled: %2; it is handled at the next start")
                 .arg(*delivery.keptAs)
                 .arg(why));
}

// The future's readiness does not signal m_arrived. The wait is therefore capped at kSliceMs,
// which bounds how late a ready future is seen.
bool ASTMRecordManager::runEventsUntil(std::future<bool>& done) {
  for (;;) {
    if (!m_draining) processPendingEvents();
    if (done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return done.get();
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, std::chrono::milliseconds(LinkWorker::kSliceMs),
                       [this] { return !m_queue.empty() && !m_draining; });
  }
}

void ASTMRecordManager::raiseError(int32_t number, const QString& source, const QString& description) {
  if (m_worker) m_worker->log().event(QStringLiteral("ErrorFromLIS %1: %2").arg(number).arg(description));
  const QString numberText = QString::number(number);
  for (IASTMRecordManagerEvents* l : listeners())
    guarded("ErrorFromLIS", [&] { l->ErrorFromLIS(numberText, source, description); });
}

// Begin and End always reach every listener. valid starts false and each listener gets the same
// bool by reference, so the result is whatever the last listener left. With no listeners,
// handshaking fails and the rest of the message is passed over.
void ASTMRecordManager::raiseMessage(const ReceivedMessage& message) {
  const auto ls = listeners();
  auto log = [this](const QString& text) {
    if (m_worker) m_worker->log().event(text);
  };
  auto validate = [&](const char* what, void (IASTMRecordManagerEvents::*event)(const RecordPtr&, bool&),
                      const RecordPtr& record) {
    bool valid = false;
    for (IASTMRecordManagerEvents* l : ls) guarded(what, [&] { (l->*event)(record, valid); });
    log(QStringLiteral("%1: %2").arg(QLatin1String(what), valid ? QStringLiteral("valid") : QStringLiteral("not valid")));
    return valid;
  };
  for (IASTMRecordManagerEvents* l : ls) guarded("ReceiveDataBegin", [&] { l->ReceiveDataBegin(); });
  if (validate("ValidateHandshaking", &IASTMRecordManagerEvents::ValidateHandshaking, message.header)) {
    for (const ReceivedMessage::Group& group : message.groups) {
      // A group without a patient goes straight to its orders; an invalid patient skips that
      // group's orders.
      if (group.patient && !validate("ValidatePatient", &IASTMRecordManagerEvents::ValidatePatient, group.patient))
        continue;
      validate("ValidateOrder", &IASTMRecordManagerEvents::ValidateOrder, group.orders);
    }
    for (const RecordPtr& query : message.queries)
      if (query) raiseError(AstmError::QueryNotAnswered, kSource, queryText(query));
    validate("ValidateTerminator", &IASTMRecordManagerEvents::ValidateTerminator, message.terminator);
  } else {
    log(QStringLiteral("the rest of the message is passed over"));
  }
  for (IASTMRecordManagerEvents* l : ls) guarded("ReceiveDataEnd", [&] { l->ReceiveDataEnd(); });
}

}  // namespace platform::astm
