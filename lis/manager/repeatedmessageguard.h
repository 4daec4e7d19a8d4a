#pragma once
// Remembers, for the last messages the LIS sent, which of their orders and samples were stored, so
// that a message sent again whole (the LIS missed our last acknowledgement and repeats it) stores
// nothing twice, while whatever the first copy could not store is stored from the second.
//
// A message is known again by its header, which must carry a message id or a time stamp: without
// either two equal messages cannot be told from two equal orders, and both are stored. Records are
// known by their place in the message and their whole content, so only the same record at the same
// place counts as a repeat.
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

 private:
  struct Message {
    QString identity;
    QSet<QString> stored;
  };
  static QString contentOf(const platform::astm::RecordPtr& record);
  QString orderMark() const { return m_patientMark + QLatin1Char('\x1e') + m_orderMark; }
  QString sampleMark() const { return m_patientMark; }
  bool known(const QString& mark) const;
  void remember(const QString& mark);

  std::deque<Message> m_messages;  // newest last
  Message* m_current = nullptr;    // none: this message cannot be known again
  int m_patients = 0;
  int m_orders = 0;
  QString m_patientMark;
  QString m_orderMark;
};

}  // namespace hostlink
