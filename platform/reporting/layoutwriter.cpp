/*
 * Produces the XML text that LayoutLoader reads, writing it into a byte array with
 * QXmlStreamWriter. toText writes <report>, one <page>, an optional <fields> and each section with
 * its controls, in the layout's order; saveFile hands the bytes to WholeFile. Most attributes are
 * left out when they hold the value the loader would assume anyway. Each element gets only
 * attributes that the loader's lists allow for it.
 */
#include "platform/reporting/layoutwriter.h"

#include <QLocale>
#include <QXmlStreamWriter>

#include "platform/core/wholefile.h"
#include "platform/reporting/layouterror.h"

namespace reporting {

namespace {

// The shortest text that reads back as the same double, so that a saved layout loads back equal.
QString number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

void writeFont(QXmlStreamWriter& xml, const LayoutControl& control) {
  // A default FontSpec is the reference: family and size are written only when they differ from
  // it.
  const FontSpec plain;
  if (control.font.family != plain.family) xml.writeAttribute(QStringLiteral("family"), control.font.family);
  if (control.font.size != plain.size) xml.writeAttribute(QStringLiteral("size"), number(control.font.size));
  if (control.font.bold) xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
  if (control.font.italic) xml.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
  // Left writes nothing, and the loader leaves align untouched when the attribute is absent.
  if (control.align == TextAlign::Center) xml.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
  if (control.align == TextAlign::Right) xml.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
  // grow and border are written here, so only labels and text boxes carry them, matching the
  // loader's lists for those two kinds.
  if (control.grow) xml.writeAttribute(QStringLiteral("grow"), QStringLiteral("true"));
  if (control.border) xml.writeAttribute(QStringLiteral("border"), QStringLiteral("true"));
}

void writeControl(QXmlStreamWriter& xml, const LayoutControl& control) {
  // The array is indexed by the ControlKind value, so its order must follow the enum's order.
  static const char* const kElements[] = {"label", "textbox", "line", "box", "subreport", "datacontrol"};
  xml.writeEmptyElement(QLatin1String(kElements[static_cast<int>(control.kind)]));
  xml.writeAttribute(QStringLiteral("name"), control.name);
  // Geometry mirrors the reader: end points for lines, a box for the other kinds, and nothing for
  // data controls, whose element allows only name.
  if (control.kind == ControlKind::Line) {
    xml.writeAttribute(QStringLiteral("x1"), number(control.x));
    xml.writeAttribute(QStringLiteral("y1"), number(control.y));
    xml.writeAttribute(QStringLiteral("x2"), number(control.x2));
    xml.writeAttribute(QStringLiteral("y2"), number(control.y2));
  } else if (control.kind != ControlKind::DataControl) {
    xml.writeAttribute(QStringLiteral("x"), number(control.x));
    xml.writeAttribute(QStringLiteral("y"), number(control.y));
    xml.writeAttribute(QStringLiteral("width"), number(control.width));
    xml.writeAttribute(QStringLiteral("height"), number(control.height));
  }
  if (!control.visible) xml.writeAttribute(QStringLiteral("visible"), QStringLiteral("false"));
  // A label always gets caption, even an empty one; the loader reads an absent caption as empty as
  // well.
  if (control.kind == ControlKind::Label) xml.writeAttribute(QStringLiteral("caption"), control.caption);
  if (control.kind == ControlKind::TextBox) {
    if (!control.field.isEmpty()) xml.writeAttribute(QStringLiteral("field"), control.field);
    if (!control.value.isEmpty()) xml.writeAttribute(QStringLiteral("value"), control.value.source());
  }
  if (control.kind == ControlKind::Label || control.kind == ControlKind::TextBox) writeFont(xml, control);
  // pen is written only where it is drawn (lines, boxes and bordered controls), and only when it
  // differs from a default LayoutControl's pen.
  if ((control.kind == ControlKind::Line || control.kind == ControlKind::Box || control.border) && control.pen != LayoutControl().pen)
    xml.writeAttribute(QStringLiteral("pen"), number(control.pen));
}

}  // namespace

QByteArray LayoutWriter::toText(const ReportLayout& layout) {
  QByteArray text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("report"));
  // The loader reads an absent name as empty, so leaving it out keeps an unnamed layout equal on
  // reload.
  if (!layout.name.isEmpty()) xml.writeAttribute(QStringLiteral("name"), layout.name);
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  // The page is always written as explicit numbers, never as size or orientation. A landscape A4
  // loaded as 297 by 210 therefore saves those numbers and reloads without another swap.
  xml.writeEmptyElement(QStringLiteral("page"));
  xml.writeAttribute(QStringLiteral("width"), number(layout.page.width));
  xml.writeAttribute(QStringLiteral("height"), number(layout.page.height));
  xml.writeAttribute(QStringLiteral("left"), number(layout.page.left));
  xml.writeAttribute(QStringLiteral("top"), number(layout.page.top));
  xml.writeAttribute(QStringLiteral("right"), number(layout.page.right));
  xml.writeAttribute(QStringLiteral("bottom"), number(layout.page.bottom));
  if (!layout.fields.isEmpty()) {
    xml.writeStartElement(QStringLiteral("fields"));
    for (const QString& field : layout.fields) {
      xml.writeEmptyElement(QStringLiteral("field"));
      xml.writeAttribute(QStringLiteral("name"), field);
    }
    xml.writeEndElement();
  }
  for (const LayoutSection& section : layout.sections) {
    xml.writeStartElement(QStringLiteral("section"));
    xml.writeAttribute(QStringLiteral("name"), section.name);
    // height is always written because the loader requires it on every section.
    xml.writeAttribute(QStringLiteral("height"), number(section.height));
    if (!section.visible) xml.writeAttribute(QStringLiteral("visible"), QStringLiteral("false"));
    // The loader accepts groupby, newpage and repeat only on GroupHeader sections.
    if (!section.groupBy.isEmpty()) xml.writeAttribute(QStringLiteral("groupby"), section.groupBy);
    if (section.newPage) xml.writeAttribute(QStringLiteral("newpage"), QStringLiteral("true"));
    if (section.repeat) xml.writeAttribute(QStringLiteral("repeat"), QStringLiteral("true"));
    for (const LayoutControl& control : section.controls) writeControl(xml, control);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return text;
}

void LayoutWriter::saveFile(const ReportLayout& layout, const QString& path) {
  // A returned failure carries a reason, which becomes the message, with line and column 0, as for
  // unreadable files.
  if (const auto failure = platform::WholeFile::write(path, toText(layout)))
    throw LayoutError(path, 0, 0, QStringLiteral("cannot write the file: ") + failure->reason);
}

}  // namespace reporting
