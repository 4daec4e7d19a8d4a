/*
 * Builds the help picture dialog and fills it in two steps. The constructor lays out the picture,
 * its four call-outs and OK with fixed English texts, then runs Form_Load. Form_Load swaps in the
 * text server's texts and the picture for the program's language. Form_Load and cmdClose_Click
 * each run inside publishing, so a failure is published rather than passed on. The graph window is
 * enabled again only through cmdClose_Click, which OK, Escape and the window's close all reach.
 */
#include "programs/controlchart/frmmoreinfo.h"

#include "programs/common/screenplacement.h"
#include "programs/controlchart/helppicture.h"
#include "programs/controlchart/trendscopefunctions.h"

#include "platform/core/error.h"
#include "platform/core/textserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trendscope {

namespace {
constexpr const char* kWindow = "frmMoreInfo";
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kInvalidPicture = 481;
}

// The English title, call-outs and OK set here are what the dialog keeps showing when Form_Load
// fails before it replaces them.
frmMoreInfo::frmMoreInfo(QWidget* graphWindow, QString pictureFolder)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_graphWindow(graphWindow),
      m_pictureFolder(std::move(pictureFolder)) {
  setObjectName(QString::fromLatin1(kWindow));
  // Closing only hides the dialog and never deletes it, so the same object can be shown again and
  // loaded anew.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QStringLiteral("How To Read The Graph"));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(255, 192, 128));  // light orange
  setPalette(colours);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  m_imgHelp = new HelpPicture(this);
  layout->addWidget(m_imgHelp, 1);
  const char* builtIn[] = {"May indicate +4SD", "May indicate -4SD", "Shape change - Kit is adjusted",
                           "Color change - New Lot (Shapes restart at square)"};
  for (int i = 0; i < 4; ++i) m_imgHelp->callOut(i)->setText(QString::fromLatin1(builtIn[i]));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_cmdClose = new QPushButton(QStringLiteral("OK"), this);
  m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
  m_cmdClose->setMinimumSize(113, 27);
  buttons->addWidget(m_cmdClose);
  layout->addLayout(buttons);
  connect(m_cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
  // Held above the graph window, which is disabled while the dialog stands: a window of its own (a
  // child would be disabled with it), transient for the graph window.
  if (m_graphWindow) common::standAbove(*this, *m_graphWindow);
  Form_Load();
}

QString frmMoreInfo::defaultPictureFolder() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("multimedia"));
}

QString frmMoreInfo::pictureFileName(int32_t language) {
  static const char* names[] = {"English", "French", "German", "Italian", "Portuguese", "Spanish",
                                "Polish", "Turkish", "SimplifiedChinese", "Russian"};
  // Any value outside 1 to 9 falls back to index 0: 5 gives "TrendscopeHelpFile_Spanish.bmp",
  // while 0, 10 or -1 give "TrendscopeHelpFile_English.bmp".
  const int32_t index = language >= 1 && language <= 9 ? language : 0;
  return QStringLiteral("TrendscopeHelpFile_%1.bmp").arg(QString::fromLatin1(names[index]));
}

void frmMoreInfo::Form_Load() {
  // All texts are fetched first and the picture is loaded before any of them is applied. A picture
  // that throws therefore leaves the title, OK and call-outs exactly as the constructor set them.
  publishing(kWindow, "Form_Load", [&] {
    const platform::TextServer texts;
    const QString caption = texts.GetText(258), ok = texts.GetText(373);
    const QString callOuts[] = {texts.GetText(329), texts.GetText(330), texts.GetText(507), texts.GetText(113)};
    LoadTrendscopeHelpFile();
    setWindowTitle(caption);
    m_cmdClose->setText(ok);
    for (int i = 0; i < 4; ++i) m_imgHelp->callOut(i)->setText(callOuts[i]);
    // Call-outs are placed only after their new texts are set.
    m_imgHelp->placeCallOuts();
    SetFormCharset(*this);
  });
}

void frmMoreInfo::LoadTrendscopeHelpFile() {
  const QString path = QDir(m_pictureFolder).filePath(pictureFileName(ProgramLanguage()));
  QImageReader reader(path);
  const QImage picture = reader.read();
  // A null image can mean either a missing file or an unreadable one. Checking for the file
  // afterwards decides which error number and description the thrown error carries.
  if (picture.isNull()) {
    // The runtime's numbers for a missing file and for a file that holds no picture.
    const bool missing = !QFileInfo::exists(path);
    throw platform::Error(missing ? kFileNotFound : kInvalidPicture,
                          QStringLiteral("Trendscope") + platform::trailEntry(QStringLiteral("LoadTrendscopeHelpFile"), QStringLiteral("Error_Handler")),
                          QStringLiteral("%1: %2").arg(missing ? QStringLiteral("File not found") : QStringLiteral("Invalid picture"), path));
  }
  // The picture is replaced only on success; on failure the earlier picture stays.
  m_imgHelp->setPicture(picture);
}

void frmMoreInfo::cmdClose_Click() {
  publishing(kWindow, "cmdClose_Click", [&] {
    // The graph window is enabled before the dialog hides, so it is usable as soon as the dialog
    // is gone.
    if (m_graphWindow) m_graphWindow->setEnabled(true);
    hide();
  });
}

// Escape and the title bar's close take the same path as OK. Without this the graph window would
// stay disabled.
void frmMoreInfo::reject() { cmdClose_Click(); }

}  // namespace trendscope
