// The program's error and message routines: each published error reaches the program's own sink once
// through a new channel, by default as a row of the event log; a sink that fails is not raised into the
// window (the system log gets it); the message box answers 0 for OK and Yes, 1 for No, stands above the
// calling window and keeps it disabled while it is shown; the character-set step by language.
#include "programs/controlchart/trendscopefunctions.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/applicationeventlog.h"
#include "platform/core/settingsstore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QWindow>

using namespace trendscope;
using strongbox::testsupport::StrongboxTestDatabase;

namespace {

int argc = 1;
char programName[] = "trendscopefunctions_tests";
char* argv[] = {programName, nullptr};

class Functions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void TearDown() override {
    setErrorSink({});
    setMessageHook({});
    setProgramLanguage(0);
    platform::ApplicationEventLog::setSink({});
  }
};

// Clicks the button of the modal message box once it shows, noting whether its caller was disabled and
// whether the box stood above its caller's window (transient for it).
void clickWhenShown(const QString& buttonName, QWidget* caller, bool* callerDisabled, bool* aboveCaller = nullptr) {
  QTimer::singleShot(0, [=] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    *callerDisabled = !caller->isEnabled();
    if (aboveCaller) {
      *aboveCaller = box->windowHandle() && box->windowHandle()->transientParent() == caller->window()->windowHandle();
    }
    auto* button = box->findChild<QPushButton*>(buttonName);
    ASSERT_NE(button, nullptr);
    button->click();
  });
}

}  // namespace

TEST_F(Functions, TwoErrorsArePublishedTwiceEachWithItsOwnRecord) {
  std::vector<platform::ErrorEventData> published;
  setErrorSink([&](const platform::ErrorEventData& record) { published.push_back(record); });
  PublishError(-2147220891, QStringLiteral("QCReport|frmLJGraph::LJChart_UserCommand"), QString());
  PublishError(5, QStringLiteral("Trendscope|frmComments::cmdAdd_Click"), QStringLiteral("extra"));
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].Number, -2147220891);
  EXPECT_EQ(published[0].Source, QStringLiteral("QCReport|frmLJGraph::LJChart_UserCommand"));
  EXPECT_TRUE(published[0].AdditionalString.isEmpty());
  EXPECT_EQ(published[1].Number, 5);
  EXPECT_EQ(published[1].AdditionalString, QStringLiteral("extra"));
}

TEST_F(Functions, APublishedErrorIsARowOfTheEventLog) {
  StrongboxTestDatabase db;
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
  auto errors = platform::db::Connection::open(db.errorsPath());
  const QVariant before = errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors"));
  PublishError(-2147220891, QStringLiteral("QCReport|frmLJGraph::PrintData"), QString());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors")).toInt(), before.toInt() + 1);
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT Source FROM ZEPErrors ORDER BY rowid DESC LIMIT 1")).toString(),
            QStringLiteral("QCReport|frmLJGraph::PrintData"));
}

TEST_F(Functions, ASinkThatFailsGoesToTheSystemLogInsteadOfTheWindow) {
  QStringList systemLog;
  platform::ApplicationEventLog::setSink([&](platform::ApplicationEventLog::Type, const QString& text) { systemLog << text; });
  setErrorSink([](const platform::ErrorEventData&) {
    throw platform::Error(3044, QStringLiteral("EMSupportArchive"), QStringLiteral("not a valid path"));
  });
  EXPECT_NO_THROW(PublishError(53, QStringLiteral("Trendscope|frmMoreInfo::Form_Load"), QString()));
  ASSERT_EQ(systemLog.size(), 1);
  EXPECT_TRUE(systemLog[0].contains(QStringLiteral("frmMoreInfo::Form_Load")));
  EXPECT_TRUE(systemLog[0].contains(QStringLiteral("not a valid path")));
}

TEST_F(Functions, TheMessageBoxAnswersByTheButtonStandsAboveItsCallerAndDisablesIt) {
  QWidget caller;
  caller.show();
  struct Case {
    int32_t style;
    const char* button;
    int32_t answer;
  };
  const Case cases[] = {{STYLE_OK, "SScmdAction0", 0}, {STYLE_YES_NO, "SScmdAction0", 0}, {STYLE_YES_NO, "SScmdAction1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    bool disabled = false;
    bool above = false;
    clickWhenShown(QString::fromLatin1(c.button), &caller, &disabled, &above);
    EXPECT_EQ(DisplayMessage(QStringLiteral("Exclude this point?"), c.style, &caller, QStringLiteral("Point Information")), c.answer);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(above);
    EXPECT_TRUE(caller.isEnabled());
  }
}

// Return presses the focused button, the safe one (OK, or No on a question) when the box opens; Escape,
// the window manager's close and an end without a click answer as the safe button.
TEST_F(Functions, TheKeysAndTheWindowManagersCloseAnswerAsAPersonMeansThem) {
  QWidget caller;
  caller.show();
  const struct {
    const char* name;
    int32_t style;
    std::function<void(QWidget& box)> act;
    int32_t answer;
  } cases[] = {
      {"Return on OK", STYLE_OK, [](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 0},
      {"Return at once on a question", STYLE_YES_NO,
       [](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 1},
      {"Enter with Yes focused", STYLE_YES_NO,
       [](QWidget& box) {
         box.findChild<QPushButton*>(QStringLiteral("SScmdAction0"))->setFocus(Qt::TabFocusReason);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
       },
       0},
      {"Escape on a question", STYLE_YES_NO, [](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, 1},
      {"closed on a question", STYLE_YES_NO, [](QWidget& box) { box.close(); }, 1},
      {"closed on OK", STYLE_OK, [](QWidget& box) { box.close(); }, 0},
      // Its loop ended without a click, as the program's end ends every loop: No, never the first button.
      {"gone unanswered on a question", STYLE_YES_NO, [](QWidget& box) { box.hide(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString focused;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowActive(box));
      focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
      c.act(*box);
    });
    EXPECT_EQ(DisplayMessage(QStringLiteral("Exclude this point?"), c.style, &caller, QStringLiteral("Point Information")), c.answer);
    EXPECT_EQ(focused, c.style == STYLE_YES_NO ? QStringLiteral("SScmdAction1") : QStringLiteral("SScmdAction0"));
    EXPECT_TRUE(caller.isEnabled());
  }
}

TEST_F(Functions, ALongPointMessageGrowsTheWindowAndItsQuestionIsStillAsked) {
  // A point's information carries its comment: about 250 characters, and a pasted page of them.
  const QString comment250 = QStringLiteral("Reagent pack opened late; ").repeated(10);
  const QString comment4000 = QStringLiteral("Recalibrated after maintenance, see the service log. ").repeated(75);
  QWidget caller;
  caller.show();
  int shortHeight = 0;
  for (const QString& message : {QStringLiteral("Exclude this point?"), comment250, comment4000}) {
    SCOPED_TRACE(message.size());
    bool disabled = false;
    QString shown;
    bool buttonsInside = false;
    int height = 0;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      disabled = !caller.isEnabled();
      shown = box->findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
      auto* yes = box->findChild<QPushButton*>(QStringLiteral("SScmdAction0"));
      auto* no = box->findChild<QPushButton*>(QStringLiteral("SScmdAction1"));
      buttonsInside = yes->isVisible() && no->isVisible() && box->rect().contains(yes->geometry()) &&
                      box->rect().contains(no->geometry());
      height = box->height();
      // Never taller than the screen: a page of text scrolls inside the window.
      EXPECT_LE(box->frameGeometry().height(), box->screen()->availableGeometry().height());
      yes->click();
    });
    EXPECT_EQ(DisplayMessage(message, STYLE_YES_NO, &caller, QStringLiteral("Point Information")), 0);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(shown, message);
    EXPECT_TRUE(buttonsInside);
    EXPECT_TRUE(caller.isEnabled());
    if (shortHeight == 0)
      shortHeight = height;
    else
      EXPECT_GT(height, shortHeight);
  }
}

TEST_F(Functions, TheCharacterSetFollowsTheLanguage) {
  const struct {
    int32_t language;
    QVariant charSet;
  } cases[] = {{0, QVariant()}, {6, QVariant()}, {7, 162}, {8, 134}, {9, 204}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    QWidget window;
    auto* label = new QLabel(QStringLiteral("text"), &window);
    setProgramLanguage(c.language);
    SetFormCharset(window);
    EXPECT_EQ(label->property("charSet"), c.charSet);
  }
}
