/*
 * Turns layout XML into a ReportLayout with a Reader that walks a QXmlStreamReader from the top
 * down. read() checks the <report> root and hands each child to readPage, readFields or
 * readSection; readSection hands each of its own children to readControl. Each handler checks the
 * element's attributes against an allowed list and a required list, converts the values, and
 * consumes the element up to its end tag before it returns, which is what lets nextChild() tell a
 * child from its parent's end. The first problem throws a LayoutError at the reader's current
 * position.
 */
#include "platform/reporting/layoutloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>

namespace reporting {

namespace {

// Matches GroupHeader1..9 and GroupFooter1..9 only: one digit, no zero, exact case. Capture 1 is
// Header or Footer and capture 2 is the level, which checkGroups uses to pair each footer with its
// header.
const QRegularExpression kGroupSection(QStringLiteral("^Group(Header|Footer)([1-9])$"));

// A value as an error text quotes it: long ones cut, so that the text stays one readable line.
QString shortened(const QString& value) {
  constexpr qsizetype kShown = 60;
  // A 100-character value shows as its first 57 characters plus "...", 60 in all; a value of up to
  // 60 characters passes unchanged.
  return value.size() <= kShown ? value : value.left(kShown - 3) + QStringLiteral("...");
}

// loadText builds a fresh Reader for each call, so the set of control names starts empty for every
// text.
class Reader {
 public:
  Reader(const QByteArray& text, QString fileName) : m_xml(text), m_file(std::move(fileName)) {}

  ReportLayout read() {
    // The first start tag is taken as the root. An empty document makes nextElement() return false
    // and fails here; malformed XML throws inside nextElement() first.
    if (!nextElement()) fail(QStringLiteral("the file holds no layout"));
    if (m_xml.name() != u"report") fail(QStringLiteral("<report> expected, found <%1>").arg(m_xml.name()));
    check({"name", "version"}, {"version"});
    if (attribute("version") != u"1")
      fail(QStringLiteral("layout version %1 is not supported (1 is)").arg(attribute("version")));
    ReportLayout layout;
    layout.name = attribute("name");
    bool pageSeen = false;
    // Fields and sections may repeat and come in any order, but <page> may appear only once.
    while (nextChild()) {
      const auto element = m_xml.name();
      if (element == u"page") {
        if (pageSeen) fail(QStringLiteral("a second <page>"));
        pageSeen = true;
        readPage(layout.page);
      } else if (element == u"fields") {
        readFields(layout.fields);
      } else if (element == u"section") {
        readSection(layout);
      } else {
        refuseElement();
      }
    }
    // Runs after every section has been read, so a footer may come before its header in the file.
    checkGroups(layout);
    return layout;
  }

 private:
  [[noreturn]] void fail(const QString& message) const {
    throw LayoutError(m_file, static_cast<int>(m_xml.lineNumber()), static_cast<int>(m_xml.columnNumber()), message);
  }
  [[noreturn]] void refuseElement() const {
    // The name is compared without case, so <Script> gets the same message as <script>.
    if (m_xml.name().compare(QLatin1String("script"), Qt::CaseInsensitive) == 0)
      fail(QStringLiteral("<script> is not allowed: layouts hold no code"));
    fail(QStringLiteral("unknown element <%1>").arg(m_xml.name()));
  }

  // The next start element at any depth below the current one; false at the end of the document.
  bool nextElement() {
    // Used only for the root: it skips the prolog, comments and anything else up to the first
    // start tag.
    while (!m_xml.atEnd()) {
      m_xml.readNext();
      if (m_xml.isStartElement()) return true;
    }
    // Reached at the end of the input. It throws if the XML was malformed; otherwise the caller
    // sees false.
    parseError();
    return false;
  }
  // The next child element of the current element; false at its end.
  bool nextChild() {
    // The caller must have consumed every earlier child up to its end tag; otherwise that child's
    // end would be taken for the parent's end.
    while (!m_xml.atEnd()) {
      m_xml.readNext();
      if (m_xml.isStartElement()) return true;
      if (m_xml.isEndElement()) return false;
      // Whitespace between elements passes, and comments are skipped because they are neither
      // elements nor characters; any other text, such as a stray word between tags, is refused.
      if (m_xml.isCharacters() && !m_xml.isWhitespace())
        fail(QStringLiteral("text '%1' outside an attribute").arg(m_xml.text().trimmed()));
    }
    parseError();
    return false;
  }
  void parseError() const {
    if (m_xml.hasError()) fail(m_xml.errorString());
  }
  // Reads up to the element's own end tag and refuses any child element, which leaves the stream
  // ready for the parent's next nextChild().
  void noChildren() {
    if (nextChild()) refuseElement();
  }

  // Attribute names are compared with exact case, and an empty allowed list, as for <fields>,
  // refuses every attribute. Unknown attributes are reported before missing ones.
  void check(std::initializer_list<const char*> allowed, std::initializer_list<const char*> required) const {
    for (const QXmlStreamAttribute& present : m_xml.attributes()) {
      bool known = false;
      for (const char* name : allowed) known = known || present.name() == QLatin1String(name);
      if (!known) fail(QStringLiteral("<%1> has no attribute '%2'").arg(m_xml.name(), present.name()));
    }
    for (const char* name : required)
      if (!m_xml.attributes().hasAttribute(QLatin1String(name)))
        fail(QStringLiteral("<%1> needs the attribute '%2'").arg(m_xml.name(), QLatin1String(name)));
  }
  QString attribute(const char* name) const { return m_xml.attributes().value(QLatin1String(name)).toString(); }
  bool has(const char* name) const { return m_xml.attributes().hasAttribute(QLatin1String(name)); }

  // An absent attribute gives the fallback unchecked. Present text must parse as a finite double
  // within [minimum, 1e6], so width="15" on <page> (minimum 20) fails, and so does "NaN".
  double number(const char* name, double fallback, double minimum = -1e6) const {
    if (!has(name)) return fallback;
    bool ok = false;
    const double value = attribute(name).toDouble(&ok);
    if (!ok || !std::isfinite(value)) fail(QStringLiteral("'%1' of <%2> is not a number: '%3'").arg(QLatin1String(name), m_xml.name(), attribute(name)));
    if (value < minimum || value > 1e6)
      fail(QStringLiteral("'%1' of <%2> is out of range: %3").arg(QLatin1String(name), m_xml.name(), attribute(name)));
    return value;
  }
  // Only the lower-case words true and false are accepted; "True" or "1" fail.
  bool flag(const char* name, bool fallback) const {
    if (!has(name)) return fallback;
    const QString value = attribute(name);
    if (value == u"true") return true;
    if (value == u"false") return false;
    fail(QStringLiteral("'%1' of <%2> must be true or false, not '%3'").arg(QLatin1String(name), m_xml.name(), value));
  }

  void readPage(PageSetup& page) {
    check({"size", "orientation", "width", "height", "left", "top", "right", "bottom"}, {});
    if (has("size")) {
      const QString size = attribute("size");
      // The named size comes first, then explicit width and height override it, then orientation
      // applies. So size="A4" orientation="landscape" gives 297 by 210, while a page that is
      // already wide is not swapped, and portrait never swaps.
      if (size == u"A4") page.width = 210, page.height = 297;
      else if (size == u"Letter") page.width = 215.9, page.height = 279.4;
      else fail(QStringLiteral("page size '%1' is not known (A4, Letter)").arg(size));
    }
    page.width = number("width", page.width, 20);
    page.height = number("height", page.height, 20);
    if (has("orientation")) {
      const QString orientation = attribute("orientation");
      if (orientation == u"landscape") {
        if (page.width < page.height) std::swap(page.width, page.height);
      } else if (orientation != u"portrait") {
        fail(QStringLiteral("orientation must be portrait or landscape, not '%1'").arg(orientation));
      }
    }
    page.left = number("left", page.left, 0);
    page.top = number("top", page.top, 0);
    page.right = number("right", page.right, 0);
    page.bottom = number("bottom", page.bottom, 0);
    // The margins are checked only here, against the final size: both body dimensions must stay at
    // least 10.
    if (page.bodyWidth() < 10 || page.bodyHeight() < 10) fail(QStringLiteral("the margins leave no room on the page"));
    noChildren();
  }

  void readFields(QStringList& fields) {
    check({}, {});
    while (nextChild()) {
      if (m_xml.name() != u"field") refuseElement();
      check({"name"}, {"name"});
      const QString name = attribute("name");
      // Duplicates are found without case and across several <fields> elements, since all of them
      // append to one list; "Sam_ID" and "sam_id" clash.
      if (fields.contains(name, Qt::CaseInsensitive)) fail(QStringLiteral("field '%1' is declared twice").arg(name));
      fields << name;
      noChildren();
    }
  }

  void readSection(ReportLayout& layout) {
    check({"name", "height", "visible", "groupby", "newpage", "repeat"}, {"name", "height"});
    LayoutSection section;
    section.name = attribute("name");
    if (!LayoutLoader::isSectionName(section.name)) fail(QStringLiteral("'%1' is not a section name").arg(section.name));
    // A section whose name matches one already added to the layout is refused.
    if (layout.section(section.name)) fail(QStringLiteral("section '%1' appears twice").arg(section.name));
    section.height = number("height", 0, 0);
    section.visible = flag("visible", true);
    section.groupBy = attribute("groupby");
    section.newPage = flag("newpage", false);
    section.repeat = flag("repeat", false);
    // Only GroupHeaderN takes the grouping attributes, and it needs a non-empty groupby. Any other
    // section, GroupFooters included, is refused if it carries groupby, newpage or repeat.
    const bool groupHeader = section.name.startsWith(QLatin1String("GroupHeader"));
    if (groupHeader && section.groupBy.isEmpty()) fail(QStringLiteral("%1 needs 'groupby'").arg(section.name));
    if (!groupHeader && (has("groupby") || has("newpage") || has("repeat")))
      fail(QStringLiteral("only group headers take 'groupby', 'newpage' and 'repeat'"));
    while (nextChild()) section.controls.push_back(readControl(section));
    layout.sections.push_back(std::move(section));
  }

  // Each element kind has its own attribute lists. The shared attributes below are read through
  // has(), so an attribute that check refused for this kind simply leaves its default.
  LayoutControl readControl(const LayoutSection& section) {
    LayoutControl control;
    const auto element = m_xml.name();
    if (element == u"label") {
      control.kind = ControlKind::Label;
      check({"name", "x", "y", "width", "height", "visible", "caption", "family", "size", "bold", "italic", "align",
             "grow", "border", "pen"},
            {"name", "x", "y", "width", "height"});
      control.caption = attribute("caption");
    } else if (element == u"textbox") {
      control.kind = ControlKind::TextBox;
      check({"name", "x", "y", "width", "height", "visible", "field", "value", "family", "size", "bold", "italic",
             "align", "grow", "border", "pen"},
            {"name", "x", "y", "width", "height"});
      if (has("field") && has("value")) fail(QStringLiteral("a text box takes 'field' or 'value', not both"));
      control.field = attribute("field");
      try {
        control.value = Expression::parse(attribute("value"));
      } catch (const ExpressionSyntaxError& error) {
        // error.offset counts from 0, so an error at offset 4 is reported as character 5.
        fail(QStringLiteral("in value '%1' at character %2: %3").arg(shortened(attribute("value"))).arg(error.offset + 1).arg(error.message));
      }
    } else if (element == u"line") {
      control.kind = ControlKind::Line;
      check({"name", "x1", "y1", "x2", "y2", "visible", "pen"}, {"name", "x1", "y1", "x2", "y2"});
    } else if (element == u"box") {
      control.kind = ControlKind::Box;
      check({"name", "x", "y", "width", "height", "visible", "pen"}, {"name", "x", "y", "width", "height"});
    } else if (element == u"subreport") {
      control.kind = ControlKind::Subreport;
      check({"name", "x", "y", "width", "height", "visible"}, {"name", "x", "y", "width", "height"});
    } else if (element == u"datacontrol") {
      control.kind = ControlKind::DataControl;
      check({"name"}, {"name"});
      // A layout may hold at most one data control, and only in Detail; the loop checks the
      // controls read so far in this section.
      if (section.name != u"Detail") fail(QStringLiteral("a data control belongs in the Detail section"));
      for (const LayoutControl& other : section.controls)
        if (other.kind == ControlKind::DataControl) fail(QStringLiteral("the Detail section has a data control already"));
    } else {
      refuseElement();
    }
    control.name = attribute("name");
    if (control.name.isEmpty()) fail(QStringLiteral("a control needs a name"));
    // Names are stored in lower case for the whole layout, so "txtDate" in Detail and "TXTDATE" in
    // PageFooter clash.
    if (!m_names.contains(control.name.toLower())) {
      m_names.insert(control.name.toLower());
    } else {
      fail(QStringLiteral("control name '%1' is used twice").arg(control.name));
    }
    // Lines are placed by their two end points and the other kinds by a box. A data control has no
    // geometry and keeps the defaults.
    if (control.kind == ControlKind::Line) {
      control.x = number("x1", 0, 0);
      control.y = number("y1", 0, 0);
      control.x2 = number("x2", 0, 0);
      control.y2 = number("y2", 0, 0);
    } else if (control.kind != ControlKind::DataControl) {
      control.x = number("x", 0, 0);
      control.y = number("y", 0, 0);
      control.width = number("width", 0, 0);
      control.height = number("height", 0, 0);
    }
    control.visible = flag("visible", true);
    control.grow = flag("grow", false);
    control.border = flag("border", false);
    control.pen = number("pen", control.pen, 0);
    if (has("family")) control.font.family = attribute("family");
    // A given font size must be at least 1; the family changes only when it is given.
    control.font.size = number("size", control.font.size, 1);
    control.font.bold = flag("bold", false);
    control.font.italic = flag("italic", false);
    if (has("align")) {
      const QString align = attribute("align");
      if (align == u"left") control.align = TextAlign::Left;
      else if (align == u"center") control.align = TextAlign::Center;
      else if (align == u"right") control.align = TextAlign::Right;
      else fail(QStringLiteral("align must be left, center or right, not '%1'").arg(align));
    }
    noChildren();
    return control;
  }

  // Every GroupFooterN needs a GroupHeaderN; a header without a footer is accepted. The position
  // reported is where reading stopped, at the end of <report>.
  void checkGroups(const ReportLayout& layout) const {
    for (const LayoutSection& section : layout.sections) {
      const auto match = kGroupSection.match(section.name);
      if (match.hasMatch() && match.captured(1) == u"Footer" &&
          !layout.section(QStringLiteral("GroupHeader") + match.captured(2)))
        throw LayoutError(m_file, static_cast<int>(m_xml.lineNumber()), static_cast<int>(m_xml.columnNumber()),
                          QStringLiteral("%1 has no GroupHeader%2").arg(section.name, match.captured(2)));
    }
  }

  QXmlStreamReader m_xml;
  QString m_file;
  QSet<QString> m_names;
};

}  // namespace

bool LayoutLoader::isSectionName(const QString& name) {
  static const QStringList fixed = {QStringLiteral("ReportHeader"), QStringLiteral("PageHeader"), QStringLiteral("Detail"),
                                    QStringLiteral("PageFooter"), QStringLiteral("ReportFooter")};
  // The match is case-sensitive, so "detail" is not a section name.
  return fixed.contains(name) || kGroupSection.match(name).hasMatch();
}

ReportLayout LayoutLoader::loadText(const QByteArray& text, const QString& fileName) {
  return Reader(text, fileName).read();
}

QString LayoutLoader::findFile(const QString& path) {
  if (QFileInfo::exists(path)) return path;
  // Layout names are spelt as the reports name them ("PatientLong.RPX", "Range1.rpx"), whatever the
  // case of the file on disk.
  const QFileInfo wanted(path);
  const QDir folder = wanted.dir();
  // Only the file name is matched without case, and the folder must exist as written. With several
  // matches, the first in the listing wins; with none, the path comes back unchanged, and the open
  // in loadFile fails on it.
  for (const QString& candidate : folder.entryList(QDir::Files))
    if (candidate.compare(wanted.fileName(), Qt::CaseInsensitive) == 0) return folder.filePath(candidate);
  return path;
}

ReportLayout LayoutLoader::loadFile(const QString& path) {
  QFile file(findFile(path));
  // A file that cannot be opened reports line and column 0. Errors name the path as given, not the
  // one findFile chose.
  if (!file.open(QIODevice::ReadOnly)) throw LayoutError(path, 0, 0, QStringLiteral("cannot read the file: ") + file.errorString());
  return loadText(file.readAll(), path);
}

}  // namespace reporting
