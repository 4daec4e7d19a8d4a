#include "programs/export/exportresultsbusadaptor.h"

#include "platform/dbusclass/argumentcheck.h"

using platform::dbusclass::ArgumentCheck;

// A call of StartApp with its own arguments goes to the generated slot: one here has others.
void ExportResultsBusAdaptor::StartApp(const QDBusMessage& call) { ArgumentCheck::takes(m_bus, call, "iub"); }

void ExportResultsBusAdaptor::EndApp(const QDBusMessage& call) {
  if (ArgumentCheck::takes(m_bus, call, "")) ExportResultsAdaptor::EndApp();
}

int ExportResultsBusAdaptor::GetProcessID(const QDBusMessage& call) {
  return ArgumentCheck::takes(m_bus, call, "") ? ExportResultsAdaptor::GetProcessID() : 0;
}
