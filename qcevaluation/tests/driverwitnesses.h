#pragma once
// What the QC rule evaluation leaves outside the database: the error events it publishes and the
// reports it asks the report writer for.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/core/eventchannel.h"
#include "reports/ireportmanager.h"

namespace verdictors::testing {

class ErrorWitness : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t lEventID, QVariant& vData) override {
    const platform::ErrorEventData* error = globals::recordIn<platform::ErrorEventData>(vData);
    events << QStringLiteral("%1 %2 [%3] [%4]")
                  .arg(lEventID)
                  .arg(error ? QString::number(static_cast<uint32_t>(error->Number), 16) : QStringLiteral("?"))
                  .arg(error ? error->Source : QString())
                  .arg(error ? error->AdditionalString : QString());
    if (raiseOnEvent) throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QStringLiteral("Monitor"), QString());
    return true;
  }

  // "9 80047e3b [Verdictors::LogFailedMessage] [TSH]": event, number in hex, source, additional text.
  QStringList events;
  bool raiseOnEvent = false;
};

class ReportWitness : public docuforge::IReportManager {
 public:
  void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, const QVariantList* colReport, double dtStart,
                   double dtEnd) override {
    requests << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(enReportName)
                    .arg(lRecordID)
                    .arg(colReport ? QStringLiteral("rows") : QStringLiteral("none"))
                    .arg(dtStart)
                    .arg(dtEnd);
    if (failure) throw *failure;
  }

  // "14 77 none 0 0": report name, record id, rows, start and end date.
  QStringList requests;
  std::optional<platform::Error> failure;
};

}  // namespace verdictors::testing
