#pragma once
// Remembers, for the LIS's last message, which of its orders and samples were stored, so that the
// message sent again whole (the LIS missed our last acknowledgement and repeats it) stores nothing
// twice, while whatever the first copy could not store is stored from the second.
//
// A message is a copy only when its content is: the same header as the LIS's last message and, record
// by record, the same patient and order records in the same places. A header alone proves nothing: a LIS
// whose control id cycles (1 to 10, no time), a LIS restarted to id 1, or two messages in one second
// reuse a header for new content, and a message between the two (a cancellation, say) makes the same
// content new again. Records are compared as they come: a record is known from the last message only
// while every record before it matched, so the first record that differs makes the rest of the message
// new. The header must carry a message id or a time stamp, and the LIS must have sent two messages with
// different headers: a LIS whose header never changes (a fixed control id, no time) sends every message
// under one header, so each of its messages is taken as new, and the order download tells a copy by what
// the database holds and says so.
#include "platform/astm/recorddictionary.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace hostlink {

class RepeatedMessageGuard {
 public:
  void beginMessage(const platform::astm::RecordPtr& dctHeader);
  void beginPatient(const platform::astm::RecordPtr& dctPatient);
  void beginOrder(const platform::astm::RecordPtr& dctOrder);

  // The same order (sample) of the same message was stored from an earlier copy.
  bool orderStoredBefore() { return known(orderMark()); }
  bool sampleStoredBefore() { return known(sampleMark()); }
  void orderStored() { remember(orderMark()); }
  void sampleStored() { remember(sampleMark()); }
  // The same order of the same message was settled without a row of its own (held, a copy of an
  // answered order, a cancellation): a copy of the message settles it no second time.
  bool orderSettledBefore() { return known(orderMark() + QLatin1Char('\x1c')); }
  void orderSettled() { remember(orderMark() + QLatin1Char('\x1c')); }
  // The order (a cancellation) took the patient record's sample off: its later orders make another,
  // which a copy of the message knows as such after nextSample.
  void sampleTakenOff() {
    remember(orderMark() + QLatin1Char('\x1b'));
    nextSample();
  }
  bool sampleTakenOffBefore() { return known(orderMark() + QLatin1Char('\x1b')); }
  void nextSample() { ++m_samples; }

 private:
  struct Message {
    QString header;
    QStringList records;  // patient and order records, in their order
    QSet<QString> stored;
  };
  static QString contentOf(const platform::astm::RecordPtr& record);
  // The record is the message's next one: the message stays a copy of the last one only while it matches.
  void nextRecord(const QString& content);
  QString orderMark() const { return m_patientMark + QLatin1Char('\x1e') + m_orderMark; }
  QString sampleMark() const { return m_patientMark + QLatin1Char('\x1a') + QString::number(m_samples); }
  // Known from the copy's earlier message; then this message knows it too, for a copy of its own.
  bool known(const QString& mark);
  void remember(const QString& mark);

  std::unique_ptr<Message> m_last;     // the LIS's last message that can be known again
  std::unique_ptr<Message> m_current;  // none: this message cannot be known again
  bool m_copyOfLast = false;           // every record so far is the last message's at its place
  int m_patients = 0;
  int m_orders = 0;
  int m_samples = 0;  // samples of the current patient record taken off before its current one
  QString m_lastHeader;             // the header of the LIS's last message
  bool m_headersTellApart = false;  // the LIS sent two messages with different headers
  QString m_patientMark;
  QString m_orderMark;
};

}  // namespace hostlink
