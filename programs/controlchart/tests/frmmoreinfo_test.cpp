// The help picture dialog: the picture file of each language, a missing picture (one error published,
// the built-in picture and texts stay, OK still closes), a picture that loads with the character set of
// language 8, the dialog standing above the graph window, and OK enabling the graph window again.
// Screenshots of both pictures.
#include "programs/controlchart/frmmoreinfo.h"
#include "programs/controlchart/helppicture.h"
#include "programs/controlchart/trendscopefunctions.h"

#include "platform/core/testing/screenshotfolder.h"
#include "platform/core/textserver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace trendscope;

namespace {

int argc = 1;
char programName[] = "frmmoreinfo_tests";
char* argv[] = {programName, nullptr};

class HelpDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    setErrorSink([this](const platform::ErrorEventData& record) { published.push_back(record); });
    graphWindow.setEnabled(false);  // as the graph window leaves itself when it opens the dialog
  }
  void TearDown() override {
    setErrorSink({});
    setProgramLanguage(0);
  }
  QTemporaryDir folder;
  QWidget graphWindow;
  std::vector<platform::ErrorEventData> published;
};

}  // namespace

TEST(HelpPictureFile, IsNamedAfterTheLanguageAndEnglishOtherwise) {
  const struct {
    int32_t language;
    const char* file;
  } cases[] = {{0, "TrendscopeHelpFile_English.bmp"},  {1, "TrendscopeHelpFile_French.bmp"},
               {2, "TrendscopeHelpFile_German.bmp"},   {3, "TrendscopeHelpFile_Italian.bmp"},
               {4, "TrendscopeHelpFile_Portuguese.bmp"}, {5, "TrendscopeHelpFile_Spanish.bmp"},
               {6, "TrendscopeHelpFile_Polish.bmp"},   {7, "TrendscopeHelpFile_Turkish.bmp"},
               {8, "TrendscopeHelpFile_SimplifiedChinese.bmp"}, {9, "TrendscopeHelpFile_Russian.bmp"},
               {10, "TrendscopeHelpFile_English.bmp"}, {-1, "TrendscopeHelpFile_English.bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(frmMoreInfo::pictureFileName(c.language), QString::fromLatin1(c.file));
  }
}

TEST_F(HelpDialog, AMissingPictureIsPublishedOnceAndTheBuiltInPictureStays) {
  frmMoreInfo dialog(&graphWindow, folder.path());
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].Number, 53);
  EXPECT_EQ(published[0].Source, QStringLiteral("Trendscope|LoadTrendscopeHelpFile::Error_Handler|frmMoreInfo::Form_Load"));
  EXPECT_FALSE(dialog.picture()->hasLoadedPicture());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("How To Read The Graph"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblHelp3"))->text(),
            QStringLiteral("Color change - New Lot (Shapes restart at square)"));
  dialog.resize(913, 640);
  dialog.show();
  QApplication::processEvents();
  dialog.grab().save(platform::testing::screenshotPath(QStringLiteral("frmmoreinfo-builtin.png")));
  dialog.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
  EXPECT_TRUE(graphWindow.isEnabled());
  EXPECT_FALSE(dialog.isVisible());
}

// The dialog stands above the graph window that opened it (transient for it), as the graph window's
// boxes do, while that window is disabled; OK enables the graph window again.
TEST_F(HelpDialog, StandsAboveTheGraphWindowThatOpenedIt) {
  graphWindow.setEnabled(true);
  graphWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&graphWindow));
  graphWindow.setEnabled(false);
  frmMoreInfo dialog(&graphWindow, folder.path());
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ASSERT_NE(dialog.windowHandle(), nullptr);
  EXPECT_EQ(dialog.windowHandle()->transientParent(), graphWindow.windowHandle());
  EXPECT_TRUE(dialog.isEnabled());  // a window of its own, not disabled with the graph window
  dialog.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
  EXPECT_TRUE(graphWindow.isEnabled());
  graphWindow.hide();
}

TEST_F(HelpDialog, APictureOfTheLanguageLoadsWithItsCharacterSet) {
  setProgramLanguage(8);
  QImage picture(905, 575, QImage::Format_RGB32);
  picture.fill(QColor(20, 120, 200));
  ASSERT_TRUE(picture.save(QDir(folder.path()).filePath(QStringLiteral("TrendscopeHelpFile_SimplifiedChinese.bmp")), "BMP"));
  frmMoreInfo dialog(&graphWindow, folder.path());
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(dialog.picture()->hasLoadedPicture());
  const platform::TextServer texts(8);
  EXPECT_EQ(dialog.windowTitle(), texts.GetText(258));
  const char* callOuts[] = {"lblHelp0", "lblHelp1", "lblHelp2", "lblHelp3"};
  const int32_t numbers[] = {329, 330, 507, 113};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(callOuts[i]));
    EXPECT_EQ(label->text(), texts.GetText(numbers[i]));
    EXPECT_EQ(label->property("charSet"), QVariant(134));
  }
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cmdClose"))->property("charSet"), QVariant(134));
  dialog.resize(913, 640);
  dialog.show();
  QApplication::processEvents();
  const QImage shot = dialog.grab().toImage();
  shot.save(platform::testing::screenshotPath(QStringLiteral("frmmoreinfo-loaded.png")));
  // The loaded picture fills the frame: its colour where no call-out or pointer lies.
  const QPoint corner = dialog.picture()->mapTo(&dialog, QPoint(10, dialog.picture()->height() - 10));
  EXPECT_EQ(shot.pixelColor(corner), QColor(20, 120, 200));
}

TEST_F(HelpDialog, ThePicturesBesideTheProgramLoadForEveryLanguage) {
  for (int32_t language = 0; language <= 9; ++language) {
    SCOPED_TRACE(language);
    setProgramLanguage(language);
    frmMoreInfo dialog(&graphWindow, QStringLiteral(VL_QCHELP_PICTURES));
    EXPECT_TRUE(dialog.picture()->hasLoadedPicture());
    if (language == 0) {
      dialog.resize(913, 640);
      dialog.show();
      QApplication::processEvents();
      dialog.grab().save(platform::testing::screenshotPath(QStringLiteral("frmmoreinfo-built-picture.png")));
    }
  }
  EXPECT_TRUE(published.empty());
}
