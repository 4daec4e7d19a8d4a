#pragma once
// A report layout as plain values: page set-up, the declared fields and the sections with their
// controls, all measured in millimetres from the top left of the page body or of the section. The
// loader makes one from a layout file, the writer saves one, and the report object keeps a copy whose
// control properties the report events may change while a report runs. Nothing here paints.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/reporting/expression.h"

namespace reporting {

enum class ControlKind { Label, TextBox, Line, Box, Subreport, DataControl };
enum class TextAlign { Left, Center, Right };

struct FontSpec {
  QString family = QStringLiteral("DejaVu Sans");
  double size = 9.0;  // points
  bool bold = false;
  bool italic = false;
  bool operator==(const FontSpec&) const = default;
};

struct LayoutControl {
  ControlKind kind = ControlKind::Label;
  QString name;
  // Box, label, text box, subreport: the rectangle. Line: from (x, y) to (x2, y2).
  double x = 0, y = 0, width = 0, height = 0;
  double x2 = 0, y2 = 0;
  double pen = 0.2;  // line width of lines, boxes and borders, mm
  QString caption;   // label
  QString field;     // text box bound to one field
  Expression value;  // text box computed from fields and named functions (empty when bound to a field)
  QString text;      // text box: a fixed text set by the report events (replaces field and value when set)
  bool hasText = false;
  FontSpec font;
  TextAlign align = TextAlign::Left;
  bool visible = true;
  bool grow = false;    // wraps its text and grows downwards; controls below move down with it
  bool border = false;  // a frame round a label or text box
  bool operator==(const LayoutControl&) const = default;
};

struct LayoutSection {
  QString name;     // ReportHeader, PageHeader, GroupHeaderN, Detail, GroupFooterN, PageFooter, ReportFooter
  double height = 0;
  bool visible = true;
  QString groupBy;  // group headers: the field whose change starts a new group
  bool newPage = false;  // group headers: each group starts on a new page
  bool repeat = false;   // group headers: printed again at the top of each page the group runs onto
  std::vector<LayoutControl> controls;
  bool operator==(const LayoutSection&) const = default;
};

struct PageSetup {
  double width = 210, height = 297;  // mm
  double left = 15, top = 12, right = 15, bottom = 12;
  bool operator==(const PageSetup&) const = default;
  double bodyWidth() const { return width - left - right; }
  double bodyHeight() const { return height - top - bottom; }
};

struct ReportLayout {
  QString name;
  PageSetup page;
  QStringList fields;  // declared for unbound reports
  std::vector<LayoutSection> sections;
  bool operator==(const ReportLayout&) const = default;

  const LayoutSection* section(const QString& name) const;
  LayoutSection* section(const QString& name);
};

}  // namespace reporting
