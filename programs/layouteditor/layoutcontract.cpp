/*
 * Decides which controls of a layout the report writer depends on by matching them against two
 * lists kept on the report side: the field names of the long patient rows and the controls the
 * report's start reaches by section and name. whyKept checks one control against both lists and
 * returns the first reason it finds. missing walks the named controls over a whole layout and
 * stops at the first one that is absent. Every name comparison ignores letter case.
 */
#include "programs/layouteditor/layoutcontract.h"

#include "programs/layouteditor/layoutsmithtexts.h"
#include "reports/patientlongrows.h"
#include "reports/reportstartstep.h"

namespace layoutsmith {

namespace {

// A layout control whose name differs from the list only in letter case still counts as present,
// and it is still protected.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString LayoutContract::whyKept(const reporting::LayoutSection& section, const reporting::LayoutControl& control) {
  // Only a text box with a bound field is checked against the field list, so a label whose name
  // matches a field name is not kept by this rule.
  if (control.kind == reporting::ControlKind::TextBox && !control.field.isEmpty()) {
    for (const QString& field : docuforge::PatientLongRows::fieldNames())
      if (sameName(field, control.field))
        return LayoutsmithText::said(LayoutsmithText::ShowsField).arg(control.name, field);
  }
  // A control of any kind is kept when both its section and its name match; the same name in
  // another section does not count.
  for (const docuforge::ReportStartStep::NamedControl& named : docuforge::ReportStartStep::patientLongControls())
    if (sameName(named.section, section.name) && sameName(named.control, control.name))
      return LayoutsmithText::said(LayoutsmithText::FilledWhenPrinted).arg(control.name);
  return {};
}

QString LayoutContract::missing(const reporting::ReportLayout& layout) {
  for (const docuforge::ReportStartStep::NamedControl& named : docuforge::ReportStartStep::patientLongControls()) {
    const reporting::LayoutSection* section = layout.section(named.section);
    // A missing section is reported before any of its controls, and the message names the control
    // that needed it.
    if (!section) return QStringLiteral("the layout has no section %1 (the report writer needs its %2)").arg(named.section, named.control);
    const bool found = std::any_of(section->controls.begin(), section->controls.end(),
                                   [&](const reporting::LayoutControl& control) { return sameName(control.name, named.control); });
    if (!found) return QStringLiteral("section %1 has no control %2, which the report writer fills in").arg(named.section, named.control);
  }
  return {};
}

}  // namespace layoutsmith
