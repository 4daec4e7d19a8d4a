#pragma once
// Records to messages and back. TransmitResults and TransmitQuery write one message each on the
// established session; what the LIS sends is collected on the link's thread and handed to the
// subscribers as events on the thread they subscribed from: queued to that thread's event loop,
// or run at once by processPendingEvents(), by a waiting EndQuerySession and while EstablishSession
// waits for the line.
//
// With a keeper (setMessageKeeper), each whole message of the LIS is kept before the answer to its last
// frame and handed on at once, not at the end of the LIS's session; its events run inside the keeper's
// unit that marks it handled, so that it takes effect exactly once, at once or at the next start.
#include "platform/astm/iastmrecordmanagerevents.h"
#include "platform/astm/linkworker.h"
#include "platform/astm/messageassembler.h"
#include "platform/astm/messagewriter.h"
#include "platform/astm/receivedmessagekeeper.h"
#include "platform/astm/recorddictionary.h"

#include <QList>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

class QObject;

namespace platform::astm {

class ASTMSession;

class ASTMRecordManager : public ReceptionSink {
 public:
  ASTMRecordManager();
  ~ASTMRecordManager() override;
  void wire(LinkWorker& worker, ASTMSession& session);

  // The header record for the next messages; its record type, message id and time stamp are
  // the layer's. Without one the standard delimiters and empty fields go out.
  void SetHeaderRecord(const RecordPtr& dctHeader);
  // The character set of the LIS's record texts, both ways (Latin-1 unless set). Set before the line is
  // attached.
  void setCharacterSet(CharacterSet set);
  // One message: header, then per patient record its orders, each with its results, then the
  // terminator. Raises AstmError::NoSession without an established session and
  // AstmError::InvalidRecord when a record cannot be written (nothing is sent then). A message
  // that does not get through is no error here: RecordSendStatus says FALSE and ErrorFromLIS
  // reports why.
  // `going`, when given, hears the keys of the message's results on this thread just before the
  // message's last frame first goes out (the link holds that frame meanwhile and goes on answering the
  // LIS): the moment from which the LIS may hold the message though no answer reached us. When it
  // raises, the last frame is held back, the message does not get through and ErrorFromLIS says why.
  using ResultsGoing = std::function<void(const QStringList& resultKeys)>;
  // `went`, when given, hears the same keys on the link's thread right after the last frame's bytes
  // were first handed to the line: from then on a stop of this process no longer keeps them from the LIS.
  void TransmitResults(const RecordPtr& dctMessage, ResultsGoing going = {}, ResultsGoing went = {});
  void TransmitQuery(const RecordPtr& dctQuery);

  void Subscribe(IASTMRecordManagerEvents* listener);
  void Unsubscribe(IASTMRecordManagerEvents* listener);
  // Runs the events that wait for this thread.
  void processPendingEvents();

  // For the session: starts the wait, then runs arriving events until the answer has settled.
  void awaitAnswer(const std::function<void()>& start);
  // For the session: runs arriving events until `done` is ready, and answers it.
  bool runEventsUntil(std::future<bool>& done);

  // Whole messages are kept here from now on (none: handed on as they come, at the end of the session).
  void setMessageKeeper(std::shared_ptr<ReceivedMessageKeeper> keeper);
  // A message kept before and not handled (a start after a stop): its events are raised with the next
  // events run, inside the keeper's unit.
  void handOnKept(qint64 key, const QList<QByteArray>& records);

  // ReceptionSink, on the link's thread.
  void receptionArrived(const QList<QByteArray>& records, ReceptionEnd end) override;
  void answerSettled(bool answered) override;
  QString messagesReceived(const QList<QList<QByteArray>>& messages) override;

 private:
  struct Delivery {
    QList<QByteArray> records;
    ReceptionEnd end = ReceptionEnd::Complete;
    bool whole = false;            // one whole message, handed on before the end of its session
    std::optional<qint64> keptAs;  // its key with the keeper
    int32_t errorNumber = 0;  // an error in place of a reception
    QString source;
    QString description;
  };

  void push(Delivery delivery);
  void queueError(int32_t number, const QString& source, const QString& description);
  void raiseMessage(const ReceivedMessage& message);
  void raiseItems(const std::vector<ReceivedItem>& items);
  void handleWhole(const Delivery& delivery);
  std::shared_ptr<ReceivedMessageKeeper> keeper() const;
  void raiseError(int32_t number, const QString& source, const QString& description);
  std::vector<IASTMRecordManagerEvents*> listeners() const;
  MessageWriter writerFor(const RecordPtr& given, const char* procedure, const char* what);
  void sendMessage(const QList<QByteArray>& records, const QStringList& resultKeys, bool isQuery,
                   LastFrameCheck beforeLastFrame = {}, LastFrameWent afterLastFrame = {});
  QString nextMessageId();

  LinkWorker* m_worker = nullptr;
  ASTMSession* m_session = nullptr;

  mutable std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::deque<Delivery> m_queue;
  bool m_answerSettled = true;
  std::vector<IASTMRecordManagerEvents*> m_listeners;
  std::unique_ptr<QObject> m_home;  // lives on the subscribers' thread; queued draining goes there
  bool m_draining = false;
  std::shared_ptr<ReceivedMessageKeeper> m_keeper;

  RecordPtr m_header;
  CharacterSet m_characterSet = CharacterSet::Latin1;
  int m_messageNumber = 0;
  MessageAssembler m_assembler;
};

}  // namespace platform::astm
