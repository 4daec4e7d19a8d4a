#pragma once
// What the report writer needs of the long patient layout, so that the editor never takes it away: the
// text boxes that show the report's fields, and the controls that the report's start reaches by name
// (its checked labels, the print date, the laboratory names, the range subreports). Printing stops at
// the first named control a layout lacks, and a field without its text box silently drops out of
// every printed report; so these controls can be moved, resized and re-captioned, never deleted.
#include <QString>

#include "platform/reporting/layout.h"

namespace layoutsmith {

class LayoutContract {
 public:
  // Why the control must stay in the layout; the empty text when it may go.
  static QString whyKept(const reporting::LayoutSection& section, const reporting::LayoutControl& control);
  // Why the report writer could not print the layout (the first control it would miss); the empty
  // text when nothing is missing.
  static QString missing(const reporting::ReportLayout& layout);
};

}  // namespace layoutsmith
