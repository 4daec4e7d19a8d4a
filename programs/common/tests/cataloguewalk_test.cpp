// The shared windows read in German and in French: every text a person sees on the message form (its
// buttons and the count-down of a time-out), the date-range form and its calendar and time pickers is a
// catalogue text or data. The walk itself tells a literal from a catalogue text.
#include "programs/common/tests/cataloguewalk.h"

#include "programs/common/calendarpicker.h"
#include "programs/common/frmdaterange.h"
#include "programs/common/frmmessage.h"
#include "programs/common/timepicker.h"
#include "programs/common/tests/widgettestapp.h"

#include "platform/core/clock.h"
#include "platform/core/oledate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

using namespace common;
using common::testsupport::CatalogueWalk;
using common::testsupport::kWalkedLanguages;
using common::testsupport::SpokenLanguage;

namespace {

class CatalogueWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsupport::ensureApplication(); }
  void TearDown() override { platform::Clock::reset(); }
};

}  // namespace

TEST_F(CatalogueWalkTest, TellsALiteralFromACatalogueText) {
  const CatalogueWalk german(globals::GERMAN, {QStringLiteral("TSH")});
  struct Case {
    const char* shown;
    bool catalogue;
  };
  const Case cases[] = {
      {"Abbrechen", true},           // 102 in German
      {"Cancel", false},             // 102 has a German text: English here is a literal
      {"Error", true},               // 216 has none: the server gives the English one
      {"Seite 2 von 3", false},      // no such text
      {"TSH 12/14/2026 10:30", true},  // data: a test's name, a date, a time
      {"Zzyzx quux", false},
      {"Main Carousel", true},         // a catalogue text, not the month "Mai" and a stray "n"
  };
  for (const Case& c : cases) EXPECT_EQ(german.isCatalogueText(QString::fromUtf8(c.shown)), c.catalogue) << c.shown;

  QWidget window;
  window.setWindowTitle(platform::TextServer(globals::GERMAN).GetText(102));
  auto* layout = new QVBoxLayout(&window);
  auto* literal = new QLabel(QStringLiteral("Zzyzx quux"), &window);
  literal->setObjectName(QStringLiteral("lblLiteral"));
  auto* fetched = new QPushButton(platform::TextServer(globals::GERMAN).GetText(343), &window);
  fetched->setObjectName(QStringLiteral("cmdNo"));
  layout->addWidget(literal);
  layout->addWidget(fetched);
  window.show();
  EXPECT_EQ(german.strangers(window), QStringList{QStringLiteral("lblLiteral: Zzyzx quux")});
}

// After an action a window sets words into catalogue sentences: read strictly, a placeholder holds the
// data named and catalogue texts only, so an English literal inside a German sentence shows up.
TEST_F(CatalogueWalkTest, ReadStrictlyAPlaceholderHoldsDataAndCatalogueTextsOnly) {
  using Walk = CatalogueWalk;
  const Walk any(globals::GERMAN, {QStringLiteral("/lab/pdf")});
  const Walk strict(globals::GERMAN, {QStringLiteral("/lab/pdf")}, Walk::Placeholders::DataOrCatalogue);
  const struct {
    const char* shown;
    bool anyText;
    bool strictly;
  } cases[] = {
      {"13 Zeilen gedruckt: PDF files in /lab/pdf.", true, false},        // 2556 around an English literal
      {"13 Zeilen gedruckt: PDF-Dateien in /lab/pdf.", true, true},       // 2556 around 3306
      {"13 Zeilen gedruckt: /lab/pdf.", true, true},                      // 2556 around data
      {"13 Zeilen gedruckt: PDF-Dateien in /lab/pdf (keine Druckerwarteschlange: Zzyzx).", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(any.isCatalogueText(QString::fromUtf8(c.shown)), c.anyText) << c.shown;
    EXPECT_EQ(strict.isCatalogueText(QString::fromUtf8(c.shown)), c.strictly) << c.shown;
  }
}

TEST_F(CatalogueWalkTest, TheMessageFormSpeaksTheLanguageOnly) {
  for (const int32_t language : kWalkedLanguages) {
    SCOPED_TRACE(language);
    const SpokenLanguage spoken(language);
    const CatalogueWalk walk(language);
    for (const int32_t buttons : {OK_ONLY, OK_CANCEL, ABORT_RETRY_IGNORE, YES_NO_CANCEL, YES_NO, RETRY_CANCEL}) {
      SCOPED_TRACE(buttons);
      frmMessage form;
      // The message is the caller's text: here one of the catalogue.
      const int32_t answer = buttons == ABORT_RETRY_IGNORE ? ABORT : buttons >= YES_NO_CANCEL && buttons <= YES_NO ? YES
                             : buttons == RETRY_CANCEL                                                       ? RETRY
                                                                                                               : OK;
      form.Display(platform::TextServer(language).GetText(102), buttons, INFORMATION, QString(), false, 5000, answer);
      ASSERT_TRUE(form.isVisible());
      EXPECT_EQ(walk.said(form), "");
      form.SScmdAction_Click(0);
    }
  }
}

TEST_F(CatalogueWalkTest, TheDateRangeFormAndItsPickersSpeakTheLanguageOnly) {
  platform::Clock::setFixed(platform::OleDate::fromParts(2026, 12, 13, 10, 30, 0));
  for (const int32_t language : kWalkedLanguages) {
    SCOPED_TRACE(language);
    const SpokenLanguage spoken(language);
    const CatalogueWalk walk(language);
    frmDateRange form;
    form.Load();
    form.show();
    for (int choice = 0; choice < 3; ++choice) {
      form.pnlDateRange_Click(choice);
      EXPECT_EQ(walk.said(form), "") << choice;
    }
    form.pnlDateRange_Click(0);  // a range of the person's own: the pickers
    form.SScmdFromDate_Click();
    ASSERT_NE(form.calendar(), nullptr);
    EXPECT_EQ(walk.said(*form.calendar()), "");
    form.calDate_Dismiss();
    form.SScmdFromTime_Click();
    ASSERT_NE(form.timePicker(), nullptr);
    EXPECT_EQ(walk.said(*form.timePicker()), "");
    form.tmTime_Dismiss();
    // The message that names the values still missing.
    form.setLabels(QString(), QString(), QString(), QString());
    form.SScmdOK_Click();
    auto* message = form.findChild<frmMessage*>();
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(walk.said(*message), "");
    message->SScmdAction_Click(0);
    form.SScmdCancel_Click();
  }
}
