/*
 * Writes outgoing messages as lists of record texts. The constructor encodes one header from the
 * given header dictionary, message id and time stamp, and every message reuses it. results walks
 * the patient, order and result dictionaries nested under text keys, numbers each record with
 * numbered and encodes it; query wraps a single query record. Both end with the same fixed
 * terminator. The delimiters and character set fixed at construction apply to every record
 * written.
 */
#include "platform/astm/messagewriter.h"

#include "platform/astm/astmerror.h"
#include "platform/astm/recordcodec.h"
#include "platform/astm/recordkeys.h"

namespace platform::astm {

namespace {
// Source name given with each AstmError raised here.
const QString kSource = QStringLiteral("ASTMRecordManager");
}

MessageWriter::MessageWriter(const RecordDictionary& header, const QString& messageId, const QDateTime& stamp,
                             CharacterSet set)
    : m_characterSet(set) {
  // Every record is encoded with the delimiters the header names, so a header without usable ones
  // is refused here.
  const auto d = Delimiters::fromDefinition(header.fieldText(HEADER_DELIMITERS));
  if (!d) {
    throw AstmError::make(AstmError::InvalidRecord, kSource,
                          QStringLiteral("The header's delimiters \"%1\" cannot be used")
                              .arg(header.fieldText(HEADER_DELIMITERS)));
  }
  m_delimiters = *d;
  RecordDictionary h;
  // The standard header keys are rebuilt in order. Type, message id and stamp (as the fourteen
  // digits of yyyyMMddHHmmss) always come from the writer; the other keys are copied only when the
  // caller set them.
  for (int32_t key = HEADER_RECORD_TYPE; key <= HEADER_DATETIME; ++key) {
    if (key == HEADER_RECORD_TYPE) h.addField(key, QStringLiteral("H"));
    else if (key == HEADER_MESSAGE_ID) h.addField(key, messageId);
    else if (key == HEADER_DATETIME) h.addField(key, stamp.toString(QStringLiteral("yyyyMMddHHmmss")));
    else if (header.hasField(key)) h.addField(key, header.Item(RecordKey(key)));
  }
  // Keys past the standard's fourteen fields go on as they were given.
  for (const auto& [key, item] : header) {
    if (std::holds_alternative<int32_t>(key) && std::get<int32_t>(key) > HEADER_DATETIME) h.Add(key, item);
  }
  m_header = RecordCodec::encode('H', h, m_delimiters, m_characterSet);
}

RecordPtr MessageWriter::numbered(const RecordDictionary& record, char type, int sequence) {
  auto copy = RecordDictionary::create();
  copy->addField(0, QString(QLatin1Char(type)));
  copy->addField(1, QString::number(sequence));
  for (const auto& [key, item] : record) {
    // Keys 0 and 1 are replaced by type and sequence, negative keys are dropped too, and text keys
    // hold child records, which children reads separately.
    if (std::holds_alternative<int32_t>(key) && std::get<int32_t>(key) <= 1) continue;
    if (std::holds_alternative<QString>(key)) continue;
    copy->Add(key, item);
  }
  return copy;
}

// Children come in the dictionary's iteration order; an item under a matching key that is not a
// record raises InvalidRecord.
std::vector<RecordPtr> MessageWriter::children(const RecordDictionary& record, QChar prefix, const char* what) {
  std::vector<RecordPtr> out;
  for (const auto& [key, item] : record) {
    if (!std::holds_alternative<QString>(key) || !std::get<QString>(key).startsWith(prefix)) continue;
    RecordPtr child = RecordDictionary::recordIn(item);
    if (!child) {
      throw AstmError::make(AstmError::InvalidRecord, kSource,
                            QStringLiteral("The %1 under \"%2\" is not a record").arg(QLatin1String(what), std::get<QString>(key)));
    }
    out.push_back(child);
  }
  return out;
}

QByteArray MessageWriter::terminator() const {
  // A fixed terminator with sequence 1 and code N, identical for every message.
  RecordDictionary l;
  l.addField(0, QStringLiteral("L"));
  l.addField(1, QStringLiteral("1"));
  l.addField(2, QStringLiteral("N"));
  return RecordCodec::encode('L', l, m_delimiters, m_characterSet);
}

OutgoingMessage MessageWriter::results(const RecordDictionary& message) const {
  OutgoingMessage out;
  out.records << m_header;
  int patientNumber = 0;
  // Numbering restarts per parent: patients count through the message, orders start again at 1 for
  // each patient, and results for each order.
  for (const RecordPtr& patient : children(message, QLatin1Char('P'), "patient")) {
    out.records << RecordCodec::encode('P', *numbered(*patient, 'P', ++patientNumber), m_delimiters, m_characterSet);
    int orderNumber = 0;
    for (const RecordPtr& order : children(*patient, QLatin1Char('O'), "order")) {
      out.records << RecordCodec::encode('O', *numbered(*order, 'O', ++orderNumber), m_delimiters, m_characterSet);
      int resultNumber = 0;
      for (const RecordPtr& result : children(*order, QLatin1Char('R'), "result")) {
        out.records << RecordCodec::encode('R', *numbered(*result, 'R', ++resultNumber), m_delimiters, m_characterSet);
        // The index is that of the record just appended: with the header at 0, the first patient
        // at 1 and the first order at 2, the first result is at 3.
        out.results.push_back({static_cast<int>(out.records.size() - 1), result->fieldText(RESULT_RECORD_KEY)});
      }
    }
  }
  out.records << terminator();
  return out;
}

OutgoingMessage MessageWriter::query(const RecordDictionary& queryRecord) const {
  OutgoingMessage out;
  // A query message always has exactly three records, with its query numbered 1.
  out.records << m_header << RecordCodec::encode('Q', *numbered(queryRecord, 'Q', 1), m_delimiters, m_characterSet) << terminator();
  return out;
}

}  // namespace platform::astm
