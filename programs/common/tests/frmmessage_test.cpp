// The message form: its button sets and answers, the checks of Display, modal and modeless answers,
// the time-out and its end at a click. Screenshots go to /tmp.
#include "programs/common/frmmessage.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/widgettestapp.h"

#include "platform/core/error.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace common;

// LeakSanitizer reads this hook for its suppressions; the one rule ignores leaks whose stack
// passes through libfontconfig.so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Each test gets a fresh form whose ButtonPressed answers are collected; the literal-OK setting
// belongs to the class, so TearDown clears it before it reaches later tests.
class MessageForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::ensureApplication(); }
  void SetUp() override {
    form = std::make_unique<frmMessage>();
    // The handler gets the answer by reference; here it only reads it, while the modal time-out
    // test changes it.
    QObject::connect(form.get(), &frmMessage::ButtonPressed, form.get(), [this](int32_t& answer) { pressed.push_back(answer); });
  }
  void TearDown() override { frmMessage::setProgramOffersLiteralOk(false); }
  QPushButton* button(int index) { return form->findChild<QPushButton*>(QStringLiteral("SScmdAction%1").arg(index)); }
  // Each visible button as "caption=Tag", as in "Cancel=2"; hidden buttons are left out, so the
  // list's length is the size of the set.
  QStringList visibleCaptions() {
    QStringList captions;
    for (int index = 0; index < 3; ++index)
      if (button(index)->isVisible()) captions << button(index)->text() + "=" + button(index)->property("Tag").toString();
    return captions;
  }
  // Runs the call and returns the number of any platform::Error it throws, or 0 when none; the
  // error's source and description are kept for later checks, and other exceptions pass through.
  int32_t errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const platform::Error& error) {
      lastSource = error.source();
      lastDescription = error.description();
      return error.number();
    }
    return 0;
  }

  std::unique_ptr<frmMessage> form;
  std::vector<int32_t> pressed;
  QString lastSource;
  QString lastDescription;
};

// Each set shows its captions in order with their answers: OK 1, Cancel 2, Abort 3, Retry 4,
// Ignore 5, Yes 6, No 7.
TEST_F(MessageForm, ShowsEachButtonSetWithItsCaptionsAndAnswers) {
  struct Case {
    int32_t set;
    int32_t defaultAnswer;
    QStringList captions;
  };
  const Case cases[] = {
      {OK_ONLY, OK, {"OK=1"}},
      {OK_CANCEL, CANCEL, {"OK=1", "Cancel=2"}},
      {ABORT_RETRY_IGNORE, RETRY, {"Abort=3", "Retry=4", "Ignore=5"}},
      {YES_NO_CANCEL, YES, {"Yes=6", "No=7", "Cancel=2"}},
      {YES_NO, NO, {"Yes=6", "No=7"}},
      {RETRY_CANCEL, RETRY, {"Retry=4", "Cancel=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // A modeless Display with no title and no time-out returns 0 at once and leaves the box open.
    EXPECT_EQ(form->Display(QStringLiteral("Message"), c.set, INFORMATION, QString(), false, 0, c.defaultAnswer), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(visibleCaptions(), c.captions);
    // The first button hides the box, so each case starts from a hidden form.
    form->SScmdAction_Click(0);
    EXPECT_FALSE(form->isVisible());
  }
}

// The checks run in this order: a title over 32 characters (100), the message size (101), the set
// (102), the icon (103), and a default not in the set (104); a case with both a long message and a
// bad set gives 101, so size comes before set.
TEST_F(MessageForm, RefusesWhatDisplayChecksInTheOrderOfItsChecks) {
  // 26 characters times 200 gives 5200 characters, enough to be refused with 101.
  const QString longMessage = QString(QStringLiteral("A line of a long message. ")).repeated(200);
  struct Case {
    const char* what;
    QString message;
    int32_t set, icon;
    QString title;
    int32_t defaultAnswer;
    int32_t error;
  };
  // Default 2 (Cancel) passes with OK_CANCEL, which holds Cancel, but is refused with OK_ONLY and
  // YES_NO; default 0 is refused with every set.
  const Case cases[] = {
      {"title of 32 characters", "m", OK_ONLY, INFORMATION, QString(32, 'T'), OK, 0},
      {"title of 33 characters", "m", OK_ONLY, INFORMATION, QString(33, 'T'), OK, 100},
      {"message too large", longMessage, OK_ONLY, INFORMATION, "", OK, 101},
      {"too large and bad set: the size first", longMessage, 9, INFORMATION, "", OK, 101},
      {"set 6 where not offered", "m", OK_LITERAL, INFORMATION, "", OK, 102},
      {"set 7", "m", 7, INFORMATION, "", OK, 102},
      {"set -1", "m", -1, INFORMATION, "", OK, 102},
      {"icon 4", "m", OK_ONLY, 4, "", OK, 103},
      {"icon -1", "m", OK_ONLY, -1, "", OK, 103},
      {"default 0", "m", OK_ONLY, INFORMATION, "", 0, 104},
      {"set 0 with default 2", "m", OK_ONLY, INFORMATION, "", CANCEL, 104},
      {"set 1 with default 2", "m", OK_CANCEL, INFORMATION, "", CANCEL, 0},
      {"set 4 with default 2", "m", YES_NO, INFORMATION, "", CANCEL, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t error = errorOf([&] { form->Display(c.message, c.set, c.icon, c.title, false, 0, c.defaultAnswer); });
    EXPECT_EQ(error, c.error);
    // A refused Display leaves the box hidden and the timer stopped, so nothing was shown before
    // the check failed.
    if (error != 0) {
      EXPECT_TRUE(lastSource.endsWith(QStringLiteral("|frmMessage::Display"))) << lastSource.toStdString();
      EXPECT_FALSE(form->isVisible());
      EXPECT_FALSE(form->timer().isActive());
    } else {
      EXPECT_TRUE(form->isVisible());
      form->SScmdAction_Click(0);
    }
  }
}

TEST_F(MessageForm, DescribesEachRefusal) {
  errorOf([&] { form->Display("m", OK_ONLY, 7, "", false, 0, OK); });
  EXPECT_EQ(lastDescription, QStringLiteral("Incorrect icon parameter selected."));
  errorOf([&] { form->Display("m", OK_ONLY, INFORMATION, QString(40, 'x'), false, 0, OK); });
  EXPECT_EQ(lastDescription, QStringLiteral("Title too long."));
}

// Set 6 (OK_LITERAL) is refused with 102 unless the program-wide setting is on; with it, the box
// shows a single OK that answers 1.
TEST_F(MessageForm, OffersTheLiteralOkOnlyWhereTheProgramDoes) {
  frmMessage::setProgramOffersLiteralOk(true);
  EXPECT_EQ(form->Display("m", OK_LITERAL, INFORMATION, "", false, 0, OK), 0);
  EXPECT_EQ(visibleCaptions(), QStringList{QStringLiteral("OK=1")});
  form->SScmdAction_Click(0);
  EXPECT_EQ(pressed, std::vector<int32_t>{OK});
}

// Nothing is pressed until a click; the second button of YES_NO is No, which answers 7.
TEST_F(MessageForm, AModelessClickRaisesButtonPressedWithItsAnswer) {
  EXPECT_EQ(form->Display("Replace the file?", YES_NO, QUESTION, "", false, 0, NO), 0);
  EXPECT_TRUE(pressed.empty());
  form->SScmdAction_Click(1);
  EXPECT_EQ(pressed, std::vector<int32_t>{NO});
  EXPECT_FALSE(form->isVisible());
}

// A tick acts as a press of the default: it raises CANCEL once, stops the timer and hides the box;
// after a click, a late tick adds nothing, so only OK is recorded.
TEST_F(MessageForm, TheTimeOutGivesTheDefaultAnswerOnceAndAClickStopsIt) {
  form->Display("Printing", OK_CANCEL, INFORMATION, "", false, 5000, CANCEL);
  EXPECT_TRUE(form->timer().isActive());
  EXPECT_EQ(form->timer().interval(), 5000);
  // Calling the tick handler directly stands for the timer firing, with no wait of 5000 ms.
  form->tmrMessage_Timer();
  EXPECT_EQ(pressed, std::vector<int32_t>{CANCEL});
  EXPECT_FALSE(form->timer().isActive());
  EXPECT_FALSE(form->isVisible());

  pressed.clear();
  form->Display("Printing", OK_CANCEL, INFORMATION, "", false, 5000, CANCEL);
  form->SScmdAction_Click(0);
  EXPECT_FALSE(form->timer().isActive());
  form->tmrMessage_Timer();  // a tick already queued when the button was pressed
  EXPECT_EQ(pressed, std::vector<int32_t>{OK});
}

TEST_F(MessageForm, NoTimeOutWaitsForAClick) {
  // Zero and negative intervals both mean no time-out: the timer is not started and its interval
  // is kept as 0.
  for (int32_t interval : {0, -5}) {
    SCOPED_TRACE(interval);
    form->Display("m", OK_ONLY, INFORMATION, "", false, interval, OK);
    EXPECT_FALSE(form->timer().isActive());
    EXPECT_EQ(form->timer().interval(), 0);
    form->SScmdAction_Click(0);
  }
}

// A modal Display returns the clicked answer (the third button of YES_NO_CANCEL is Cancel, 2) and
// raises no ButtonPressed.
TEST_F(MessageForm, AModalDisplayReturnsTheClickedAnswerWithoutAnEvent) {
  testsupport::whenModal([](QWidget& modal) {
    modal.findChild<QPushButton*>(QStringLiteral("SScmdAction2"))->click();
  });
  EXPECT_EQ(form->Display("Save?", YES_NO_CANCEL, QUESTION, "Question", true, 0, YES), CANCEL);
  EXPECT_TRUE(pressed.empty());
  EXPECT_FALSE(form->isVisible());
}

// A time-out in a modal box does raise ButtonPressed, and the answer the handler writes back (YES
// changed to NO) is what Display returns.
TEST_F(MessageForm, AModalTimeOutRaisesTheEventAndItsHandlerMayChangeTheAnswer) {
  // The fixture's handler is removed so only this one hears the event.
  QObject::disconnect(form.get(), &frmMessage::ButtonPressed, nullptr, nullptr);
  QObject::connect(form.get(), &frmMessage::ButtonPressed, form.get(), [this](int32_t& answer) {
    pressed.push_back(answer);
    answer = NO;
  });
  // The tick runs once the box is modal, which ends it with the default YES.
  testsupport::whenModal([this](QWidget&) { form->tmrMessage_Timer(); });
  EXPECT_EQ(form->Display("Continue?", YES_NO, QUESTION, "", true, 5000, YES), NO);
  EXPECT_EQ(pressed, std::vector<int32_t>{YES});
}

// Escape and the window manager's close (title bar, Alt+F4) answer as the box's safe button does, in
// every set: Cancel, else No, else the only button, else (Abort, Retry and Ignore) the default answer.
// Whoever waits for the answer hears it, the countdown stops, and the box is gone.
TEST_F(MessageForm, EscapeOrAClosedBoxAnswersAsItsSafeButton) {
  // OK_CANCEL answers Cancel even with OK as its default, so the safe button outranks the default;
  // only ABORT_RETRY_IGNORE falls back to its default, IGNORE.
  const struct {
    const char* name;
    int32_t set;
    int32_t timeout;
    int32_t defaultAnswer;
    int32_t answer;
  } cases[] = {
      {"OK and Cancel, timed", OK_CANCEL, 5000, CANCEL, CANCEL},
      {"OK and Cancel, OK the default", OK_CANCEL, 0, OK, CANCEL},
      {"only OK", OK_ONLY, 0, OK, OK},
      {"only OK, timed", OK_ONLY, 5000, OK, OK},
      {"Yes, No and Cancel", YES_NO_CANCEL, 0, YES, CANCEL},
      {"Yes and No", YES_NO, 0, NO, NO},
      {"Yes and No, Yes the default", YES_NO, 0, YES, NO},
      {"Retry and Cancel, Retry the default", RETRY_CANCEL, 0, RETRY, CANCEL},
      {"Abort, Retry and Ignore", ABORT_RETRY_IGNORE, 0, IGNORE, IGNORE},
  };
  enum class Way { CloseCall, CloseEvent, Escape };
  // Three ways to close: a close() call, a QCloseEvent sent straight to the form, and the Escape
  // key sent to the focused widget.
  const std::pair<Way, const char*> ways[] = {{Way::CloseCall, "close()"}, {Way::CloseEvent, "close event"}, {Way::Escape, "Escape"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [way, wayName] : ways) {
      SCOPED_TRACE(wayName);
      pressed.clear();
      form->Display("Batch print: patient reports found: 3", c.set, INFORMATION, "", false, c.timeout, c.defaultAnswer);
      ASSERT_TRUE(form->isVisible());
      if (way == Way::CloseEvent) {
        QCloseEvent close;
        QApplication::sendEvent(form.get(), &close);
        // The close event is accepted, so the box lets itself close rather than refusing.
        EXPECT_TRUE(close.isAccepted());
      } else if (way == Way::CloseCall) {
        EXPECT_TRUE(form->close());
      } else {
        // Key presses go to the focus widget, which exists only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }
      EXPECT_EQ(pressed, std::vector<int32_t>{c.answer});
      EXPECT_FALSE(form->isVisible());
      EXPECT_FALSE(form->timer().isActive());
      // loaded() is false, so the box was unloaded and not merely hidden.
      EXPECT_FALSE(form->loaded());
    }
  }
  // A modal box closed so returns the same answer, without the event; so does one whose loop ended
  // without an answer (as the program's end ends it).
  pressed.clear();
  testsupport::whenModal([](QWidget& modal) { modal.close(); });
  EXPECT_EQ(form->Display("Save?", YES_NO_CANCEL, QUESTION, "Question", true, 0, YES), CANCEL);
  testsupport::whenModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  EXPECT_EQ(form->Display("Replace the file?", YES_NO, QUESTION, "Question", true, 0, YES), NO);
  // Hiding ends the modal loop with no button pressed, and Display still returns the safe answer,
  // No.
  testsupport::whenModal([](QWidget& modal) { modal.hide(); });
  EXPECT_EQ(form->Display("Replace the file?", YES_NO, QUESTION, "Question", true, 0, YES), NO);
  EXPECT_TRUE(pressed.empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->loaded());
}

// Return presses the focused button; the box opens with its safe button focused.
TEST_F(MessageForm, ReturnPressesTheFocusedButton) {
  const struct {
    const char* name;
    int32_t set;
    int32_t defaultAnswer;
    int buttons;
    // The safe button's index: Cancel is second in OK_CANCEL and RETRY_CANCEL and third in
    // YES_NO_CANCEL, No is second in YES_NO.
    int focusedFirst;  // the safe button
  } cases[] = {
      {"only OK", OK_ONLY, OK, 1, 0},
      {"OK and Cancel", OK_CANCEL, CANCEL, 2, 1},
      {"Yes and No", YES_NO, NO, 2, 1},
      {"Retry and Cancel", RETRY_CANCEL, RETRY, 2, 1},
      {"Yes, No and Cancel", YES_NO_CANCEL, YES, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int focused = 0; focused < c.buttons; ++focused) {
      SCOPED_TRACE(focused);
      // Both the main Return key and the keypad Enter key are tried on every button.
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        pressed.clear();
        form->Display("m", c.set, INFORMATION, "", false, 0, c.defaultAnswer);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // Before focus is moved, the box must have opened with its safe button focused.
        ASSERT_EQ(QApplication::focusWidget(), button(c.focusedFirst));
        button(focused)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), key);
        // The expected answer is read from the focused button's Tag, so no set's answers are
        // written out again here.
        EXPECT_EQ(pressed, std::vector<int32_t>{button(focused)->property("Tag").toString().toInt()});
        EXPECT_FALSE(form->isVisible());
      }
    }
  }
}

// An empty title gives a frameless box, and a title gives a title bar with that caption.
TEST_F(MessageForm, HasATitleBarOnlyWithATitle) {
  form->Display("m", OK_ONLY, INFORMATION, "", false, 0, OK);
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  form->SScmdAction_Click(0);
  form->Display("m", OK_ONLY, INFORMATION, "A title", false, 0, OK);
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("A title"));
  form->SScmdAction_Click(0);
  // Every showing starts afresh: no caption left from before.
  form->Display("m", OK_ONLY, INFORMATION, "", false, 0, OK);
  EXPECT_EQ(form->windowTitle(), QString());
}

TEST_F(MessageForm, CentresItsButtonRowUnderTheMessage) {
  // Three buttons, so the middle one must sit within 2 pixels of the form's centre.
  form->Display("Do you want to print the 12 reports that were found?", YES_NO_CANCEL, QUESTION, "", false, 0, YES);
  QApplication::processEvents();
  const int middle = button(1)->geometry().center().x();
  EXPECT_NEAR(middle, form->width() / 2, 2);
  // The gaps between neighbouring buttons are equal, and the row lies below the bottom of the
  // message label.
  EXPECT_EQ(button(1)->x() - button(0)->x(), button(2)->x() - button(1)->x());
  EXPECT_GT(button(0)->y(), form->findChild<QLabel*>(QStringLiteral("lblTitle"))->geometry().bottom());
  form->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-common-frmmessage.png")));
  form->SScmdAction_Click(0);
}

}  // namespace
