/*
 * Builds received messages from a stream of record texts. add opens a message at each header,
 * files the patient, order and query records that follow into it, and hands it on only when its
 * terminator arrives. Faults go into the same list of ReceivedItems, in the order they arise, and
 * take hands the whole list over. finish closes a reception, and a message still open at that
 * point becomes a fault. The open message and the stray-record flag carry state from one add call
 * to the next.
 */
#include "platform/astm/messageassembler.h"

#include "platform/astm/astmerror.h"
#include "platform/astm/recordcodec.h"
#include "platform/astm/recordtype.h"

namespace platform::astm {

void MessageAssembler::fault(int32_t number, const QString& text) {
  ReceivedItem item;
  item.errorNumber = number;
  item.fault = text;
  m_items.push_back(std::move(item));
}

// Reports the open message with the count of records taken so far (header included), then drops
// it; with no open message nothing is reported.
void MessageAssembler::cutOpenMessage(const QString& why) {
  if (!m_open) return;
  fault(AstmError::MessageIncomplete,
        QStringLiteral("A message from the LIS was cut after %1 records (%2) and was not taken").arg(m_recordsInOpen).arg(why));
  m_open.reset();
}

void MessageAssembler::add(const QByteArray& recordText) {
  QByteArray text = recordText;
  while (!text.isEmpty() && isRecordBlank(text.front())) text.remove(0, 1);
  if (text.isEmpty()) return;
  const char type = recordTypeOf(text);
  if (type == 'H') {
    // Any header ends the message before it, even a header that turns out to be unusable.
    cutOpenMessage(QStringLiteral("a new header came before the terminator"));
    m_reportedStray = false;
    const auto d = Delimiters::fromHeaderText(text);
    // The previous message is already cut here, so the records after a bad header count as strays
    // until the next good header.
    if (!d) {
      fault(AstmError::MessageMalformed,
            QStringLiteral("A header from the LIS has no usable delimiters: \"%1\"").arg(QString::fromLatin1(text.left(20))));
      return;
    }
    m_delimiters = *d;
    m_open = ReceivedMessage{};
    m_open->header = RecordCodec::decode(text, m_delimiters, m_characterSet);
    m_recordsInOpen = 1;
    return;
  }
  if (!m_open) {
    // Only the first stray record since the last header or finish is reported, so a run of them
    // gives one fault.
    if (!m_reportedStray) {
      fault(AstmError::MessageMalformed, QStringLiteral("Records from the LIS without a header were not taken"));
      m_reportedStray = true;
    }
    return;
  }
  ++m_recordsInOpen;
  switch (type) {
    case 'P':
      m_open->groups.push_back({RecordCodec::decode(text, m_delimiters, m_characterSet), RecordDictionary::create()});
      break;
    case 'O': {
      if (m_open->groups.empty()) m_open->groups.push_back({nullptr, RecordDictionary::create()});
      RecordPtr& orders = m_open->groups.back().orders;
      // Keys count on from the orders already in the group, so the third order gets "O3".
      orders->addChild(QStringLiteral("O%1").arg(orders->Count() + 1), RecordCodec::decode(text, m_delimiters, m_characterSet));
      break;
    }
    case 'Q':
      m_open->queries.push_back(RecordCodec::decode(text, m_delimiters, m_characterSet));
      break;
    case 'L':
      m_open->terminator = RecordCodec::decode(text, m_delimiters, m_characterSet);
      m_items.push_back(ReceivedItem{std::move(m_open), 0, QString()});
      // Moving out of the optional leaves it engaged, so it is reset; otherwise the next record
      // would be filed into an emptied message instead of counting as stray.
      m_open.reset();
      break;
    default: break;  // comments, results, manufacturer records: nothing for us here
  }
}

void MessageAssembler::finish(ReceptionEnd end) {
  switch (end) {
    case ReceptionEnd::Complete: cutOpenMessage(QStringLiteral("the LIS ended its session")); break;
    case ReceptionEnd::Cut: cutOpenMessage(QStringLiteral("the LIS fell silent")); break;
    // This fault is raised whether or not a message was open, and the open message gets no
    // incomplete fault of its own.
    case ReceptionEnd::OverLimit:
      m_open.reset();
      fault(AstmError::ReceptionTooLarge,
            QStringLiteral("A reception from the LIS went over %1 bytes and was refused; the message under way was not taken")
                .arg(LinkProtocol::kMaxReceptionBytes));
      break;
  }
  m_reportedStray = false;
}

std::vector<ReceivedItem> MessageAssembler::take() {
  std::vector<ReceivedItem> out;
  out.swap(m_items);
  return out;
}

}  // namespace platform::astm
