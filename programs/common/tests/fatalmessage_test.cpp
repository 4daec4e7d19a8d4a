// The fatal message: its text and look, the windows closed after OK, the three-argument entry, and the
// system box of the last resort when the message form refuses the text.
#include "programs/common/fatalmessage.h"
#include "programs/common/frmmessage.h"
#include "programs/common/tests/widgettestapp.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace common;

namespace {

// Fixture that sends the system-box fallback into a list and shows one named top-level window, so
// each test can see whether the fatal path closed it or fell back.
class FatalMessageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::ensureApplication(); }
  void SetUp() override {
    // The fallback is replaced before each test, so a refused message records its text here and
    // opens no real system box; TearDown puts the default back by passing an empty function.
    setFatalFallback([this](const QString& text) { fallbackTexts << text; });
    window.setObjectName(QStringLiteral("someWindow"));
    window.show();
  }
  void TearDown() override { setFatalFallback({}); }
  // Answers the modal message with OK, noting what it showed.
  void answerWithOk() {
    // whenModal arms a handler for the next modal widget, so it is armed before the fatal call
    // that shows the box.
    testsupport::whenModal([this](QWidget& modal) {
      shownText = modal.findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
      shownTitle = modal.windowTitle();
      const QPixmap icon = modal.findChild<QLabel*>(QStringLiteral("imgIcon"))->pixmap();
      iconShown = !icon.isNull();
      // SScmdAction0 is the first button, which is OK in the one-button box the fatal message
      // shows.
      modal.findChild<QPushButton*>(QStringLiteral("SScmdAction0"))->click();
    });
  }

  QWidget window;
  QStringList fallbackTexts;
  QString shownText;
  QString shownTitle;
  bool iconShown = false;
};

TEST_F(FatalMessageTest, ShowsTheTextAndThenClosesEveryWindow) {
  answerWithOk();
  FatalMessage(FatalText(-2147220991, QStringLiteral("Database not found")));
  // The shown text is the description, then CRLF, then the number, as in "Database not
  // found\r\n-2147220991".
  EXPECT_EQ(shownText, QStringLiteral("Database not found\r\n-2147220991"));
  EXPECT_EQ(shownTitle, QString());
  EXPECT_TRUE(iconShown);
  // The window was never handed to FatalMessage, yet it is hidden after OK, so the fatal path
  // closes top-level windows it did not open.
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(fallbackTexts.isEmpty());
}

TEST_F(FatalMessageTest, ReportErrorShowsTheDescriptionAlone) {
  answerWithOk();
  // ReportError shows neither the number nor the source, only "Type mismatch".
  ReportError(13, QStringLiteral("x|frmDateRange::SScmdOK_Click"), QStringLiteral("Type mismatch"));
  EXPECT_EQ(shownText, QStringLiteral("Type mismatch"));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(FatalMessageTest, FallsBackToTheSystemBoxWhenTheMessageFormRefusesTheText) {
  // 25 characters times 300 gives 7500 characters, which the form refuses with error 101; no
  // whenModal is armed because no box appears.
  FatalMessage(QString(QStringLiteral("A very long description. ")).repeated(300));
  ASSERT_EQ(fallbackTexts.size(), 1);
  // The fallback text holds three CRLF-separated lines: the error number, its description, and a
  // source trail ending in frmMessage::Display.
  const QStringList lines = fallbackTexts[0].split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("101"));
  EXPECT_EQ(lines[1], QStringLiteral("Message too long or too large to fit."));
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("|frmMessage::Display")));
  // On the fallback path the windows stay open.
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
