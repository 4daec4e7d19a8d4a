#pragma once
// EditReport's adaptor on the bus: the generated adaptor, and for each method a slot that takes the
// call alone, so that a call with arguments is answered InvalidArgs rather than UnknownMethod (see
// platform::dbusclass::ArgumentCheck).
#include "editreportadaptor.h"
#include "editreportintrospection.h"

#include <QDBusConnection>
#include <QDBusMessage>

class EditReportBusAdaptor : public EditReportAdaptor {
  Q_OBJECT
  // Qt reads the interface of an adaptor, and its description, from its own class.
  Q_CLASSINFO("D-Bus Interface", "org.varenlux.Layoutsmith.EditReport")
  Q_CLASSINFO("D-Bus Introspection", EditReportAdaptor_INTROSPECTION)

 public:
  // `bus` is the connection the object is served on (the answers to wrong calls go there).
  EditReportBusAdaptor(layoutsmith::EditReport* parent, QDBusConnection bus)
      : EditReportAdaptor(parent), m_bus(std::move(bus)) {}

 public slots:
  void DesignReportTab(const QDBusMessage& call);
  void PreviewReportTab(const QDBusMessage& call);
  void SetDesignerToolbars(const QDBusMessage& call);
  void Quit(const QDBusMessage& call);

 private:
  QDBusConnection m_bus;
};
