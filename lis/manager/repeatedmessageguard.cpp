/*
 * Tells, record by record, whether a message repeats the LIS's last one, and which of its orders
 * and samples were stored before. beginMessage must come first for each message: it moves the
 * current message to m_last and decides whether a new one can be known at all. beginPatient and
 * beginOrder then feed the records in order through nextRecord, which keeps m_copyOfLast true only
 * while every record matches. Marks built from the record ordinals and contents go through known
 * and remember.
 */
#include "lis/manager/repeatedmessageguard.h"

#include "platform/astm/recordkeys.h"

namespace hostlink {

using namespace platform::astm;

// Each field is written as its number or name, then "=", then its text and '\x1f'; a null record
// gives an empty string.
QString RepeatedMessageGuard::contentOf(const RecordPtr& record) {
  QString text;
  if (!record) return text;
  for (const auto& [key, item] : *record) {
    text += std::holds_alternative<int32_t>(key) ? QString::number(std::get<int32_t>(key)) : std::get<QString>(key);
    text += QLatin1Char('=') + RecordDictionary::itemText(item) + QLatin1Char('\x1f');
  }
  return text;
}

void RepeatedMessageGuard::beginMessage(const RecordPtr& dctHeader) {
  // The message before is the LIS's last one now, whether or not it was itself a copy; one that could not
  // be known again leaves none to be copied.
  m_last = std::move(m_current);
  m_copyOfLast = false;
  m_patients = 0;
  m_orders = 0;
  m_patientMark.clear();
  m_orderMark.clear();
  // A null header leaves m_current empty, so nothing in this message is known or remembered.
  if (!dctHeader) return;
  if (dctHeader->fieldText(HEADER_MESSAGE_ID).trimmed().isEmpty() &&
      dctHeader->fieldText(HEADER_DATETIME).trimmed().isEmpty()) {
    m_last.reset();
    return;
  }
  const QString header = contentOf(dctHeader);
  // Sticky: once two consecutive headers differ, headers count as telling messages apart for the
  // rest of the guard's life.
  if (!m_lastHeader.isEmpty() && header != m_lastHeader) m_headersTellApart = true;
  m_lastHeader = header;
  if (!m_headersTellApart) {
    m_last.reset();
    return;
  }
  m_current = std::make_unique<Message>();
  m_current->header = header;
  m_copyOfLast = m_last && m_last->header == header;
}

void RepeatedMessageGuard::nextRecord(const QString& content) {
  if (!m_current) return;
  m_current->records << content;
  const qsizetype place = m_current->records.size() - 1;
  // Once false it stays false. m_last is only read while m_copyOfLast is true, which requires
  // m_last to have been non-null at beginMessage.
  m_copyOfLast = m_copyOfLast && place < m_last->records.size() && m_last->records.at(place) == content;
}

void RepeatedMessageGuard::beginPatient(const RecordPtr& dctPatient) {
  m_orders = 0;
  m_samples = 0;
  const QString content = contentOf(dctPatient);
  nextRecord(QLatin1Char('P') + content);
  // For example, the second patient record gives "2\x1d" followed by its content; order marks
  // restart with each patient.
  m_patientMark = QString::number(++m_patients) + QLatin1Char('\x1d') + content;
  m_orderMark.clear();
}

void RepeatedMessageGuard::beginOrder(const RecordPtr& dctOrder) {
  const QString content = contentOf(dctOrder);
  nextRecord(QLatin1Char('O') + content);
  m_orderMark = QString::number(++m_orders) + QLatin1Char('\x1d') + content;
}

bool RepeatedMessageGuard::known(const QString& mark) {
  // A mark found is copied into the current message, so a third copy of the message knows it too.
  if (!m_current || !m_copyOfLast || !m_last->stored.contains(mark)) return false;
  m_current->stored.insert(mark);
  return true;
}

void RepeatedMessageGuard::remember(const QString& mark) {
  if (m_current) m_current->stored.insert(mark);
}

}  // namespace hostlink
