/*
 * Prepares a report layout before its first row and undoes that after its last, choosing the work
 * by the layout's base name. Most actions are wrapped in trail::step, so each caption, date or
 * title is its own action that can be passed over without stopping the rest. kCaptions drives both
 * the caption check at the start and the list of named controls, so the two cannot drift apart.
 * end must follow start, because it detaches or releases what start attached.
 */
#include "reports/reportstartstep.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/reportdocument.h"
#include "reports/errortrail.h"
#include "reports/qcmessagelists.h"
#include "reports/rangesubreports.h"

namespace docuforge {

using trail::step;

using platform::ValueFormatter;
using platform::VariantConvert;

namespace {

// label and section locate the control, text is its number in the text catalogue, and upper says
// whether that text is upper-cased before it is compared.
struct Caption {
  const char* label;
  const char* section;
  int32_t text;
  bool upper;
};

// The captions of the long patient layout and the texts they stand for, in the order visited.
const Caption kCaptions[] = {
    {"Label35", "PageHeader", 969, true},      {"Label5", "GroupHeader1", 988, true},   {"Label6", "PageHeader", 29, true},
    {"Label21", "GroupHeader1", 389, true},    {"Label7", "PageHeader", 393, true},     {"Label18", "GroupHeader1", 538, true},
    {"Label8", "GroupHeader1", 455, true},     {"Label19", "GroupHeader1", 587, true},  {"Label20", "GroupHeader1", 238, true},
    {"Label10", "GroupHeader1", 968, true},    {"Label22", "GroupHeader1", 146, true},  {"Label32", "GroupHeader1", 283, true},
    {"Label30", "GroupHeader1", 401, true},    {"Label36", "GroupFooter1", 997, true},  {"Label26", "GroupHeader1", 967, true},
    {"Label27", "GroupHeader1", 1015, true},   {"Label28", "GroupHeader1", 970, true},  {"Label29", "GroupHeader1", 505, true},
    {"Label31", "GroupHeader1", 117, true},    {"lblLabName1", "PageHeader", 986, false}, {"lblDate", "PageHeader", 1001, false},
    {"lblPage", "PageFooter", 991, false},     {"lblLabName2", "PageFooter", 986, false}};

void startPatientLong(const ReportStartStep::Print& print) {
  reporting::ReportDocument& report = *print.report;
  // The labels print the captions of the layout, in the language it was written in; a caption that
  // is the text of its number is written back as that text.
  for (const Caption& caption : kCaptions) {
    // Each caption gets three separate steps, so a type mismatch reading one label or one text
    // skips only that step.
    QString current;
    QString text;
    step([&] { current = report.Sections(QLatin1String(caption.section)).Controls(QLatin1String(caption.label)).Caption(); });
    step([&] { text = caption.upper ? print.texts->GetText(caption.text).toUpper() : print.texts->GetText(caption.text); });
    step([&] {
      // The comparison is exact: with upper set, a label reading "Date" does not equal the
      // upper-cased "DATE" and is left unchanged.
      if (current == text) report.Sections(QLatin1String(caption.section)).Controls(QLatin1String(caption.label)).setCaption(text);
    });
  }
  step([&] {
    reporting::ReportControl date = report.Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblDate"));
    // Both formats are read as longs from the configuration row's columns, then passed to the
    // formatter.
    const int32_t dateFormat = VariantConvert::toLong(print.status(QStringLiteral("IC_DateFormat")));
    const int32_t timeFormat = VariantConvert::toLong(print.status(QStringLiteral("IC_TimeFormat")));
    // Date and time of one reading of the clock.
    date.setCaption(date.Caption() + QLatin1Char('-') +
                    ValueFormatter::FormatDateTime(platform::Clock::now(), timeFormat, 1, dateFormat));
  });
  step([&] {
    const QVariant laboratory = print.status(QStringLiteral("IC_CompName"));
    // With no laboratory name, both labels keep the captions of the layout.
    if (VariantConvert::isNull(laboratory)) return;
    report.Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblLabName1")).setCaption(VariantConvert::toText(laboratory));
    report.Sections(QStringLiteral("PageFooter")).Controls(QStringLiteral("lblLabName2")).setCaption(VariantConvert::toText(laboratory));
  });
  // This call is not wrapped in a step, so any error it raises, a type mismatch included, leaves
  // start at once.
  print.placeRanges();
}

// Title and messages into the Detail section of one rule subreport.
void writeMessages(const ReportStartStep::Print& print, const QString& control, int32_t title, const QStringList& messages) {
  // An empty list leaves the subreport untouched, its title included.
  if (messages.isEmpty()) return;
  const std::shared_ptr<reporting::ReportDocument> subreport =
      print.report->Sections(QStringLiteral("GroupFooter1")).Controls(control).object();
  // The control must already hold its subreport, which startVerdictors attaches before calling
  // here.
  if (!subreport) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("ReportStartStep"));
  reporting::ReportSection detail = subreport->Sections(QStringLiteral("Detail"));
  step([&] { detail.Controls(QStringLiteral("lblTitle")).setText(print.texts->GetText(title)); });
  reporting::ReportControl field = detail.Controls(QStringLiteral("fldMessage"));
  int32_t& index = *print.rowIndex;
  // The shared row index runs from 1 to the count and ends one past it. The messages are appended
  // with a CRLF after each, e.g. "A" and "B" on an empty field give "A\r\nB\r\n".
  for (index = 1; index <= messages.size(); ++index)
    step([&] { field.setText(field.Text() + messages.at(index - 1) + QStringLiteral("\r\n")); });
}

void startVerdictors(const ReportStartStep::Print& print) {
  reporting::ReportSection footer = print.report->Sections(QStringLiteral("GroupFooter1"));
  // The subreports are attached first, because writeMessages reads them back out of these
  // controls.
  footer.Controls(QStringLiteral("SubRulesFailed")).setObject(print.qcSubreport(QStringLiteral("VerdictorsFailed")));
  footer.Controls(QStringLiteral("SubRulesNotEval")).setObject(print.qcSubreport(QStringLiteral("VerdictorsNotEval")));
  writeMessages(print, QStringLiteral("SubRulesFailed"), 1428, print.messages->failedMessages());
  writeMessages(print, QStringLiteral("SubRulesNotEval"), 1429, print.messages->notEvaluatedMessages());
}

}  // namespace

// The list holds every caption of kCaptions, followed by the range subreport controls of
// GroupFooter1 numbered 1 to RangeSubreports::kSubreports.
std::vector<ReportStartStep::NamedControl> ReportStartStep::patientLongControls() {
  std::vector<NamedControl> controls;
  for (const Caption& caption : kCaptions)
    controls.push_back({QLatin1String(caption.section), QLatin1String(caption.label)});
  for (int n = 1; n <= RangeSubreports::kSubreports; ++n)
    controls.push_back({QStringLiteral("GroupFooter1"), RangeSubreports::controlName(n)});
  return controls;
}

void ReportStartStep::start(const Print& print) {
  // A manager whose construction failed has no text server; a QC rules report whose messages were
  // never built has no lists.
  if (!print.texts || (print.reportName == u"Verdictors" && !print.messages))
    throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("ReportStartStep"));
  // These are two independent tests; a name matching neither still reaches setAskUser.
  if (print.reportName == u"PatientLong") startPatientLong(print);
  if (print.reportName == u"Verdictors") startVerdictors(print);
  // This is reached only when nothing above raised.
  print.report->setAskUser(false);
}

void ReportStartStep::end(const Print& print) {
  // Any other name has nothing to undo.
  if (print.reportName == u"PatientLong") RangeSubreports::release(*print.report);
  if (print.reportName == u"Verdictors") {
    reporting::ReportSection footer = print.report->Sections(QStringLiteral("GroupFooter1"));
    // Clearing the objects detaches both QC subreports that start attached.
    footer.Controls(QStringLiteral("SubRulesFailed")).setObject(nullptr);
    footer.Controls(QStringLiteral("SubRulesNotEval")).setObject(nullptr);
  }
}

}  // namespace docuforge
