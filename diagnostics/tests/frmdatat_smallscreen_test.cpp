// The diagnostics window on a 1024 x 768 screen with its real dialogs: the window and its frame stand
// on the screen's free area in every view, and every box and file dialog it opens is its own (a child
// of the window, window modal: above it and taking its input until answered).
#include "diagnostics/tests/rawprobefixture.h"

#include "platform/core/error.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/screenfit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using rawprobe::frmDataT;
using rawprobe::testing::RawprobeFixture;

namespace {

using common::testsupport::standsWithinFreeArea;

// What a dialog was when it stood open.
struct Opened {
  QString kind;
  QString text;
  const QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  bool enabled = false;
  bool modalOfTheMoment = false;
};

Opened describe(QDialog& dialog) {
  Opened seen;
  seen.kind = QString::fromLatin1(dialog.metaObject()->className());
  if (auto* box = qobject_cast<QMessageBox*>(&dialog)) seen.text = box->text();
  seen.parent = dialog.parentWidget();
  seen.modality = dialog.windowModality();
  seen.enabled = dialog.isEnabled();
  seen.modalOfTheMoment = QApplication::activeModalWidget() == &dialog;
  return seen;
}

// Takes note of each dialog that waits for an answer and cancels it, as a person closing it would.
class DialogWalk : public QObject {
 public:
  DialogWalk() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      seen.push_back(describe(*dialog));
      dialog->reject();
    });
    m_timer.start();
  }
  std::vector<Opened> seen;
  void stop() { m_timer.stop(); }

 private:
  QTimer m_timer;
};

class SmallScreen : public RawprobeFixture {};

TEST_F(SmallScreen, TheWindowAndItsFrameStandOnTheScreenInEveryView) {
  for (const char* selection : {"PMTCOUNT-V", "TABLE-V", "WATERTPM-V", "TEMPS-V", "RBCODE-V", "BCODE-V"}) {
    SCOPED_TRACE(selection);
    collab.setSelection(QString::fromLatin1(selection));
    ASSERT_NE(window(), nullptr);
    ASSERT_TRUE(window()->isVisible());
    EXPECT_TRUE(standsWithinFreeArea(*window()));
    // The buttons under the views are whole inside the window.
    for (QPushButton* button : window()->findChildren<QPushButton*>()) {
      if (!button->isVisible() || !button->objectName().startsWith(QStringLiteral("cmd")) ||
          button->objectName().startsWith(QStringLiteral("cmdWater")))
        continue;
      EXPECT_TRUE(window()->rect().contains(QRect(button->mapTo(window(), QPoint(0, 0)), button->size())))
          << button->objectName().toStdString();
    }
    window()->grab().save(platform::testing::screenshotPath(
        QStringLiteral("vl-diagnostics-%1-screen-1024x768.png").arg(QString::fromLatin1(selection).section('-', 0, 0).toLower())));
  }
}

TEST_F(SmallScreen, EveryBoxAndFileDialogBelongsToTheWindow) {
  // The window's real dialogs; the print-out is made to fail so that its message is shown.
  frmDataT::prompts() = rawprobe::DiagnosticsPrompts::dialogs();
  frmDataT::prompts().printListing = [](const reporting::PageModel&) -> QString {
    throw platform::Error(75, QStringLiteral("test"), QStringLiteral("/nowhere/print.pdf: the disk is full"));
  };
  DialogWalk walk;

  collab.setSelection(QStringLiteral("PMTCOUNT-V"));
  ASSERT_NE(window(), nullptr);
  window()->cmdSave_Click();      // the file to save to
  window()->cmdRetrieve_Click();  // the file to read
  collab.setSelection(QStringLiteral("ADJUST-R"));
  window()->cmdSave_Click();  // no table yet: refused, with the reason
  window()->cmdExit_Click();  // the question of restoring the file, cancelled: the window stays
  ASSERT_NE(window(), nullptr);
  const std::vector<Opened> seen = walk.seen;
  ASSERT_EQ(seen.size(), 4u);
  for (const Opened& opened : seen) {
    SCOPED_TRACE((opened.kind + QLatin1Char(' ') + opened.text).toStdString());
    EXPECT_EQ(opened.parent, window());
    EXPECT_EQ(opened.modality, Qt::WindowModal);
    EXPECT_TRUE(opened.enabled);
    EXPECT_TRUE(opened.modalOfTheMoment);
  }
  EXPECT_EQ(seen[0].kind, QStringLiteral("QFileDialog"));
  EXPECT_EQ(seen[1].kind, QStringLiteral("QFileDialog"));
  EXPECT_TRUE(seen[2].text.startsWith(QStringLiteral("Nothing was saved"))) << seen[2].text.toStdString();
  EXPECT_EQ(seen[3].text, QStringLiteral("Would you like to restore the original configurations?"));

  // A failed print-out is told without waiting for the answer, in a box of the window that takes the
  // window's input until it is closed.
  walk.stop();  // the box told below is looked at, not cancelled
  window()->cmdPrint_Click();
  window()->waitForPrint();  // the print-out is made off the window's thread; its outcome comes back queued
  QCoreApplication::processEvents();
  const QList<QMessageBox*> told = window()->findChildren<QMessageBox*>();
  ASSERT_EQ(told.size(), 1);
  const Opened box = describe(*told.first());
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("The print-out could not be made: "))) << box.text.toStdString();
  EXPECT_EQ(box.parent, window());
  EXPECT_EQ(box.modality, Qt::WindowModal);
  EXPECT_TRUE(told.first()->isVisible());
  EXPECT_TRUE(box.modalOfTheMoment);
  told.first()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-diagnostics-printfailed-1024x768.png")));
  told.first()->close();
}

}  // namespace
