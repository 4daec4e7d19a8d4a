/*
 * Runs the long patient report as a preview and collects each failure instead of stopping. Every
 * step goes through attempt, which catches a platform error and stores its number, a trail naming
 * the step, and its description in m_errors. ReportStart clears those errors, reads fresh rows and
 * the configuration row, and writes the print date and laboratory names into the layout's
 * captions. DataInitialize declares the fields. FetchData relies on the rows ReportStart read, and
 * sets eof false only when a row really came. Error puts the kit's own errors into the same list.
 * Source puts the report manager behind three functions.
 */
#include "programs/layouteditor/previewreport.h"

#include "programs/layouteditor/layoutsmitherrors.h"

#include "formatting/resultformatwrapper.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/reportdocument.h"
#include "reports/patientlongrows.h"
#include "reports/reportmanager.h"

namespace layoutsmith {

using platform::ValueFormatter;
using platform::VariantConvert;

namespace {
const QString kClass = QStringLiteral("EditReport");
}

// Each function calls current on every use, so it uses whatever manager the owner holds at that
// moment, not at fromManager. With no manager it throws, and attempt records the error.
PreviewReport::Source PreviewReport::fromManager(const std::shared_ptr<docuforge::ReportManager>& manager) {
  // `manager` is the owner's member: whatever report writer it holds at the time of the call.
  auto current = [&manager]() -> docuforge::ReportManager& {
    if (!manager) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("report writer"));
    return *manager;
  };
  Source source;
  // Asks the manager anew for the PatientLong rows on every call.
  source.reportRows = [current] { return current().GetRecordset(globals::PatientLong, 0, 0, 0); };
  source.statusRow = [current] { return current().GetStatusData(); };
  source.results = [current] { return current().m_objResultFormatter.get(); };
  return source;
}

// Drops both record sets and leaves m_errors as it is.
void PreviewReport::release() {
  m_rsReportData.reset();
  m_rsStatusData.reset();
}

template <typename Body>
void PreviewReport::attempt(const char* step, Body&& body) {
  try {
    body();
  } catch (const platform::Error& error) {
    // Appends this class and the step to the error's trail, so an error raised inside the manager
    // still names the preview step; the run then goes on with its next step.
    m_errors.push_back({error.number(), error.source() + platform::trailEntry(kClass, QLatin1String(step)), error.description()});
  }
}

// Throws unless the configuration row was read and has a current row, so every setting read inside
// attempt turns into a recorded error instead of a null value.
QVariant PreviewReport::status(const QString& column) const {
  if (!m_rsStatusData || !m_rsStatusData->hasCurrentRow())
    throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("configuration row"));
  return m_rsStatusData->value(column);
}

void PreviewReport::ReportStart() {
  m_errors.clear();
  // Each run reads anew: a changed configuration or a new first sample shows in the next preview.
  m_rsReportData.reset();
  m_rsStatusData.reset();
  // Rows and configuration are read in separate attempts, so one can fail while the other still
  // loads; the date step below then fails alone when there is no configuration row.
  attempt("ReportStart", [&] { m_rsReportData = m_source.reportRows(); });
  attempt("ReportStart", [&] { m_rsStatusData = m_source.statusRow(); });
  // Appends the date after a hyphen to the layout's own lblDate caption, so a caption Printed
  // becomes Printed-<date and time>. A failure anywhere in this step leaves the caption unchanged.
  attempt("ReportStart", [&] {
    const int32_t dateFormat = VariantConvert::toLong(status(QStringLiteral("IC_DateFormat")));
    const int32_t timeFormat = VariantConvert::toLong(status(QStringLiteral("IC_TimeFormat")));
    // Date and time of one reading of the clock.
    const QString printed = ValueFormatter::FormatDateTime(platform::Clock::now(), timeFormat, 1, dateFormat);
    reporting::ReportControl label = m_report.Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblDate"));
    label.setCaption(label.Caption() + QLatin1Char('-') + printed);
  });
  QVariant laboratory = VariantConvert::null();  // a name that cannot be read leaves the layout's captions
  attempt("ReportStart", [&] { laboratory = status(QStringLiteral("IC_CompName")); });
  // The two captions are written in separate attempts, so a missing footer label does not stop the
  // header's name.
  if (!VariantConvert::isNull(laboratory)) {
    attempt("ReportStart", [&] {
      m_report.Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblLabName1")).setCaption(VariantConvert::toText(laboratory));
    });
    attempt("ReportStart", [&] {
      m_report.Sections(QStringLiteral("PageFooter")).Controls(QStringLiteral("lblLabName2")).setCaption(VariantConvert::toText(laboratory));
    });
  }
  m_report.setAskUser(false);
}

void PreviewReport::DataInitialize() {
  attempt("DataInitialize", [&] { docuforge::PatientLongRows::declareFields(m_report); });
}

// Returns at once, with eof untouched, when no rows were read or none are left.
void PreviewReport::FetchData(bool& eof) {
  if (!m_rsReportData || m_rsReportData->IsEOF()) return;
  // The position before the fetch is taken so that a real step forward can be told apart from a
  // delivery that did not move.
  const int before = m_rsReportData->position();
  bool delivered = false;
  attempt("FetchData", [&] {
    docuforge::PatientLongRows::Settings settings;
    settings.dateFormat = VariantConvert::toLong(status(QStringLiteral("IC_DateFormat")));
    settings.timeFormat = VariantConvert::toLong(status(QStringLiteral("IC_TimeFormat")));
    settings.printQualOnly = VariantConvert::toBoolean(status(QStringLiteral("IC_PrintQualOnly")));
    settings.decimalFormat = VariantConvert::toInteger(status(QStringLiteral("IC_DecimalFormat")));
    settings.unitsFromColumns = true;
    typesetter::ResultFormatWrapper* results = m_source.results ? m_source.results() : nullptr;
    if (!results) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("result formatter"));
    bool more = true;
    docuforge::PatientLongRows::fetch(m_report, *m_rsReportData, *results, settings, more);
    // delivered is true only when fetch cleared more; if fetch threw, it stays false.
    delivered = !more;
  });
  if (!delivered) return;  // the error is kept; `eof` stays as the kit set it and the data end
  // A delivery that left the position where it was would hand over the same row again, so it is
  // recorded and eof is left as it is. The number is 1-based: position 4 reports row 5.
  if (m_rsReportData->position() == before) {
    m_errors.push_back({kEditReportError, platform::trailEntry(kClass, QStringLiteral("FetchData")),
                        QStringLiteral("the report rows did not move on from row %1: the preview ends there").arg(before + 1)});
    return;
  }
  // Only here does the preview tell the caller that another row follows.
  eof = false;
}

// The kit's error joins the preview's own list with Error appended to its trail; the unnamed
// arguments are ignored.
void PreviewReport::Error(int32_t number, const QString& description, int32_t, const QString& source, const QString&, int32_t,
                          bool& cancelDisplay) {
  // The editor shows and logs it with the run's other errors; the kit shows nothing of its own.
  cancelDisplay = true;
  m_errors.push_back({number, source + platform::trailEntry(kClass, QStringLiteral("Error")), description});
}

}  // namespace layoutsmith
