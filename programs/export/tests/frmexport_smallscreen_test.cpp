// The export screen on a 1024 x 768 screen: the window and its frame stay on the screen's free area at
// the start, with the save panel open and after it, and with a message open; the message belongs to the
// window (above it, taking its input); the save panel opens on the folder in force, on its drive, with
// lists a person can use.
#include "programs/export/frmexport.h"

#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/screenfit.h"
#include "programs/export/fakeremovabledrives.h"
#include "programs/export/frmexportview.h"
#include "programs/export/tests/exportfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace outfeed::testing {
namespace {

using common::testsupport::standsWithinFreeArea;

class FrmExportSmallScreenTest : public ExportFixture {
 protected:
  template <typename T>
  static T* child(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  FakeRemovableDrives drives;
};

TEST_F(FrmExportSmallScreenTest, TheWindowAndItsMessageStayOnTheScreenThroughEveryStep) {
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  EXPECT_TRUE(standsWithinFreeArea(form)) << "at the start";

  form.SScmdChangeFilename_Click();
  EXPECT_TRUE(child<QGroupBox>(form, "SSpnlSaveToFile")->isVisible());
  EXPECT_TRUE(standsWithinFreeArea(form)) << "after Change File Name";
  for (const char* button : {"SScmdExport", "SScmdEjectUSB", "SScmdClose", "SScmdOK", "SScmdCancel"}) {
    SCOPED_TRACE(button);
    const QWidget* b = child<QWidget>(form, button);
    EXPECT_TRUE(form.rect().contains(QRect(b->mapTo(&form, QPoint(0, 0)), b->size())));
  }

  child<QLineEdit>(form, "txtSaveFileName")->setText(QStringLiteral("/elsewhere"));
  form.SScmdOK_Click();  // refused with a message
  ASSERT_NE(form.message(), nullptr);
  EXPECT_TRUE(form.message()->isVisible());
  EXPECT_TRUE(standsWithinFreeArea(form)) << "with the message open";
  EXPECT_TRUE(standsWithinFreeArea(*form.message())) << "the message";
  // The message is the window's own: above it, taking its input, and answerable while it is greyed.
  EXPECT_EQ(form.message()->parentWidget(), &form);
  EXPECT_EQ(form.message()->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(form.isEnabled());
  EXPECT_TRUE(form.message()->isEnabled());
  EXPECT_TRUE(child<QWidget>(*form.message(), "SScmdAction0")->isEnabled());
  form.answerMessage(common::OK);
  EXPECT_TRUE(form.isEnabled());

  child<QLineEdit>(form, "txtSaveFileName")->setText(QStringLiteral("export"));
  form.SScmdOK_Click();
  EXPECT_FALSE(child<QGroupBox>(form, "SSpnlSaveToFile")->isVisible());
  EXPECT_TRUE(standsWithinFreeArea(form)) << "after OK";

  // The screen export's paged view, a window of its own, too.
  result(patient(QStringLiteral("Smith"), QStringLiteral("Ann"), 3, QStringLiteral("P-300"), at(14, 8)), 1, 1.5, 1000, at(14, 9, 5));
  form.SSpnlExportMethodOption_Click(0);
  QSignalSpy finished(&form, &frmExport::exportFinished);
  form.SScmdExport_Click();
  if (form.isExporting()) {
    ASSERT_TRUE(finished.wait(60000));
  }
  ASSERT_NE(form.view(), nullptr);
  ASSERT_TRUE(form.view()->isVisible());
  EXPECT_TRUE(standsWithinFreeArea(*form.view())) << "the paged view";
}

// The date and time form is the window's own, as its messages are: a child of the window, window modal
// (one click on the greyed window cannot hide it), usable while the window is greyed, on the screen; the
// form's own message belongs to the form in its turn.
TEST_F(FrmExportSmallScreenTest, TheDateAndTimeFormAndItsMessageBelongToTheirWindow) {
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  form.SScmdDateTime_Click();
  common::frmDateRange* range = form.dateRange();
  ASSERT_NE(range, nullptr);
  const auto belongs = [](QWidget& box, QWidget& owner, const char* button) {
    EXPECT_EQ(box.parentWidget(), &owner);
    EXPECT_EQ(box.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.isEnabled());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), &box);
    EXPECT_TRUE(child<QWidget>(box, button)->isEnabled()) << button;
    EXPECT_TRUE(standsWithinFreeArea(box));
  };
  belongs(*range, form, "SScmdOK");
  range->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-daterange-1024x768.png")));
  range->pnlDateRange_Click(0);
  range->setLabels(QString(), QString(), QString(), QString());
  range->SScmdOK_Click();  // an explicit range left empty: the form says so
  ASSERT_NE(range->message(), nullptr);
  belongs(*range->message(), *range, "SScmdAction0");
  range->message()->SScmdAction_Click(0);
  EXPECT_TRUE(range->isEnabled());
  range->SScmdCancel_Click();
  EXPECT_TRUE(form.isEnabled());
}

TEST_F(FrmExportSmallScreenTest, TheSavePanelOpensOnTheFolderInForceOnItsDriveWithListsOfUsefulHeight) {
  QTemporaryDir stick;
  ASSERT_TRUE(stick.isValid());
  ASSERT_TRUE(QDir(stick.path()).mkpath(QStringLiteral("runs/march")));
  drives.Arrive({QStringLiteral("stick"), stick.path(), QStringLiteral("STICK")});
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  const QString folder = QDir(stick.path()).filePath(QStringLiteral("runs"));
  form.SScmdChangeFilename_Click();
  form.DirList_Click(folder);
  child<QLineEdit>(form, "txtSaveFileName")->setText(QStringLiteral("march"));
  form.SScmdOK_Click();
  ASSERT_EQ(form.fileName(), QDir(folder).filePath(QStringLiteral("march.txt")));

  form.SScmdChangeFilename_Click();
  ASSERT_TRUE(standsWithinFreeArea(form));
  EXPECT_EQ(form.saveFolder(), folder);
  EXPECT_EQ(child<QLabel>(form, "lblCurrentFolder")->text(), QDir::toNativeSeparators(folder));
  EXPECT_EQ(child<QComboBox>(form, "drvList")->currentData().toString(), stick.path());
  EXPECT_EQ(child<QLineEdit>(form, "txtSaveFileName")->text(), QStringLiteral("march.txt"));
  auto* folders = child<QListWidget>(form, "DirList");
  ASSERT_EQ(folders->count(), 2);  // up, march
  auto* files = child<QListWidget>(form, "FilList");
  for (const QListWidget* list : {folders, files}) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_GE(list->viewport()->height(), 10 * folders->sizeHintForRow(0));
  }
}

}  // namespace
}  // namespace outfeed::testing
