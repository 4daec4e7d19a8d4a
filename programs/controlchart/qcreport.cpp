/*
 * Prints the QC data report. Print finds a destination, reads the reports folder from settings and
 * loads QCReport.rpx into a fresh ReportDocument. It binds the rows under Row-prefixed column
 * names, fills the matching parameter fields, runs the report and passes its pages to
 * ReportOutput. Every failure leaves through printFailed as a PrintFailed error. The one-argument
 * Print only finds the current printer and delegates with an empty subject.
 */
#include "programs/controlchart/qcreport.h"

#include "programs/controlchart/trendscopeerrors.h"

#include "platform/core/settingsstore.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/reportdocument.h"
#include "platform/reporting/reportoutput.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace trendscope {

namespace {

const QString kClass = QStringLiteral("QCReport");

[[noreturn]] void printFailed(const QString& procedure, const QString& what) {
  // The source text is the class name joined to the entry trailEntry builds for this class and
  // procedure.
  throw platform::Error(TrendscopeError::PrintFailed, kClass + platform::trailEntry(kClass, procedure), what);
}

// The data columns carry a prefix so that they never meet the parameters of the same name.
std::shared_ptr<reporting::DataTable> prefixed(const reporting::DataTable& rows) {
  QStringList columns;
  // A data column Result becomes RowResult, so it cannot collide with the Result parameter.
  for (const QString& column : rows.columns()) columns << QStringLiteral("Row") + column;
  auto table = std::make_shared<reporting::DataTable>(columns);
  for (int row = 0; row < rows.rowCount(); ++row) table->appendRow(rows.row(row));
  table->MoveFirst();
  return table;
}

}  // namespace

const QStringList& QCReport::parameterNames() {
  static const QStringList names = {
      QStringLiteral("Top Title"), QStringLiteral("Bottom Title"), QStringLiteral("Serial Number"),
      QStringLiteral("Lab Name"),  QStringLiteral("Included"),     QStringLiteral("TimeDateResulted"),
      QStringLiteral("Result"),    QStringLiteral("Z"),            QStringLiteral("KitLot"),
      QStringLiteral("AgnLot"),    QStringLiteral("TimeDateAdjustment"), QStringLiteral("OperatorID"),
      QStringLiteral("Comment"),   QStringLiteral("QCReport")};
  return names;
}

void QCReport::LoadParameters(reporting::ReportDocument& report, const Parameters& values) {
  for (const QString& field : report.Fields().names()) {
    // Names compare case-sensitively, so a field named result is left unset; a listed name with no
    // entry in values also keeps its current value.
    if (!parameterNames().contains(field, Qt::CaseSensitive)) continue;
    const auto value = values.find(field);
    if (value != values.end()) report.Fields().setValue(field, value->second);
  }
}

QString QCReport::Print(const reporting::DataTable& rows, const Parameters& values) {
  QString whyNone;
  const std::optional<reporting::PrintDestination> destination = reporting::PrinterChoice::current(whyNone);
  if (!destination) printFailed(QStringLiteral("Print"), QStringLiteral("no printer: %1").arg(whyNone));
  return Print(rows, values, *destination, {});
}

QString QCReport::Print(const reporting::DataTable& rows, const Parameters& values, const reporting::PrintDestination& destination,
                        const QString& subject) {
  // Checked before settings or layouts are touched, so a run without a GUI application fails at
  // once.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) printFailed(QStringLiteral("Print"), QStringLiteral("printing needs the program's window system"));
  const QString folder = platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("PATH_TO_REPORTS")).value_or(QString());
  if (folder.isEmpty()) printFailed(QStringLiteral("Print"), QStringLiteral("the setting Paths/PATH_TO_REPORTS names no reports folder"));
  try {
    reporting::ReportDocument report;
    report.LoadLayout(folder + QStringLiteral("QCReport.rpx"));
    report.setAskUser(false);
    report.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport")).setRecordset(prefixed(rows));
    LoadParameters(report, values);
    report.Run();
    return reporting::ReportOutput::send(report.pages(), destination, subject);
  } catch (const platform::Error& error) {
    // Rewraps the inner error so callers always see PrintFailed with the inner description;
    // printFailed never returns, so control cannot fall off the end.
    printFailed(QStringLiteral("Print"), error.description());
  }
}

}  // namespace trendscope
