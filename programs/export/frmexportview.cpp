/*
 * Builds and runs the paged view of export rows: a title, instrument and range labels, eleven
 * heading labels over a borderless table, a page label and five buttons. The owner fills the list
 * through list(), whose first call loads the view's texts and look. Each show then runs
 * Form_Activate, which copies the list into the table when the row counts differ, sets up the
 * pages and hides every row off the current page. The paging buttons move the page and redraw it,
 * and each handler reports a platform error as FormError, with the view and the step added to the
 * error's trail.
 */
#include "programs/export/frmexportview.h"

#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/valueformatter.h"
#include "programs/common/columnheadings.h"
#include "programs/common/languagecharset.h"
#include "programs/common/screenplacement.h"
#include "programs/common/windowstyle.h"
#include "programs/export/exportglobals.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace outfeed {

namespace {

// Column widths, in proportion to each other.
constexpr std::array<int, 11> kColumnWidths{57, 57, 97, 169, 145, 89, 49, 73, 65, 105, 105};
// Text numbers of the eleven headings, in column order; GetStrings looks each one up in the
// globals' text table.
constexpr std::array<int32_t, 11> kHeadingTexts{1167, 1161, 1041, 1165, 1166, 1099, 186, 146, 1073, 158, 566};
const QColor kTitleColor(0x00, 0x00, 0x80);

// Builds the view's Arial font, bold unless asked otherwise.
QFont arial(int points, bool bold = true) {
  QFont font(QStringLiteral("Arial"), points);
  font.setBold(bold);
  return font;
}

}  // namespace

frmExportView::frmExportView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmExportView"));
  // Builds the controls only; texts, colours and a fresh page set wait for the first call of
  // list().
  build();
}

frmExportView::~frmExportView() = default;

void frmExportView::build() {
  auto* layout = new QVBoxLayout(this);
  m_lblTitle = new QLabel(QStringLiteral("EXPORT DATA VIEW"), this);
  m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
  m_lblTitle->setAlignment(Qt::AlignCenter);
  QFont title(QStringLiteral("Times New Roman"), 36);
  title.setBold(true);
  m_lblTitle->setFont(title);
  m_lblTitle->setStyleSheet(QStringLiteral("color: #000080"));
  layout->addWidget(m_lblTitle);
  // Placeholder texts stay until GetStrings sets the instrument and range lines.
  m_lblInstrument = new QLabel(QStringLiteral("XXXXXXXXXX"), this);
  m_lblInstrument->setObjectName(QStringLiteral("lblInstrument"));
  m_lblInstrument->setAlignment(Qt::AlignCenter);
  m_lblInstrument->setFont(arial(18));
  layout->addWidget(m_lblInstrument);
  m_lblDateTimeRange = new QLabel(QStringLiteral("XXXXXXXXXXXXXXX"), this);
  m_lblDateTimeRange->setObjectName(QStringLiteral("lblDateTimeRange"));
  m_lblDateTimeRange->setAlignment(Qt::AlignCenter);
  m_lblDateTimeRange->setFont(arial(12));
  layout->addWidget(m_lblDateTimeRange);

  std::vector<QLabel*> headingLabels;
  // Each heading label is kept in m_lblExportInfo, which GetStrings uses to set its text, and in
  // headingLabels, which ColumnHeadings uses to place it.
  for (size_t i = 0; i < m_lblExportInfo.size(); ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("lblExportInfo%1").arg(i));
    label->setFont(arial(9));
    label->setStyleSheet(QStringLiteral("color: #000080"));
    headingLabels.push_back(label);
    m_lblExportInfo[i] = label;
  }
  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("fraContainer"));
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  // A table with no headers, grid, editing, selection or focus, so it reads as a plain list.
  m_mlstExportData = new QTableWidget(0, EXPORT_COLUMN_COUNT, frame);
  m_mlstExportData->setObjectName(QStringLiteral("mlstExportData"));
  m_mlstExportData->horizontalHeader()->hide();
  m_mlstExportData->verticalHeader()->hide();
  m_mlstExportData->setShowGrid(false);
  m_mlstExportData->setFont(arial(9));
  m_mlstExportData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_mlstExportData->setSelectionMode(QAbstractItemView::NoSelection);
  m_mlstExportData->setFocusPolicy(Qt::NoFocus);
  m_mlstExportData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_mlstExportData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Only columns 0 to 10 are on show; fill still fills any further columns, and shownRows never
  // reads them.
  for (int c = 11; c < EXPORT_COLUMN_COUNT; ++c) m_mlstExportData->setColumnHidden(c, true);
  // The list is exactly one page high; paging goes through the buttons only.
  m_mlstExportData->verticalHeader()->setDefaultSectionSize(22);
  // Example: with 19 rows a page the list is 22 × 19 + 4 = 422 pixels high.
  m_mlstExportData->setFixedHeight(22 * ExportPages::kRowsPerPage + 4);
  // Mouse events pass through the list, so neither clicks nor the wheel select or scroll it.
  m_mlstExportData->setAttribute(Qt::WA_TransparentForMouseEvents);
  frameLayout->addWidget(m_mlstExportData);
  // The headings are laid out from the list's own columns, which share the list's width in the
  // proportions above: a heading always stands over its data.
  m_headings = new common::ColumnHeadings(m_mlstExportData, m_mlstExportData->horizontalHeader(), headingLabels, this);
  m_headings->setObjectName(QStringLiteral("lblExportInfo"));
  m_headings->setProportionalWidths(std::vector<int>(kColumnWidths.begin(), kColumnWidths.end()));
  layout->addWidget(m_headings);
  layout->addWidget(frame);

  auto* buttons = new QHBoxLayout;
  m_lblPage = new QLabel(QStringLiteral("Page x of xx"), this);
  m_lblPage->setObjectName(QStringLiteral("lblPage"));
  m_lblPage->setFont(arial(12));
  m_lblPage->setMinimumWidth(260);
  buttons->addWidget(m_lblPage);
  buttons->addStretch();
  // Makes one button: named, sized, added to the button row, with its click calling the given
  // member handler through the member-function pointer.
  const auto button = [&](const char* name, void (frmExportView::*click)()) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(120, 48);
    connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    buttons->addWidget(b);
    return b;
  };
  m_first = button("SScmdFirst", &frmExportView::SScmdFirst_Click);
  m_previous = button("SScmdPrevious", &frmExportView::SScmdPrevious_Click);
  m_next = button("SScmdNext", &frmExportView::SScmdNext_Click);
  m_last = button("SScmdLast", &frmExportView::SScmdLast_Click);
  buttons->addSpacing(40);
  m_close = button("SScmdClose", &frmExportView::SScmdClose_Click);
  layout->addLayout(buttons);
  layout->addStretch();
}

ExportList& frmExportView::list() {
  // The owner's first touch of the list runs the load, so texts and look are set before any rows
  // arrive.
  if (!m_loaded) Form_Load();
  return m_list;
}

// Only platform::Error is caught; any other exception passes on to the caller.
void frmExportView::handler(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (platform::Error& error) {
    error.addTrail(QStringLiteral("frmExportView"), QString::fromLatin1(name));
    emit FormError(error.number(), error.source(), error.description());
  }
}

void frmExportView::Form_Load() {
  // Set before the load runs, so a load that fails (reported through FormError) is not run again
  // on a later call.
  m_loaded = true;
  handler("Form_Load", [&] {
    GetStrings();
    m_pages = ExportPages();
    const ExportGlobals& g = Globals();
    // The programs' one look; a host's own colour, when it hands one, as the background of the form,
    // the frame and the list.
    common::applyWindowStyle(*this, g.backColor());
    // The table takes the palette after the style is applied, so the list shares the form's
    // background.
    m_mlstExportData->setPalette(palette());
    common::fillAvailableArea(*this, g.sizeAdjustmentPixels());
    common::ApplyLanguageCharset(*this, platform::TextServer::processLanguage());
  });
}

void frmExportView::GetStrings() {
  platform::ErrorTrail(QStringLiteral("frmExportView")).plain("GetStrings", [&] {
    const ExportGlobals& g = Globals();
    // Both dates zero means no range was set, and the range label stays empty.
    if (m_dtStartDate == 0 && m_dtEndDate == 0) {
      m_lblDateTimeRange->clear();
    } else {
      const auto when = [&](double value) {
        return platform::ValueFormatter::FormatDateTime(value, value, g.g_enTimeFormat, 1, g.g_enDateFormat);
      };
      m_lblDateTimeRange->setText(g.text(1060) + QStringLiteral("  ") + when(m_dtStartDate) + QStringLiteral("  ") +
                                  g.text(1175) + QStringLiteral("  ") + when(m_dtEndDate));
    }
    // Each heading takes its text from kHeadingTexts at the same index.
    for (size_t i = 0; i < m_lblExportInfo.size(); ++i) m_lblExportInfo[i]->setText(g.text(kHeadingTexts[i]));
    m_lblInstrument->setText(g.text(1176) + QLatin1Char(' ') + g.g_sInstrumentID);
    m_lblTitle->setText(g.text(1061));
    m_first->setText(g.text(237));
    m_previous->setText(g.text(419));
    m_next->setText(g.text(342));
    m_last->setText(g.text(299));
    m_close->setText(g.text(112));
  });
}

void frmExportView::fill() {
  // Creates an item for every row and every column, the hidden ones included, from the list.
  m_mlstExportData->setRowCount(m_list.Count());
  int r = 0;
  for (const ExportRow& row : m_list.Rows()) {
    for (int c = 0; c < EXPORT_COLUMN_COUNT; ++c) {
      auto* item = new QTableWidgetItem(row[c]);
      // Only the result column of a row flagged bResultRed is drawn red.
      if (c == COL_RESULT && row.bResultRed) item->setForeground(QColor(255, 0, 0));
      m_mlstExportData->setItem(r, c, item);
    }
    ++r;
  }
}

void frmExportView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every show, not only the first, refreshes the table and the pages.
  Form_Activate();
}

void frmExportView::showPage() {
  // Page rows count from 1 and table rows from 0: if the pages report rows 20 to 38, table rows 19
  // to 37 stay visible and all others are hidden.
  for (int r = 0; r < m_mlstExportData->rowCount(); ++r)
    m_mlstExportData->setRowHidden(r, r + 1 < m_pages.FirstRowShown() || r + 1 > m_pages.LastRowShown());
  const ExportGlobals& g = Globals();
  m_lblPage->setText(g.text(991) + QStringLiteral("  ") + QString::number(m_pages.CurrentPage()) + QStringLiteral("  ") +
                     g.text(1078) + QStringLiteral("  ") + QString::number(m_pages.PageCount()));
}

void frmExportView::Form_Activate() {
  handler("Form_Activate", [&] {
    // The table is refilled only when its row count differs from the list's; a list changed
    // without a change in length keeps the old cells.
    if (m_mlstExportData->rowCount() != m_list.Count()) fill();
    // The pages get the list's row count before the first page is drawn.
    m_pages.Activate(m_list.Count());
    showPage();
  });
}

void frmExportView::SScmdFirst_Click() {
  handler("SScmdFirst_Click", [&] {
    // On an empty list First raises an invalid-procedure-call error, which the handler reports as
    // FormError; the other paging buttons make no such check.
    if (m_list.Count() == 0) throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall);
    m_pages.First();
    showPage();
  });
}

void frmExportView::SScmdPrevious_Click() {
  handler("SScmdPrevious_Click", [&] {
    m_pages.Previous();
    showPage();
  });
}

void frmExportView::SScmdNext_Click() {
  handler("SScmdNext_Click", [&] {
    m_pages.Next();
    showPage();
  });
}

void frmExportView::SScmdLast_Click() {
  handler("SScmdLast_Click", [&] {
    m_pages.Last();
    showPage();
  });
}

void frmExportView::SScmdClose_Click() {
  // Close only tells the owner; the view neither hides nor deletes itself.
  emit CloseForm();
}

QList<QStringList> frmExportView::shownRows() const {
  QList<QStringList> rows;
  for (int r = 0; r < m_mlstExportData->rowCount(); ++r) {
    // Rows hidden by paging are skipped, so the result holds the current page only.
    if (m_mlstExportData->isRowHidden(r)) continue;
    QStringList texts;
    for (int c = 0; c < 11; ++c) texts << m_mlstExportData->item(r, c)->text();
    rows << texts;
  }
  return rows;
}

}  // namespace outfeed
