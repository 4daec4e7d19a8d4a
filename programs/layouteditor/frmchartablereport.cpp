/*
 * Builds and runs the editor window: a banner with the DESIGN and PREVIEW toggles, the title, SAVE
 * and CLOSE, then a message line, then one area shared by the layout designer and the report
 * viewer. Clicks and the F3 and F4 shortcuts go through handle, which shows and logs a
 * platform::Error instead of letting it out of a Qt handler, and call the owning EditReport. The
 * owner is set through ReferenceClass before Form_Load. Unload and closeEditing drop the owner
 * before the window closes, so no later handler reaches it.
 */
#include "programs/layouteditor/frmchartablereport.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/core/error.h"
#include "platform/core/textserver.h"
#include "platform/reporting/preview/reportpreview.h"
#include "programs/common/languagecharset.h"
#include "programs/common/logevent.h"
#include "programs/common/readlanguage.h"
#include "programs/common/screenplacement.h"
#include "programs/layouteditor/editreport.h"
#include "programs/layouteditor/layoutcontract.h"
#include "programs/layouteditor/layoutdesigner.h"
#include "programs/layouteditor/layoutsmithtexts.h"
#include "reports/reportmanager.h"

namespace layoutsmith {

namespace {

// Twips at 96 dots per inch.
constexpr int px(int twips) { return twips / 15; }

// Sizes are in twips, and px turns them into pixels by integer division: 2055 twips give a minimum
// width of 137 pixels, and 975 give a height of 65.
QPushButton* modeButton(QWidget* parent, const char* name, int widthTwips) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  // At least the design's width, wider when a language's word needs it; one banner row high.
  button->setMinimumSize(px(widthTwips), px(975));
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return button;
}

}  // namespace

// The English texts set here remain only until Form_Load calls LoadStrings.
frmChartableReport::frmChartableReport(QWidget* parent) : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmChartableReport"));
  setWindowTitle(QStringLiteral("Chartable Patient Report"));
  // Resizable: the layout under design gets whatever the screen gives; below this the banner's title
  // and the designer's tools no longer fit.
  setMinimumSize(720, 480);

  m_banner = new QWidget(this);
  m_banner->setObjectName(QStringLiteral("picBanner"));
  // The design's height, taller when a narrow window wraps the title onto more lines.
  m_banner->setMinimumHeight(px(1215));
  m_banner->setAutoFillBackground(true);
  m_design = modeButton(m_banner, "SSComReport0", 2055);
  m_design->setText(QStringLiteral("DESIGN"));
  m_preview = modeButton(m_banner, "SSComReport1", 2175);
  m_preview->setText(QStringLiteral("PREVIEW"));
  // A click toggles the button's own checked state, so SelectTab sets both states again; clicking
  // a mode that is already on leaves it checked.
  for (QPushButton* button : {m_design, m_preview}) button->setCheckable(true);
  m_title = new QLabel(QStringLiteral("Chartable Patient Report"), m_banner);
  m_title->setObjectName(QStringLiteral("lblName"));
  QFont titleFont(QStringLiteral("Verdana"));
  titleFont.setBold(true);
  titleFont.setPointSize(14);
  m_title->setFont(titleFont);
  m_title->setAlignment(Qt::AlignCenter);
  m_title->setWordWrap(true);
  m_save = modeButton(m_banner, "SSComAction0", 2055);
  m_save->setText(QStringLiteral("SAVE"));
  m_close = modeButton(m_banner, "SSComAction1", 1935);
  m_close->setText(QStringLiteral("CLOSE"));
  auto* bannerLayout = new QHBoxLayout(m_banner);
  bannerLayout->setContentsMargins(px(120), px(120), px(120), px(120));
  bannerLayout->addWidget(m_design);
  bannerLayout->addWidget(m_preview);
  bannerLayout->addWidget(m_title, 1);
  bannerLayout->addWidget(m_save);
  bannerLayout->addWidget(m_close);

  m_message = new QLabel(this);
  m_message->setObjectName(QStringLiteral("lblMessage"));
  m_message->setWordWrap(true);
  // Selectable, so that a shown error can be copied.
  m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Hidden until showMessage gets a non-empty text.
  m_message->hide();

  // The designer and the viewer share one place; only one of them shows.
  m_designer = new LayoutDesigner(this);
  m_designer->setObjectName(QStringLiteral("ardChartable"));
  m_designer->setProperty("keepCharset", true);
  // The controls the report writer fills in stay in the layout; everything may be moved and re-captioned.
  m_designer->scene().setValidator([](DesignerScene::Change change, const reporting::LayoutSection& section,
                                      const reporting::LayoutControl& control) {
    // Only deletion is checked: LayoutContract::whyKept answers why the control must stay, and an
    // empty answer lets the scene delete it. Moves, resizes and captions always pass.
    return change == DesignerScene::Change::Delete ? LayoutContract::whyKept(section, control) : QString();
  });
  m_viewer = new reporting::ReportPreview(this);
  m_viewer->setObjectName(QStringLiteral("arvChartable"));
  m_viewer->setProperty("keepCharset", true);
  m_viewer->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_banner);
  layout->addWidget(m_message);
  layout->addWidget(m_designer, 1);
  layout->addWidget(m_viewer, 1);

  // Each handler runs through handle, with the part name used in the error trail; the owner checks
  // cover a window that outlives its editor.
  connect(m_design, &QPushButton::clicked, this, [this] { handle("Layoutsmith", [&] { SelectTab(0); }); });
  connect(m_preview, &QPushButton::clicked, this, [this] { handle("Layoutsmith", [&] { SelectTab(1); }); });
  connect(m_save, &QPushButton::clicked, this, [this] {
    handle("Layoutsmith", [&] {
      if (m_objChartable) m_objChartable->SaveLayout();
    });
  });
  // Not wrapped here, because closeEditing runs through handle itself.
  connect(m_close, &QPushButton::clicked, this, [this] { closeEditing(); });
  auto* print = new QShortcut(QKeySequence(Qt::Key_F3), this);
  print->setObjectName(QStringLiteral("keyPrint"));
  connect(print, &QShortcut::activated, this, [this] {
    handle("Form KeyDown", [&] {
      if (m_objChartable) m_objChartable->PrintReportObject();
    });
  });
  auto* tools = new QShortcut(QKeySequence(Qt::Key_F4), this);
  tools->setObjectName(QStringLiteral("keyTools"));
  connect(tools, &QShortcut::activated, this, [this] {
    handle("Form KeyDown", [&] {
      if (m_objChartable) m_objChartable->SetDesignerToolbars();
    });
  });

  // 920 x 602 pixels of a 1024 x 768 screen: the same share of the screen it opens on.
  common::placeOnScreen(*this, QSize(px(13800), px(9030)));
}

// The error is caught by non-const reference so the trail is added to the error itself. The text
// shows its description and source, and a logging failure is appended instead of thrown. Only
// platform::Error is caught.
template <typename Body>
void frmChartableReport::handle(const char* part, Body&& body) {
  try {
    body();
  } catch (platform::Error& error) {
    error.addTrail(QStringLiteral("frmChartableReport"), QLatin1String(part));
    QString text = QStringLiteral("%1 (%2)").arg(error.description(), error.source());
    try {
      common::LogEvent(error.number(), 2, error.source(), error.description());
    } catch (const platform::Error& logging) {
      text += QLatin1Char(' ') + LayoutsmithText::said(LayoutsmithText::NotInEventLog).arg(logging.description());
    }
    showMessage(text, true);
  }
}

// An error from any step propagates to EditReport's constructor, which tears the editor down.
void frmChartableReport::Form_Load() {
  if (!m_objChartable) throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("frmChartableReport"));
  // Tools, then design mode through the owner, then the layout into the designer, then the texts;
  // the language's charset is applied to the window last.
  m_objChartable->SetDesignerToolbars();
  SelectTab(0);
  m_designer->takeDesign(m_objChartable->g_objChartableReport->layout());
  LoadStrings();
  m_enLanguage = common::ReadLanguage();
  common::ApplyLanguageCharset(*this, m_enLanguage);
}

void frmChartableReport::LoadStrings() {
  // Any missing link on the way to the string formatter is an ObjectVariableNotSet error, before
  // any text changes.
  if (!m_objChartable || !m_objChartable->m_objDocuforge || !m_objChartable->m_objDocuforge->m_objStringFormatter)
    throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QStringLiteral("frmChartableReport::LoadStrings"));
  const platform::TextServer& texts = *m_objChartable->m_objDocuforge->m_objStringFormatter;
  // The window title and the banner title use the same text.
  setWindowTitle(texts.GetText(1310));
  m_title->setText(texts.GetText(1310));
  m_design->setText(texts.GetText(1308));
  m_preview->setText(texts.GetText(1309));
  m_save->setText(texts.GetText(478));
  m_close->setText(texts.GetText(112));
}

// Indexes other than 0 and 1 are ignored. The mode being left is hidden here, and the owner's
// DesignReportTab or PreviewReportTab shows the other, so without an owner only the hiding
// happens.
void frmChartableReport::SelectTab(int index) {
  if (index != 0 && index != 1) return;
  m_design->setChecked(index == 0);
  m_preview->setChecked(index == 1);
  if (index == 0) {
    m_viewer->hide();
    if (m_objChartable) m_objChartable->DesignReportTab();
  } else {
    m_designer->hide();
    if (m_objChartable) m_objChartable->PreviewReportTab();
  }
}

void frmChartableReport::showMessage(const QString& text, bool error) {
  m_message->setText(text);
  // Errors are red and other messages green; an empty text hides the line.
  m_message->setStyleSheet(error ? QStringLiteral("color: #a00000; padding: 4px") : QStringLiteral("color: #005000; padding: 4px"));
  m_message->setVisible(!text.isEmpty());
}

QString frmChartableReport::message() const { return m_message->text(); }

void frmChartableReport::Unload() {
  // Set before close() so that closeEvent accepts. The owner is dropped first, so no handler calls
  // it during or after the close.
  m_unloading = true;
  m_objChartable = nullptr;
  close();
}

void frmChartableReport::closeEditing() {
  handle("Layoutsmith", [&] {
    // The owner is cleared before Quit, whose teardown unloads this window, so nothing calls back
    // into it. Unload also runs when there is no owner, so the window still closes.
    EditReport* owner = m_objChartable;
    m_objChartable = nullptr;
    if (owner) owner->Quit();
    Unload();
  });
}

void frmChartableReport::closeEvent(QCloseEvent* event) {
  // The window manager's close (a title bar's close box, Alt+F4) ends the editing as CLOSE does; the
  // program's own end (SIGTERM, the host gone) closes the window like any other.
  if (event->spontaneous() && !m_unloading) closeEditing();
  if (m_unloading || !event->spontaneous())
    event->accept();
  else
    event->ignore();
}

}  // namespace layoutsmith
