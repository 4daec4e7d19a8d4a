#pragma once
// Remembers, for the last messages the LIS sent, which of their orders and samples were stored, so
// that a message sent again whole (the LIS missed our last acknowledgement and repeats it) stores
// nothing twice, while whatever the first copy could not store is stored from the second.
//
// A message is known again by its header, and only where the LIS's headers tell its messages apart:
// the header must carry a message id or a time stamp, and the LIS must have sent two messages with
// different headers. A LIS whose header never changes (a fixed control id, no time) sends every
// message under one header, so a header seen before says nothing: each of its messages is taken as
// new, and the order download tells a copy by what the database holds and says so. Records are known
// by their place in the message and their whole content, so only the same record at the same place
// counts as a repeat.
#include "platform/astm/recorddictionary.h"

#include <QSet>
#include <QString>
#include <deque>

namespace hostlink {

class RepeatedMessageGuard {
 public:
  static constexpr int kMessagesRemembered = 32;

  void beginMessage(const platform::astm::RecordPtr& dctHeader);
  void beginPatient(const platform::astm::RecordPtr& dctPatient);
  void beginOrder(const platform::astm::RecordPtr& dctOrder);

  // The same order (sample) of the same message was stored from an earlier copy.
  bool orderStoredBefore() const { return known(orderMark()); }
  bool sampleStoredBefore() const { return known(sampleMark()); }
  void orderStored() { remember(orderMark()); }
  void sampleStored() { remember(sampleMark()); }
  // The same order of the same message was settled without a row of its own (held, a copy of an
  // answered order, a cancellation): a copy of the message settles it no second time.
  bool orderSettledBefore() const { return known(orderMark() + QLatin1Char('\x1c')); }
  void orderSettled() { remember(orderMark() + QLatin1Char('\x1c')); }
  // The order (a cancellation) took the patient record's sample off: its later orders make another,
  // which a copy of the message knows as such after nextSample.
  void sampleTakenOff() {
    remember(orderMark() + QLatin1Char('\x1b'));
    nextSample();
  }
  bool sampleTakenOffBefore() const { return known(orderMark() + QLatin1Char('\x1b')); }
  void nextSample() { ++m_samples; }

 private:
  struct Message {
    QString identity;
    QSet<QString> stored;
  };
  static QString contentOf(const platform::astm::RecordPtr& record);
  QString orderMark() const { return m_patientMark + QLatin1Char('\x1e') + m_orderMark; }
  QString sampleMark() const { return m_patientMark + QLatin1Char('\x1a') + QString::number(m_samples); }
  bool known(const QString& mark) const;
  void remember(const QString& mark);

  std::deque<Message> m_messages;  // newest last
  Message* m_current = nullptr;    // none: this message cannot be known again
  int m_patients = 0;
  int m_orders = 0;
  int m_samples = 0;  // samples of the current patient record taken off before its current one
  QString m_lastIdentity;           // the header of the LIS's last message
  bool m_headersTellApart = false;  // the LIS sent two messages with different headers
  QString m_patientMark;
  QString m_orderMark;
};

}  // namespace hostlink
