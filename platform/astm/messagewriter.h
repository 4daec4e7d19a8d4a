#pragma once
// Turns what the record manager is given into the record texts of one message: the header from
// SetHeaderRecord with the layer's record type, message id and time stamp; then the patient,
// order and result records of an upload, or the query; then the terminator. The writer numbers
// the records: patients from 1 in the message, orders from 1 under each patient, results from 1
// under each order.
#include "platform/astm/characterset.h"
#include "platform/astm/delimiters.h"
#include "platform/astm/recorddictionary.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

namespace platform::astm {

struct OutgoingMessage {
  struct ResultRecord {
    int recordIndex;  // in `records`
    QString key;      // the result's RESULT_RECORD_KEY as text
  };
  QList<QByteArray> records;  // without their CR
  std::vector<ResultRecord> results;
};

class MessageWriter {
 public:
  // Raises AstmError::InvalidRecord when the header's delimiters cannot be used.
  // The records are written in the character set.
  MessageWriter(const RecordDictionary& header, const QString& messageId, const QDateTime& stamp,
                CharacterSet set = CharacterSet::Latin1);

  // `message`: patient records under text keys beginning with "P", each holding its orders under
  // "O..." keys, each order its result under "R..." keys, all in insertion order.
  OutgoingMessage results(const RecordDictionary& message) const;
  OutgoingMessage query(const RecordDictionary& queryRecord) const;
  const Delimiters& delimiters() const { return m_delimiters; }

 private:
  static RecordPtr numbered(const RecordDictionary& record, char type, int sequence);
  static std::vector<RecordPtr> children(const RecordDictionary& record, QChar prefix, const char* what);
  QByteArray terminator() const;

  Delimiters m_delimiters;
  CharacterSet m_characterSet;
  QByteArray m_header;
};

}  // namespace platform::astm
