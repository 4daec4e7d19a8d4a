// The character-set step: which languages touch the fonts, and which controls each kind of program
// keeps apart.
#include "programs/common/calendarpicker.h"
#include "programs/common/languagecharset.h"
#include "programs/common/tests/widgettestapp.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace common;

namespace {

// A form holding one control of each kind the charset step treats apart; the menu bar is parented
// to the form but never put in the layout, so the step must reach it as a child, not through the
// layout.
struct Window {
  Window() {
    auto* layout = new QVBoxLayout(&form);
    label = new QLabel(QStringLiteral("text"), &form);
    picture = new QLabel(&form);
    picture->setPixmap(QPixmap(8, 8));
    button = new QPushButton(QStringLiteral("OK"), &form);
    progress = new QProgressBar(&form);
    menu = new QMenuBar(&form);
    // The picker has an inner calendar of its own (calendar()), which the tests check separately
    // from the picker.
    calendar = new CalendarPicker(&form);
    for (QWidget* widget : std::initializer_list<QWidget*>{label, picture, button, progress, calendar})
      layout->addWidget(widget);
  }
  // An unset property reads as 0 here, so the tests check absence with isValid() and not with this
  // helper.
  static int charSet(const QWidget* widget) { return widget->property("charSet").toInt(); }

  QWidget form;
  QLabel* label;
  QLabel* picture;
  QPushButton* button;
  QProgressBar* progress;
  QMenuBar* menu;
  CalendarPicker* calendar;
};

TEST(LanguageCharset, LeavesEveryControlAsDesignedOutsideTheThreeScripts) {
  testsupport::ensureApplication();
  // The languages on both sides of the three that get a set: -1 below, 0 to 6, and 10 above.
  for (int32_t language : {-1, 0, 1, 2, 3, 4, 5, 6, 10}) {
    SCOPED_TRACE(language);
    Window window;
    // Kept so the test shows the step changes neither the property nor the font.
    const QFont before = window.label->font();
    ApplyLanguageCharset(window.form, language);
    EXPECT_FALSE(window.label->property("charSet").isValid());
    EXPECT_FALSE(window.button->property("charSet").isValid());
    EXPECT_EQ(window.label->font(), before);
  }
}

TEST(LanguageCharset, GivesEachScriptItsSetAndKeepsApartWhatTheProgramKeepsApart) {
  testsupport::ensureApplication();
  // Each pair is a language and the set number every marked control should carry.
  const std::pair<int32_t, int> scripts[] = {{7, 162}, {8, 134}, {9, 204}};
  for (const auto& [language, set] : scripts) {
    SCOPED_TRACE(language);
    Window windows;
    // With the Windows skips, pictures, the menu bar and the calendar picker (outer and inner)
    // stay unmarked.
    ApplyLanguageCharset(windows.form, language, CharsetSkips::Windows);
    EXPECT_EQ(Window::charSet(windows.label), set);
    EXPECT_EQ(Window::charSet(windows.button), set);
    EXPECT_EQ(Window::charSet(windows.progress), set);
    EXPECT_FALSE(windows.picture->property("charSet").isValid());
    EXPECT_FALSE(windows.menu->property("charSet").isValid());
    EXPECT_FALSE(windows.calendar->property("charSet").isValid());
    EXPECT_FALSE(windows.calendar->calendar()->property("charSet").isValid());

    // A fresh Window, so no mark from the Windows run carries over; here the picture is marked and
    // the progress bar is skipped.
    Window backup;
    ApplyLanguageCharset(backup.form, language, CharsetSkips::Backup);
    EXPECT_EQ(Window::charSet(backup.label), set);
    EXPECT_EQ(Window::charSet(backup.picture), set);
    EXPECT_FALSE(backup.progress->property("charSet").isValid());
    EXPECT_FALSE(backup.menu->property("charSet").isValid());
  }
}

}  // namespace
