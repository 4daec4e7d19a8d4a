/*
 * Lays out a report's sections, either onto pages or into one tall block. startRun() picks where
 * rows come from: the Detail section's data control, the FetchData event or a single pass. walk()
 * reads the rows and hands each section to a sink in report order, comparing the previous and
 * current row snapshots on each group's field. printSection() and place() hold group headers with
 * what follows them, split blocks that do not fit, and open and close pages with their header and
 * footer. Each section renders against a Context that reads fields from a row snapshot and answers
 * a few built-in functions.
 */
#include "platform/reporting/reportbuilder.h"

#include <algorithm>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/reportdocument.h"

namespace reporting {

namespace {

// The level of a group header or footer: GroupHeader2 is 2.
int groupLevel(const LayoutSection& section) { return section.name.mid(11).toInt(); }

}  // namespace

// What the controls of one printing of a section read.
class ReportBuilder::Context : public ExpressionContext {
 public:
  // Holds references to the document and the row; render() makes each Context on its own stack, so
  // both outlive it.
  Context(const ReportDocument& document, const Row& row, int pageNumber)
      : m_document(document), m_row(row), m_pageNumber(pageNumber) {}

  QVariant field(const QString& name) const override {
    // Names are lowercased here as in snapshot(), so field lookups ignore case; an unknown name
    // raises NoSuchField.
    const auto found = m_row.constFind(name.toLower());
    if (found == m_row.constEnd())
      throw platform::Error(KitError::NoSuchField, QStringLiteral("ReportDocument"),
                            QStringLiteral("The report has no field %1").arg(name));
    return *found;
  }

  QVariant call(const QString& object, const QString& function, const QVariantList& arguments) const override {
    // A call on a named object goes to the document; only unqualified calls reach the built-ins
    // below.
    if (!object.isEmpty()) return m_document.callFunction(object, function, arguments);
    const QString name = function.toLower();
    if (arguments.isEmpty()) {
      if (name == u"now") return platform::Clock::now();
      if (name == u"pagenumber") return m_pageNumber;
      // Answers the shared mark string rather than a number.
      if (name == u"pagecount") return pageCountMark();
      if (name == u"uservalue") return m_document.UserValue();
    }
    // Both an invalid QVariant and a null one count as null.
    if (name == u"isnull" && arguments.size() == 1) return !arguments[0].isValid() || arguments[0].isNull();
    throw platform::Error(KitError::NotSupported, QStringLiteral("ReportDocument"),
                          QStringLiteral("Object doesn't support this property or method: %1 with %2 arguments")
                              .arg(function)
                              .arg(arguments.size()));
  }

 private:
  const ReportDocument& m_document;
  const Row& m_row;
  int m_pageNumber;
};

ReportBuilder::ReportBuilder(ReportDocument& document, int depth) : m_document(document), m_depth(depth) {}
ReportBuilder::~ReportBuilder() = default;

const QString& ReportBuilder::pageCountMark() {
  static const QString mark = QStringLiteral("\x01pages\x01");
  return mark;
}

// Only platform::Error is caught and handed to the document, with "|" and the event name added to
// its source; other exceptions pass through.
template <typename Body>
void ReportBuilder::guarded(const char* event, Body&& body) {
  try {
    body();
  } catch (const platform::Error& error) {
    m_document.raiseError(error.number(), error.description(), error.source() + QStringLiteral("|") + QLatin1String(event));
  }
}

void ReportBuilder::startRun() {
  IReportEvents* events = m_document.events();
  if (events) {
    guarded("ReportStart", [&] { events->ReportStart(); });
    guarded("DataInitialize", [&] { events->DataInitialize(); });
  }
  // Reset so that a run whose Detail section has no data control does not reuse the table of an
  // earlier run.
  m_table.reset();
  if (const LayoutSection* detail = m_document.layout().section(QStringLiteral("Detail"))) {
    // With several data controls in Detail, the last one's recordset is used.
    for (const LayoutControl& control : detail->controls)
      if (control.kind == ControlKind::DataControl)
        m_table = m_document.Sections(QStringLiteral("Detail")).Controls(control.name).Recordset();
  }
  // A table wins, else the events' FetchData, else exactly one row.
  m_source = m_table ? Source::Table : events ? Source::Fetch : Source::Once;
  if (m_table) m_table->MoveFirst();
  m_rowsRead = 0;
  // With a table this is taken after MoveFirst, so it may already hold the first row; m_previous
  // starts equal so the first comparison has a base.
  m_current = snapshot();
  m_previous = m_current;
}

void ReportBuilder::endRun() {
  if (IReportEvents* events = m_document.events()) guarded("ReportEnd", [&] { events->ReportEnd(); });
}

ReportBuilder::Row ReportBuilder::snapshot() const {
  Row row;
  const ReportFields& fields = m_document.Fields();
  // Fields go in first and table columns after, so a column whose lowercased name matches a field
  // overrides it.
  for (const QString& name : fields.names()) row.insert(name.toLower(), fields.value(name));
  if (m_table && m_table->hasCurrentRow())
    for (int column = 0; column < m_table->columns().size(); ++column)
      row.insert(m_table->columns().at(column).toLower(), m_table->row(m_table->position()).at(column));
  return row;
}

bool ReportBuilder::fetchRow() {
  // A cancelled document ends the rows as if the source had run out.
  if (m_document.cancelled()) return false;
  bool produced = false;
  switch (m_source) {
    case Source::Table:
      // The first read uses the row MoveFirst left, and later reads advance, so each table row is
      // read once.
      if (m_rowsRead > 0 && !m_table->IsEOF()) m_table->MoveNext();
      produced = m_table->hasCurrentRow();
      break;
    case Source::Fetch: {
      bool eof = true;
      // eof starts true, so a handler that leaves it alone, or throws and is caught by guarded(),
      // ends the rows.
      guarded("FetchData", [&] { m_document.events()->FetchData(eof); });
      produced = !eof;
      break;
    }
    // Rows read 0 gives one row; after that there are none.
    case Source::Once: produced = m_rowsRead == 0; break;
  }
  if (!produced) return false;
  ++m_rowsRead;
  m_previous = std::move(m_current);
  m_current = snapshot();
  return true;
}

std::vector<const LayoutSection*> ReportBuilder::groupHeaders() const {
  std::vector<const LayoutSection*> headers;
  // Only levels 1 to 9, in order; a missing level is skipped, so GroupHeader1 and GroupHeader3
  // make two headers.
  for (int level = 1; level <= 9; ++level)
    if (const LayoutSection* header = m_document.layout().section(QStringLiteral("GroupHeader%1").arg(level)))
      headers.push_back(header);
  return headers;
}

const LayoutSection* ReportBuilder::footerOf(const LayoutSection& header) const {
  QString name = header.name;
  // GroupHeader2 becomes GroupFooter2; a header with no footer gives null, which the sinks ignore.
  name.replace(QLatin1String("Header"), QLatin1String("Footer"));
  return m_document.layout().section(name);
}

SectionBlock ReportBuilder::render(const LayoutSection* section, const Row& row) {
  if (!section) return {};
  // The page number is at least 1, so sections rendered before any page begins show 1.
  const Context context(m_document, row, std::max(1, m_pageNumber));
  return SectionRenderer(m_document, context, m_depth).render(*section);
}

// ---- pages

void ReportBuilder::beginPage(const Row& row) {
  m_page.items.clear();
  ++m_pageNumber;
  m_pageRow = row;
  const PageSetup& page = m_spool->setup();
  const SectionBlock header = render(m_document.layout().section(QStringLiteral("PageHeader")), row);
  SectionBlock placed;
  placed.append(header, page.left, page.top);
  m_page.items.insert(m_page.items.end(), placed.items.begin(), placed.items.end());
  const double contentTop = page.top + header.height;
  if (!m_flow) {
    // The bottom limit is set only when the flow is made. For example, height 1100, bottom 50 and
    // footer 80 end the content at 970 on every page.
    m_flow = std::make_unique<PageFlow>(contentTop, page.height - page.bottom - m_footerHeight);
  } else {
    m_flow->newPage(contentTop);
  }
  // A group that runs onto this page shows its repeating headers (column headings) again at the top.
  for (const LayoutSection* header : m_openGroups) {
    if (!header->repeat || !header->visible) continue;
    const SectionBlock repeated = render(header, row);
    SectionBlock placedHeader;
    placedHeader.append(repeated, page.left, m_flow->y());
    m_page.items.insert(m_page.items.end(), placedHeader.items.begin(), placedHeader.items.end());
    m_flow->advance(repeated.height);
  }
}

void ReportBuilder::finishPage(const Row& row) {
  const PageSetup& page = m_spool->setup();
  const SectionBlock footer = render(m_document.layout().section(QStringLiteral("PageFooter")), row);
  SectionBlock placed;
  // The footer sits at a fixed height above the bottom margin, however far the content reached.
  placed.append(footer, page.left, page.height - page.bottom - m_footerHeight);
  m_page.items.insert(m_page.items.end(), placed.items.begin(), placed.items.end());
  m_spool->append(m_page);
  m_page.items.clear();
}

void ReportBuilder::place(const SectionBlock& block) {
  const PageSetup& page = m_spool->setup();
  // A copy, because a split replaces it with the part still to place.
  SectionBlock rest = block;
  for (;;) {
    switch (m_flow->decide(rest.height)) {
      case PageFlow::Decision::Here: {
        SectionBlock placed;
        placed.append(rest, page.left, m_flow->y());
        m_page.items.insert(m_page.items.end(), placed.items.begin(), placed.items.end());
        m_flow->advance(rest.height);
        return;
      }
      case PageFlow::Decision::NextPage:
        // The page turns with the current row, which may not be the row the block was rendered
        // for.
        finishPage(m_current);
        beginPage(m_current);
        continue;
      case PageFlow::Decision::Split: {
        std::vector<std::pair<double, double>> extents;
        for (const PageItem& item : rest.items) extents.emplace_back(item.rect.top(), item.rect.bottom());
        const double cut = PageFlow::cut(extents, m_flow->room(), m_flow->pageEmpty());
        SectionBlock top, bottom;
        for (const PageItem& item : rest.items) {
          // An item that starts above the cut stays whole on this page even if it runs past it.
          // Later items move up by the cut: with a cut of 300, an item at 310–330 moves to 10–30.
          if (item.rect.top() < cut - 1e-6) {
            top.items.push_back(item);
          } else {
            PageItem moved = item;
            moved.rect.translate(0, -cut);
            moved.line.translate(0, -cut);
            bottom.items.push_back(std::move(moved));
          }
        }
        top.height = cut;
        bottom.height = std::max(0.0, rest.height - cut);
        // A cut at 0 places nothing here; the whole block goes to the next page.
        if (cut > 0) {
          SectionBlock placed;
          placed.append(top, page.left, m_flow->y());
          m_page.items.insert(m_page.items.end(), placed.items.begin(), placed.items.end());
        }
        finishPage(m_current);
        beginPage(m_current);
        rest = std::move(bottom);
        // When only empty height is left, it is spent on the new page and placing ends.
        if (rest.items.empty()) {
          m_flow->advance(rest.height);
          return;
        }
        continue;
      }
    }
  }
}

void ReportBuilder::printSection(const LayoutSection* section, const Row& row) {
  if (!section || !section->visible) return;
  // The break happens only when the page already holds something and no group header is held; the
  // finished page's footer gets the previous row.
  if (section->newPage && !m_flow->pageEmpty() && m_pendingHeaders.items.empty() && m_pendingHeaders.height == 0) {
    finishPage(m_previous);
    beginPage(row);
  }
  SectionBlock block = render(section, row);
  const bool header = section->name.startsWith(QLatin1String("GroupHeader"));
  // A new group, or the end of one, closes that group and every group inside it.
  if (header || section->name.startsWith(QLatin1String("GroupFooter"))) {
    const int level = groupLevel(*section);
    // For example, a GroupHeader2 closes open levels 2 and deeper and leaves level 1 open.
    std::erase_if(m_openGroups, [&](const LayoutSection* open) { return groupLevel(*open) >= level; });
  }
  // A group header stays with what follows it: it is held and placed together with the next section.
  if (header) {
    // Held headers stack, each one under those held before it.
    m_pendingHeaders.append(block, 0, m_pendingHeaders.height);
    m_pendingHeaders.height += block.height;
    m_pendingGroups.push_back(section);
    return;
  }
  if (m_pendingHeaders.height > 0 || !m_pendingHeaders.items.empty()) {
    // The held headers and this block become one block, so place() moves or splits them together.
    SectionBlock together = std::move(m_pendingHeaders);
    m_pendingHeaders = SectionBlock();
    together.append(block, 0, together.height);
    together.height += block.height;
    block = std::move(together);
  }
  place(block);
  // A group opens only once its header is placed, so beginPage() repeats only headers already
  // shown.
  m_openGroups.insert(m_openGroups.end(), m_pendingGroups.begin(), m_pendingGroups.end());
  m_pendingGroups.clear();
}

void ReportBuilder::walk(const Sink& print) {
  // The first row is read before anything is printed; m_onFirstRow runs between the read and the
  // report header.
  bool haveRow = fetchRow();
  if (m_onFirstRow) m_onFirstRow();
  print(m_document.layout().section(QStringLiteral("ReportHeader")), m_current);
  const std::vector<const LayoutSection*> headers = groupHeaders();
  if (haveRow) {
    // With at least one row, every group header is printed for the first row.
    for (const LayoutSection* header : headers) print(header, m_current);
    for (;;) {
      print(m_document.layout().section(QStringLiteral("Detail")), m_current);
      if (!fetchRow()) break;
      // The outermost group whose field changed closes with every group inside it.
      size_t changed = headers.size();
      for (size_t level = 0; level < headers.size(); ++level) {
        const QString key = headers[level]->groupBy.toLower();
        if (m_previous.value(key) != m_current.value(key)) {
          changed = level;
          break;
        }
      }
      // With three levels and a change at index 1, footers 2 then 1 print with the previous row,
      // then headers 1 and 2 with the current row. With no change, changed equals the size and
      // nothing prints.
      for (size_t level = headers.size(); level-- > changed;) print(footerOf(*headers[level]), m_previous);
      for (size_t level = changed; level < headers.size(); ++level) print(headers[level], m_current);
    }
    // fetchRow() leaves m_current alone when it reads nothing, so the closing footers get the last
    // row read.
    for (size_t level = headers.size(); level-- > 0;) print(footerOf(*headers[level]), m_current);
  }
  // The report footer prints even with no rows; group sections print only when there is a row.
  print(m_document.layout().section(QStringLiteral("ReportFooter")), m_current);
}

void ReportBuilder::build(PageSpool& spool) {
  m_spool = &spool;
  m_page.items.clear();
  m_pageNumber = 0;
  const LayoutSection* footer = m_document.layout().section(QStringLiteral("PageFooter"));
  // A hidden page footer takes no room.
  m_footerHeight = footer && footer->visible ? footer->height : 0;
  m_flow.reset();
  m_openGroups.clear();
  m_pendingGroups.clear();
  startRun();
  // The first row is read before the first page starts, so that the page header shows what the
  // events set for it.
  m_onFirstRow = [this] { beginPage(m_current); };
  walk([this](const LayoutSection* section, const Row& row) { printSection(section, row); });
  // Headers still held at the end, such as a group header with nothing after it, are placed on
  // their own.
  if (m_pendingHeaders.height > 0 || !m_pendingHeaders.items.empty()) place(std::exchange(m_pendingHeaders, SectionBlock()));
  // The last page is always finished and spooled, even when nothing was placed on it.
  finishPage(m_current);
  endRun();
  m_spool = nullptr;
}

// No pages are used: each visible section goes at x 0 under the one before, and the result's
// height is the sum of theirs.
SectionBlock ReportBuilder::buildInline() {
  startRun();
  SectionBlock result;
  walk([&](const LayoutSection* section, const Row& row) {
    if (!section || !section->visible) return;
    const SectionBlock block = render(section, row);
    result.append(block, 0, result.height);
    result.height += block.height;
  });
  endRun();
  return result;
}

}  // namespace reporting
