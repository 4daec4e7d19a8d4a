// The date-range form: its defaults, what the pickers fill in, the check of an explicit range and its
// message, the three choices, the same range under day-first locales, an error's trail, and the
// character sets of language 8. A screenshot goes to /tmp.
#include "programs/common/calendarpicker.h"
#include "platform/core/testing/screenshotfolder.h"
#include "platform/core/testing/switchedlocale.h"
#include "programs/common/tests/windowshots.h"
#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "programs/common/timepicker.h"
#include "programs/common/tests/widgettestapp.h"

#include "globals/varenluxglobals.h"
#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/textserver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>


using namespace common;
using platform::OleDate;

namespace {

// Hears a form's three signals and loads it.
struct Recorder {
  // The form itself is the context of each connection, so the connections end with the form; Load
  // runs last, once every listener is in place.
  void listenTo(frmDateRange& form) {
    // SelectionCompleted passes its values by non-const reference; the lambda copies them into
    // completed.
    QObject::connect(&form, &frmDateRange::SelectionCompleted, &form,
                     [this](double& start, double& end, bool& all) { completed.push_back({start, end, all}); });
    QObject::connect(&form, &frmDateRange::SelectionCancelled, &form, [this] { ++cancelled; });
    QObject::connect(&form, &frmDateRange::FormError, &form,
                     [this](int32_t number, const QString& source, const QString& description) {
                       errors.push_back({number, source, description});
                     });
    form.Load();
  }
  // One record for each SelectionCompleted; all is true only for the all choice, which sends 0.0
  // for both ends.
  struct Completed {
    double start, end;
    bool all;
  };
  struct FormErr {
    int32_t number;
    QString source, description;
  };
  std::vector<Completed> completed;
  int cancelled = 0;
  std::vector<FormErr> errors;
};

// Each test gets the clock fixed at 13 December 2026 10:30:00 and a fresh form that owner already
// hears.
class DateRangeForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::ensureApplication(); }
  void SetUp() override {
    // With the clock fixed, the today choice always gives 13 December 2026 00:00:00 to 23:59:59.
    platform::Clock::setFixed(OleDate::fromParts(2026, 12, 13, 10, 30, 0));
    form = std::make_unique<frmDateRange>();
    owner.listenTo(*form);
  }
  void TearDown() override {
    // Clock and language are reset so that a test switching to Simplified Chinese or a fixed time
    // does not carry into the next test.
    platform::Clock::reset();
    platform::TextServer::setProcessLanguage(globals::ENGLISH);
  }
  QLabel* label(const char* name) { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
  // Takes the same path a user does: the date button opens the calendar, a date is chosen on the
  // inner QCalendarWidget, and Accept writes it into the label.
  void pickDate(bool from, QDate date) {
    from ? form->SScmdFromDate_Click() : form->SScmdToDate_Click();
    form->calendar()->calendar()->setSelectedDate(date);
    form->calDate_Accept();
  }

  Recorder owner;
  std::unique_ptr<frmDateRange> form;
};

// Under the default formats 1 and 1, 4 March 2026 shows month first as 03/04/2026, and an empty
// from-time fills with 12:00:00 AM.
TEST_F(DateRangeForm, WorksInUsDatesAndStandardTimesWhenTheOwnerSetsNoFormat) {
  EXPECT_EQ(form->DateFormat(), 1);
  EXPECT_EQ(form->TimeFormat(), 1);
  EXPECT_EQ(form->selectedOption(), 0);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Select Date and Time Range"));
  pickDate(true, QDate(2026, 3, 4));
  EXPECT_EQ(label("lblFromDate")->text(), QStringLiteral("03/04/2026"));
  EXPECT_EQ(label("lblFromTime")->text(), QStringLiteral("12:00:00 AM"));
}

// Under formats 2 and 2, 4 March shows day first as 04/03/2026 and an empty to-time takes
// 23:59:59; a from-time already set keeps its 08:15:00 when a new date is picked.
TEST_F(DateRangeForm, PickingADateFillsAnEmptyTimeWithTheStartOrEndOfTheDay) {
  form->setDateFormat(2);
  form->setTimeFormat(2);
  pickDate(false, QDate(2026, 3, 4));
  EXPECT_EQ(label("lblToDate")->text(), QStringLiteral("04/03/2026"));
  EXPECT_EQ(label("lblToTime")->text(), QStringLiteral("23:59:59"));
  label("lblFromTime")->setText(QStringLiteral("08:15:00"));
  pickDate(true, QDate(2026, 3, 1));
  EXPECT_EQ(label("lblFromTime")->text(), QStringLiteral("08:15:00"));
  // Accepting a date also hides the calendar.
  EXPECT_TRUE(form->calendar()->isHidden());
}

TEST_F(DateRangeForm, StartsTheTimePickerAtTheLabelOrAtTheEndsOfTheDay) {
  struct Case {
    bool from;
    QString labelText;
    QString initial;
  };
  // Empty labels start the picker at 00:00:00 for the start and 23:59:59 for the end; a filled
  // label such as "2:05:09 PM" becomes the 24-hour "14:05:09".
  const Case cases[] = {{true, "", "00:00:00"}, {false, "", "23:59:59"}, {true, "2:05:09 PM", "14:05:09"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial.toStdString());
    label(c.from ? "lblFromTime" : "lblToTime")->setText(c.labelText);
    c.from ? form->SScmdFromTime_Click() : form->SScmdToTime_Click();
    EXPECT_EQ(form->timePicker()->InitialTime(), c.initial);
    // OK is disabled while the time picker is open, and Dismiss enables it again.
    EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("SScmdOK"))->isEnabled());
    form->tmTime_Dismiss();
    EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("SScmdOK"))->isEnabled());
  }
  form->SScmdToTime_Click();
  form->timePicker()->edit()->setTime(QTime(17, 45, 30));
  form->tmTime_Accept();
  // Under the default time format, 17:45:30 shows as "05:45:30 PM", with a leading zero on the
  // hour.
  EXPECT_EQ(label("lblToTime")->text(), QStringLiteral("05:45:30 PM"));
}

// OK with all four labels empty names every missing value in one message, each on its own CRLF
// line after "Please choose:".
TEST_F(DateRangeForm, NamesEveryMissingValueAndRaisesNoEvent) {
  form->show();
  form->SScmdOK_Click();
  ASSERT_NE(form->message(), nullptr);
  EXPECT_EQ(form->message()->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
            QStringLiteral("Please choose:\r\n'Start date'\r\n'Start time'\r\n'End date'\r\n'End time'"));
  EXPECT_TRUE(owner.completed.empty());
  // The form stays disabled while the message is open, so the second OK adds nothing; answering
  // the message enables the form again and leaves it visible.
  EXPECT_FALSE(form->isEnabled());
  form->SScmdOK_Click();  // disabled while the message is open
  EXPECT_TRUE(owner.completed.empty());
  form->message()->SScmdAction_Click(0);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DateRangeForm, AcceptsAStartEqualToTheEndAndRefusesAStartAfterIt) {
  // setLabels takes the start date, start time, end date and end time as label text, as a user's
  // picks would show them.
  form->setLabels("12/13/2026", "10:00:00 AM", "12/13/2026", "10:00:00 AM");
  form->SScmdOK_Click();
  ASSERT_EQ(owner.completed.size(), 1u);
  EXPECT_DOUBLE_EQ(owner.completed[0].start, OleDate::fromParts(2026, 12, 13, 10, 0, 0));
  // A start equal to the end is accepted, so the range may be a single instant.
  EXPECT_DOUBLE_EQ(owner.completed[0].end, owner.completed[0].start);
  EXPECT_FALSE(owner.completed[0].all);

  // A second form starts with no state left by the first; a start of 10:00:01 against an end of
  // 10:00:00 is one second late and refused.
  frmDateRange second;
  owner.listenTo(second);
  second.setLabels("12/13/2026", "10:00:01 AM", "12/13/2026", "10:00:00 AM");
  second.SScmdOK_Click();
  ASSERT_NE(second.message(), nullptr);
  EXPECT_EQ(second.message()->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
            QStringLiteral("The start is later than the end."));
  // The count is still 1 because a refused range raises no SelectionCompleted.
  EXPECT_EQ(owner.completed.size(), 1u);
}

TEST_F(DateRangeForm, TodayRunsFromMidnightToTheLastSecondAndAllGivesZeros) {
  form->setLabels("12/01/2026", "1:00:00 AM", "12/02/2026", "1:00:00 AM");
  // Choice 1 (today) empties and disables the labels and ignores the values set before it; OK then
  // reports the fixed clock's day from midnight to 23:59:59.
  form->pnlDateRange_Click(1);
  EXPECT_EQ(label("lblFromDate")->text(), QString());
  EXPECT_EQ(label("lblToTime")->text(), QString());
  EXPECT_FALSE(label("lblFromDate")->isEnabled());
  form->SScmdOK_Click();
  // Going back to choice 0 leaves the labels empty and does not bring back the earlier values.
  form->pnlDateRange_Click(0);
  EXPECT_EQ(label("lblFromDate")->text(), QString());
  // Choice 2 (all) reports 0.0 for both ends with all set to true.
  form->pnlDateRange_Click(2);
  form->SScmdOK_Click();
  ASSERT_EQ(owner.completed.size(), 2u);
  EXPECT_DOUBLE_EQ(owner.completed[0].start, OleDate::fromParts(2026, 12, 13));
  EXPECT_DOUBLE_EQ(owner.completed[0].end, OleDate::fromParts(2026, 12, 13, 23, 59, 59));
  EXPECT_FALSE(owner.completed[0].all);
  EXPECT_EQ(owner.completed[1].start, 0.0);
  EXPECT_EQ(owner.completed[1].end, 0.0);
  EXPECT_TRUE(owner.completed[1].all);
}

TEST_F(DateRangeForm, CancelRaisesSelectionCancelled) {
  form->show();
  // Cancel raises SelectionCancelled exactly once and hides the form.
  form->SScmdCancel_Click();
  EXPECT_EQ(owner.cancelled, 1);
  EXPECT_FALSE(form->isVisible());
}

// Under de_DE, fr_FR and en_US, the same texts in format 2 are read day first, so "02/03/2026" is
// 2 March and not 3 February; the form's format decides, not the system locale.
TEST_F(DateRangeForm, GivesTheSameRangeUnderDayFirstLocales) {
  for (const char* name : {"de_DE", "fr_FR", "en_US"}) {
    SCOPED_TRACE(name);
    const platform::testing::SwitchedLocale switched(name);
    // took tells whether the locale could be switched, and missing names what was lacking.
    ASSERT_TRUE(switched.took) << switched.missing;
    Recorder recorder;
    frmDateRange local;
    recorder.listenTo(local);
    local.setDateFormat(2);
    local.setTimeFormat(2);
    local.setLabels("02/03/2026", "00:00:00", "04/03/2026", "23:59:59");
    local.SScmdOK_Click();
    ASSERT_EQ(recorder.completed.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.completed[0].start, OleDate::fromParts(2026, 3, 2));
    EXPECT_DOUBLE_EQ(recorder.completed[0].end, OleDate::fromParts(2026, 3, 4, 23, 59, 59));
  }
}

TEST_F(DateRangeForm, ReportsAnErrorOfAHandlerWithItsTrail) {
  // "no date" cannot be read as a date; error 13 reaches the owner through FormError with a trail
  // that names ValidDataEntry first and then its caller SScmdOK_Click.
  form->setLabels("no date", "10:00:00 AM", "12/13/2026", "10:00:00 AM");
  form->SScmdOK_Click();
  ASSERT_EQ(owner.errors.size(), 1u);
  EXPECT_EQ(owner.errors[0].number, 13);
  EXPECT_TRUE(owner.errors[0].source.endsWith(
      QStringLiteral("|frmDateRange::ValidDataEntry|frmDateRange::SScmdOK_Click")))
      << owner.errors[0].source.toStdString();
  EXPECT_TRUE(owner.completed.empty());
}

TEST_F(DateRangeForm, GivesTheSimplifiedChineseLocaleAndCharacterSets) {
  // The language is set before the form is built, and the form built afterwards reports locale
  // 2052.
  platform::TextServer::setProcessLanguage(globals::SIMPLIFIEDCHINESE);
  frmDateRange chinese;
  owner.listenTo(chinese);
  EXPECT_EQ(chinese.calendar()->LocaleId(), 2052);
  EXPECT_EQ(chinese.timePicker()->LocaleId(), 2052);
  for (const char* name : {"lblFromDate", "fraDateFrom", "pnlDateRange1", "SScmdOK", "lblTitle"}) {
    SCOPED_TRACE(name);
    // Each of these named widgets carries charSet 134, while the inner calendar and time edit
    // carry no such property.
    EXPECT_EQ(chinese.findChild<QWidget*>(QString::fromLatin1(name))->property("charSet").toInt(), 134);
  }
  EXPECT_FALSE(chinese.calendar()->calendar()->property("charSet").isValid());
  EXPECT_FALSE(chinese.timePicker()->edit()->property("charSet").isValid());
}

// Looked at on a 1024 x 768 and a 1920 x 1080 screen and at its smallest: no caption, date or button
// text is cut.
TEST_F(DateRangeForm, NoTextIsCutAtScreenSizesOrAtItsSmallest) {
  // Format 3 is year first, as in 2026/12/01.
  form->setDateFormat(3);
  form->setTimeFormat(2);
  form->setLabels("2026/12/01", "00:00:00", "2026/12/13", "23:59:59");
  form->show();
  common::testsupport::shootAtScreenSizes(*form, QStringLiteral("vl-common-frmdaterange"));
  // The screenshots end at the smallest size, where a cut shows first.
  int looked = 0;
  for (QWidget* part : form->findChildren<QWidget*>()) {
    // Only visible labels and buttons are checked; word-wrapped labels can meet their hint by
    // wrapping, and empty ones have no text to cut.
    if (!part->isVisible() || !(qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part))) continue;
    if (auto* text = qobject_cast<QLabel*>(part); text && (text->wordWrap() || text->text().isEmpty())) continue;
    ++looked;
    // A widget narrower or lower than its minimumSizeHint would cut its text.
    EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->objectName().toStdString();
    EXPECT_GE(part->height(), part->minimumSizeHint().height()) << part->objectName().toStdString();
  }
  // More than 8 checked keeps the loop from passing by matching nothing.
  EXPECT_GT(looked, 8);
  // Made large, the dates and times stay one line high instead of growing into tall boxes.
  form->resize(1920, 1080);
  // processEvents lets the layout take the new size before the heights are read.
  QApplication::processEvents();
  for (const char* name : {"lblFromDate", "lblToTime"}) {
    auto* value = form->findChild<QLabel*>(QLatin1String(name));
    ASSERT_NE(value, nullptr) << name;
    // A height under twice the size hint means the label did not stretch into a tall box.
    EXPECT_LT(value->height(), 2 * value->sizeHint().height()) << name;
  }
}

TEST_F(DateRangeForm, ShowsTheCalendarOverTheDisabledForm) {
  form->setDateFormat(3);
  form->setTimeFormat(2);
  form->setLabels("2026/12/01", "00:00:00", "2026/12/13", "23:59:59");
  form->show();
  form->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-common-frmdaterange.png")));
  form->SScmdToDate_Click();
  // The calendar opens on the end date already in the label, 13 December 2026.
  EXPECT_EQ(form->calendar()->calendar()->selectedDate(), QDate(2026, 12, 13));
  // The main panel is disabled and the calendar enabled, so only the calendar takes input; a
  // choice click is ignored and the option stays 0.
  EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("SSpnlMain"))->isEnabled());
  EXPECT_TRUE(form->calendar()->isEnabled());
  form->pnlDateRange_Click(2);  // no choice while the calendar is open
  EXPECT_EQ(form->selectedOption(), 0);
  form->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-common-frmdaterange-calendar.png")));
  // Dismiss leaves the label as it was.
  form->calDate_Dismiss();
  EXPECT_EQ(label("lblToDate")->text(), QStringLiteral("2026/12/13"));
}

}  // namespace

// For each date format, setRange shows the start in that format (format 2 shows 1 November 2026 as
// "01/11/2026"), each date button opens the calendar on its own end's day, and OK gives the range
// back.
TEST_F(DateRangeForm, OpensOnTheRangeInForceAndItsCalendarOnThatDay) {
  // Each date format, a day at both ends of a month, and times at both ends of a day.
  const struct {
    int32_t dateFormat;
    int32_t timeFormat;
    double start, end;
    const char* fromDate;
  } cases[] = {
      {1, 1, OleDate::fromParts(2026, 3, 14, 0, 0, 0), OleDate::fromParts(2026, 3, 31, 23, 59, 59), "03/14/2026"},
      {2, 2, OleDate::fromParts(2026, 11, 1, 0, 0, 0), OleDate::fromParts(2026, 11, 30, 23, 59, 59), "01/11/2026"},
      {3, 2, OleDate::fromParts(2025, 12, 31, 6, 30, 0), OleDate::fromParts(2026, 1, 1, 0, 0, 0), "2025/12/31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dateFormat);
    frmDateRange range;
    owner.listenTo(range);
    range.setDateFormat(c.dateFormat);
    range.setTimeFormat(c.timeFormat);
    // The range is set before show, as an owner would set it.
    range.setRange(c.start, c.end);
    range.show();
    EXPECT_EQ(range.findChild<QLabel*>(QStringLiteral("lblFromDate"))->text(), QString::fromLatin1(c.fromDate));
    for (const bool from : {true, false}) {
      SCOPED_TRACE(from);
      from ? range.SScmdFromDate_Click() : range.SScmdToDate_Click();
      const QDate expected = OleDate::toDate(from ? c.start : c.end);
      EXPECT_EQ(range.calendar()->calendar()->selectedDate(), expected);
      range.calDate_Dismiss();
    }
    // OK without touching anything gives back the range it opened with.
    owner.completed.clear();
    range.SScmdOK_Click();
    ASSERT_EQ(owner.completed.size(), 1u);
    EXPECT_DOUBLE_EQ(owner.completed[0].start, c.start);
    EXPECT_DOUBLE_EQ(owner.completed[0].end, c.end);
  }
}
