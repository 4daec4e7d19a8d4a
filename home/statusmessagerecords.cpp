#include "home/statusmessagerecords.h"

#include "instrument/datatype.h"

namespace frontdesk {

namespace {
bool isStatusRecord(int32_t eventId) {
  return eventId == instrument::ReagentVolume || eventId == instrument::ScreenInfo || eventId == instrument::TempInfo ||
         eventId == instrument::ResultInfo;
}
}  // namespace

bool StatusMessageRecords::begin(int32_t eventId, const QVariant& data) {
  // A status message begins with its raw text and ends with its result record.
  if (eventId == instrument::RawMessage) {
    m_failed = false;
    m_statusMessage = data.toString();
  }
  // The reagent volume opens a status message's records: a result record names the raw text of the
  // message whose screen data came before it in the same message, never an earlier one.
  if (eventId == instrument::ReagentVolume) m_resultMessage.clear();
  if (!isStatusRecord(eventId) || !m_failed) return true;
  if (eventId == instrument::ResultInfo) {
    m_failed = false;
    m_resultMessage.clear();
  }
  if (eventId == instrument::ScreenInfo) m_statusMessage.clear();
  return false;
}

void StatusMessageRecords::end(int32_t eventId, bool kept) {
  if (!kept && (isStatusRecord(eventId) || eventId == instrument::RawMessage)) m_failed = true;
  if (eventId == instrument::ResultInfo) m_failed = false;
  // The raw text names the tube load that follows it and the result record of the same message, and
  // no other: screen data or a result without a raw text of its own (the analyser's diagnostic mode)
  // belongs to no message that could come again.
  if (eventId == instrument::ScreenInfo) {
    m_resultMessage = m_statusMessage;
    m_statusMessage.clear();
  }
  if (eventId == instrument::ResultInfo) m_resultMessage.clear();
}

const QString& StatusMessageRecords::messageOf(int32_t eventId) const {
  static const QString none;
  if (eventId == instrument::ScreenInfo) return m_statusMessage;
  if (eventId == instrument::ResultInfo) return m_resultMessage;
  return none;
}

bool StatusMessageRecords::storedBefore(int32_t eventId) const {
  const QString& message = messageOf(eventId);
  return !message.isEmpty() && m_store.isStored && m_store.isStored(message, eventId);
}

void StatusMessageRecords::noteStored(int32_t eventId) const {
  const QString& message = messageOf(eventId);
  if (!message.isEmpty() && m_store.noteStored) m_store.noteStored(message, eventId);
}

}  // namespace frontdesk
