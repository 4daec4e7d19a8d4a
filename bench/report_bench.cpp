// A 50-page report to PDF through the reporting kit (load, run, lay out, paint) beside QPdfWriter
// drawing the same texts at the same places directly. Counters: pages per second of each, and the
// kit's rate as a share of the direct one.
#include <benchmark/benchmark.h>

#include "bench/guiapplication.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>

#include "platform/reporting/layoutloader.h"
#include "platform/reporting/reportdocument.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/textmeasure.h"

namespace {

// At 46 detail rows to a page (see perPage in directPdf), 2300 rows fill exactly 50 pages.
constexpr int kRows = 2300;  // 50 pages of the layout below

using vlbench::ensureGuiApplication;

// An A4 page with 15 mm side margins and 12 mm top and bottom margins, a 12 mm header, 5.5 mm
// detail rows and a 6 mm footer. The footer's page-of-count value is an expression evaluated per
// page, which directPdf reproduces with a formatted string.
const char* const kLayout =
    "<report name=\"Long\" version=\"1\"><page size=\"A4\" left=\"15\" top=\"12\" right=\"15\" bottom=\"12\"/>"
    "<section name=\"PageHeader\" height=\"12\"><label name=\"lblTitle\" x=\"0\" y=\"0\" width=\"180\" height=\"8\" size=\"14\" bold=\"true\" caption=\"LONG REPORT\"/></section>"
    "<section name=\"Detail\" height=\"5.5\"><datacontrol name=\"datReport\"/>"
    "<textbox name=\"txtName\" x=\"0\" y=\"0\" width=\"50\" height=\"5\" size=\"8\" field=\"Name\"/>"
    "<textbox name=\"txtTest\" x=\"52\" y=\"0\" width=\"30\" height=\"5\" size=\"8\" field=\"Test\"/>"
    "<textbox name=\"txtResult\" x=\"84\" y=\"0\" width=\"30\" height=\"5\" size=\"8\" align=\"right\" field=\"Result\"/>"
    "<textbox name=\"txtUnits\" x=\"118\" y=\"0\" width=\"25\" height=\"5\" size=\"8\" field=\"Units\"/>"
    "<textbox name=\"txtFlags\" x=\"145\" y=\"0\" width=\"35\" height=\"5\" size=\"8\" field=\"Flags\"/></section>"
    "<section name=\"PageFooter\" height=\"6\"><textbox name=\"txtPage\" x=\"0\" y=\"0\" width=\"180\" height=\"5\" size=\"8\" align=\"right\" "
    "value=\"&quot;Page &quot; &amp; PageNumber() &amp; &quot; of &quot; &amp; PageCount()\"/></section></report>";

// Every seventh row (i = 0, 7, 14, …) gets flags and the others leave them empty. Results run from
// "0.00" to "22.99" for i = 2299.
std::shared_ptr<reporting::DataTable> rows() {
  auto table = std::make_shared<reporting::DataTable>(
      QStringList{QStringLiteral("Name"), QStringLiteral("Test"), QStringLiteral("Result"), QStringLiteral("Units"), QStringLiteral("Flags")});
  for (int i = 0; i < kRows; ++i)
    table->appendRow({QStringLiteral("Patient %1, Example").arg(i), QStringLiteral("TSH"), QString::number(0.01 * i, 'f', 2),
                      QStringLiteral("mIU/L"), i % 7 ? QString() : QStringLiteral("H QC")});
  return table;
}

// The timing covers the whole road: building the table, parsing the layout, running the report and
// writing the PDF. Each call leaves the page count in `pages`.
double reportToPdf(const QString& path, int* pages) {
  const auto start = std::chrono::steady_clock::now();
  reporting::ReportDocument document;
  document.setLayout(reporting::LayoutLoader::loadText(kLayout, QStringLiteral("bench.rpx")));
  auto table = rows();
  table->MoveFirst();
  // The detail section's data control is bound to the table before Run, so Run has the rows to
  // repeat the detail section over.
  document.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("datReport")).setRecordset(table);
  document.Run();
  reporting::ReportOutput::writePdf(document.pages(), path);
  *pages = document.pages().pageCount();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same texts at the same places, drawn straight onto a QPdfWriter: no layout file, no fields, no
// page model.
double directPdf(const QString& path, int* pages) {
  // The table is built inside the timing here too, so both sides pay the same cost for their data.
  const auto start = std::chrono::steady_clock::now();
  auto table = rows();
  QPdfWriter writer(path);
  writer.setResolution(1200);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  // Dots per millimetre at 1200 dpi, about 47.24; every layout millimetre is scaled by it.
  const double dots = 1200 / 25.4;
  const QFont title = reporting::TextMeasure::font(reporting::FontSpec{QStringLiteral("DejaVu Sans"), 14, true, false});
  const QFont body = reporting::TextMeasure::font(reporting::FontSpec{QStringLiteral("DejaVu Sans"), 8, false, false});
  const double columns[][2] = {{0, 50}, {52, 30}, {84, 30}, {118, 25}, {145, 35}};
  // The usable height is 297 mm minus 24 (top margin plus header), 12 (bottom margin) and 6
  // (footer), which is 255 mm. At 5.5 mm a row that is 46.36 rows, truncated to 46.
  const int perPage = static_cast<int>((297 - 24 - 12 - 6) / 5.5);
  // Ceiling division: (2300 + 45) / 46 = 50 pages.
  const int pageCount = (kRows + perPage - 1) / perPage;
  for (int page = 0; page < pageCount; ++page) {
    if (page > 0) writer.newPage();
    painter.setFont(title);
    painter.drawText(QRectF(15 * dots, 12 * dots, 180 * dots, 8 * dots), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LONG REPORT"));
    painter.setFont(body);
    for (int r = page * perPage; r < std::min(kRows, (page + 1) * perPage); ++r) {
      // Detail rows start at 24 mm, below the 12 mm margin and the 12 mm header.
      const double y = 24 + (r - page * perPage) * 5.5;
      for (int c = 0; c < 5; ++c)
        painter.drawText(QRectF((15 + columns[c][0]) * dots, y * dots, columns[c][1] * dots, 5 * dots),
                         (c == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, table->row(r).at(c).toString());
    }
    // The footer sits 18 mm above the page's bottom edge (12 mm margin plus the 6 mm footer), at
    // 279 mm.
    painter.drawText(QRectF(15 * dots, (297 - 18) * dots, 180 * dots, 5 * dots), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount));
  }
  // Ending the painter finishes the PDF inside the timed span. Without this call, that work would
  // run in the destructor after the time is taken.
  painter.end();
  *pages = pageCount;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReportKitVersusDirectPdf(benchmark::State& state) {
  ensureGuiApplication();
  // Every iteration overwrites the same two files in this folder.
  QTemporaryDir dir;
  double kitSeconds = 0, directSeconds = 0;
  int kitPages = 0, directPages = 0;
  for (auto _ : state) {
    kitSeconds += reportToPdf(dir.filePath(QStringLiteral("kit.pdf")), &kitPages);
    directSeconds += directPdf(dir.filePath(QStringLiteral("direct.pdf")), &directPages);
  }
  const double iterations = static_cast<double>(state.iterations());
  // The page counts come from the last iteration and are taken to be the same in each one. For
  // example, 50 pages × 5 iterations / 2.5 s = 100 pages per second.
  const double kitRate = kitPages * iterations / kitSeconds;
  const double directRate = directPages * iterations / directSeconds;
  state.counters["kit_pages"] = kitPages;
  state.counters["kit_pages_per_s"] = kitRate;
  state.counters["direct_pages_per_s"] = directRate;
  // For example, a kit rate of 100 pages per second against a direct rate of 400 gives 0.25.
  state.counters["kit_share_of_direct"] = kitRate / directRate;
}
// The iteration count is fixed at five, so each run writes 250 pages on each side.
BENCHMARK(BM_ReportKitVersusDirectPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
