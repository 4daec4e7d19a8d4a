#pragma once
// ExportResults's adaptor on the bus: the generated adaptor, and for each method a slot that takes the
// call alone, so that a call with arguments of other types is answered InvalidArgs rather than
// UnknownMethod (see platform::dbusclass::ArgumentCheck).
#include "exportresultsadaptor.h"
#include "exportresultsintrospection.h"

#include <QDBusConnection>
#include <QDBusMessage>

class ExportResultsBusAdaptor : public ExportResultsAdaptor {
  Q_OBJECT
  // Qt reads the interface of an adaptor, and its description, from its own class.
  Q_CLASSINFO("D-Bus Interface", "org.varenlux.Outfeed.ExportResults")
  Q_CLASSINFO("D-Bus Introspection", ExportResultsAdaptor_INTROSPECTION)

 public:
  // `bus` is the connection the object is served on (the answers to wrong calls go there).
  ExportResultsBusAdaptor(outfeed::ExportResults* parent, QDBusConnection bus)
      : ExportResultsAdaptor(parent), m_bus(std::move(bus)) {}

 public slots:
  void StartApp(const QDBusMessage& call);
  void EndApp(const QDBusMessage& call);
  int GetProcessID(const QDBusMessage& call);

 private:
  QDBusConnection m_bus;
};
