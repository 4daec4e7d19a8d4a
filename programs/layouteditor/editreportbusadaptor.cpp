#include "programs/layouteditor/editreportbusadaptor.h"

#include "platform/dbusclass/argumentcheck.h"

using platform::dbusclass::ArgumentCheck;

// Every method takes no arguments: each right call comes here too and goes on to the generated slot.
void EditReportBusAdaptor::DesignReportTab(const QDBusMessage& call) {
  if (ArgumentCheck::takes(m_bus, call, "")) EditReportAdaptor::DesignReportTab();
}

void EditReportBusAdaptor::PreviewReportTab(const QDBusMessage& call) {
  if (ArgumentCheck::takes(m_bus, call, "")) EditReportAdaptor::PreviewReportTab();
}

void EditReportBusAdaptor::SetDesignerToolbars(const QDBusMessage& call) {
  if (ArgumentCheck::takes(m_bus, call, "")) EditReportAdaptor::SetDesignerToolbars();
}

void EditReportBusAdaptor::Quit(const QDBusMessage& call) {
  if (ArgumentCheck::takes(m_bus, call, "")) EditReportAdaptor::Quit();
}
