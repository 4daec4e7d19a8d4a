#pragma once
// Collects the records of one reception into messages. A message runs from its header to its
// terminator; only a whole message is handed on, so a cut message takes no effect and the LIS
// can send it again. Orders are grouped under the patient record before them (orders before any
// patient form a group of their own). Query records are kept with the message, so that its receiver
// can say what the LIS asked for; comment, result and other records are passed over.
#include "platform/astm/characterset.h"
#include "platform/astm/delimiters.h"
#include "platform/astm/linkprotocol.h"
#include "platform/astm/recorddictionary.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace platform::astm {

struct ReceivedMessage {
  struct Group {
    RecordPtr patient;  // null for orders without a patient record
    RecordPtr orders;   // order records under "O1", "O2", ...
  };
  RecordPtr header;
  std::vector<Group> groups;
  RecordPtr terminator;
  std::vector<RecordPtr> queries;  // the message's query records, in order
};

struct ReceivedItem {
  std::optional<ReceivedMessage> message;
  int32_t errorNumber = 0;  // a fault in place of a message
  QString fault;
};

class MessageAssembler {
 public:
  // The character set the records are read in (Latin-1 unless set).
  void setCharacterSet(CharacterSet set) { m_characterSet = set; }
  void add(const QByteArray& recordText);
  // The reception is over: a message still open was cut. A reception refused for its size is one
  // fault of its own, whatever it held of an unfinished message.
  void finish(ReceptionEnd end);
  std::vector<ReceivedItem> take();

 private:
  void fault(int32_t number, const QString& text);
  void cutOpenMessage(const QString& why);

  std::vector<ReceivedItem> m_items;
  std::optional<ReceivedMessage> m_open;
  Delimiters m_delimiters;
  CharacterSet m_characterSet = CharacterSet::Latin1;
  int m_recordsInOpen = 0;
  bool m_reportedStray = false;
};

}  // namespace platform::astm
