#pragma once
// Runs one report and lays it out: raises its events, reads its rows (from the Detail section's data
// control, through FetchData, or, with neither, one pass of the Detail section), prints group headers
// and footers where the group fields change, and places every section on the pages: the page header at
// the top of each page, the page footer at its foot, the rest flowing between (see PageFlow).
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/reporting/pageflow.h"
#include "platform/reporting/pagemodel.h"
#include "platform/reporting/pagespool.h"
#include "platform/reporting/sectionrenderer.h"

namespace reporting {

class ReportDocument;
class DataTable;

class ReportBuilder {
 public:
  explicit ReportBuilder(ReportDocument& document, int depth = 0);
  ~ReportBuilder();

  // The whole report on pages: each page goes to `spool` as soon as it is full, so that only the page
  // being laid out is held.
  void build(PageSpool& spool);
  // A subreport: its sections one below the other, without page header and footer.
  SectionBlock buildInline();

  // The text that stands for the page count until the last page is known.
  static const QString& pageCountMark();

 private:
  using Row = QHash<QString, QVariant>;  // key: lower-case field name
  class Context;
  enum class Source { Table, Fetch, Once };

  using Sink = std::function<void(const LayoutSection* section, const Row& row)>;
  // Hands every section to `print` in print order with the row it prints: report header, then per
  // row the group headers that start, the detail and the group footers that end, then report footer.
  void walk(const Sink& print);
  void startRun();
  void endRun();
  bool fetchRow();
  Row snapshot() const;
  std::vector<const LayoutSection*> groupHeaders() const;
  const LayoutSection* footerOf(const LayoutSection& header) const;
  SectionBlock render(const LayoutSection* section, const Row& row);

  // Page placement (build only).
  void printSection(const LayoutSection* section, const Row& row);
  void place(const SectionBlock& block);
  void beginPage(const Row& row);
  void finishPage(const Row& row);

  // Runs the body; a platform::Error from an event handler goes to the Error event.
  template <typename Body>
  void guarded(const char* event, Body&& body);

  ReportDocument& m_document;
  int m_depth;
  Source m_source = Source::Once;
  std::shared_ptr<DataTable> m_table;
  int m_rowsRead = 0;
  Row m_current;
  Row m_previous;
  PageSpool* m_spool = nullptr;
  Page m_page;          // the page being laid out
  int m_pageNumber = 0;  // its number (0 before the first)
  std::unique_ptr<PageFlow> m_flow;
  Row m_pageRow;  // the row the page header was printed with
  double m_footerHeight = 0;
  SectionBlock m_pendingHeaders;  // group headers waiting for the section they head
  std::vector<const LayoutSection*> m_pendingGroups;  // the headers in m_pendingHeaders
  std::vector<const LayoutSection*> m_openGroups;     // headers placed whose group has not ended, outermost first
  std::function<void()> m_onFirstRow;  // build: starts the first page once the first row is read
};

}  // namespace reporting
