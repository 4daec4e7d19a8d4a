#include "lis/manager/repeatedmessageguard.h"

#include "platform/astm/recordkeys.h"

namespace hostlink {

using namespace platform::astm;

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
  m_current = nullptr;
  m_patients = 0;
  m_orders = 0;
  m_patientMark.clear();
  m_orderMark.clear();
  if (!dctHeader) return;
  if (dctHeader->fieldText(HEADER_MESSAGE_ID).trimmed().isEmpty() &&
      dctHeader->fieldText(HEADER_DATETIME).trimmed().isEmpty())
    return;
  const QString identity = contentOf(dctHeader);
  if (!m_lastIdentity.isEmpty() && identity != m_lastIdentity) m_headersTellApart = true;
  m_lastIdentity = identity;
  if (!m_headersTellApart) return;
  for (Message& m : m_messages)
    if (m.identity == identity) {
      m_current = &m;
      return;
    }
  if (static_cast<int>(m_messages.size()) >= kMessagesRemembered) m_messages.pop_front();
  m_messages.push_back({identity, {}});
  m_current = &m_messages.back();
}

void RepeatedMessageGuard::beginPatient(const RecordPtr& dctPatient) {
  m_orders = 0;
  m_samples = 0;
  m_patientMark = QString::number(++m_patients) + QLatin1Char('\x1d') + contentOf(dctPatient);
  m_orderMark.clear();
}

void RepeatedMessageGuard::beginOrder(const RecordPtr& dctOrder) {
  m_orderMark = QString::number(++m_orders) + QLatin1Char('\x1d') + contentOf(dctOrder);
}

bool RepeatedMessageGuard::known(const QString& mark) const { return m_current && m_current->stored.contains(mark); }

void RepeatedMessageGuard::remember(const QString& mark) {
  if (m_current) m_current->stored.insert(mark);
}

}  // namespace hostlink
