// The read-only configuration view over the demo configuration row.
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/configcollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "platform/core/testing/errorcapture.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {
// Adds nothing to the shared fixture, so each test starts from the demo configuration row with the
// sample cup counter reset before and after it.
class ConfigurationView : public testsupport::CollaboratorsTest {};
}  // namespace

TEST_F(ConfigurationView, EachPropertyShowsTheColumnAtItsPosition) {
  // In these flag columns -1 reads as true and 0 as false: IC_ZEPModeOn = -1 gives ZEPMode() true,
  // and IC_AutoSampleNumber = 0 gives AutoNumberState() false.
  db.execute("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = -1, IC_DateFormat = 2, IC_DecimalFormat = 2, "
             "IC_TimeFormat = 1, IC_Language = 7, IC_AutoSampleNumber = 0, IC_LISMode = 3, IC_ReportFormat = 200, "
             "IC_SkipName = -1, IC_SkipDemographics = -1, IC_PrintQualOnly = -1, IC_AutoPrintQC = -1");
  ConfigCollab view;
  // A view built directly needs SetupCC before it can move; the factory-made view in the last test
  // needs no such call.
  view.SetupCC();
  ASSERT_TRUE(view.MoveFirst());
  EXPECT_TRUE(view.ZEPMode());
  EXPECT_EQ(view.DateFormat(), globals::EUROPEAN_DATE);
  EXPECT_EQ(view.DecimalFormat(), globals::EUROPEAN_DECIMAL);
  EXPECT_EQ(view.TimeFormat(), globals::STANDARD_TIME);
  EXPECT_EQ(view.Language(), 7);  // outside the language set, passed through
  EXPECT_FALSE(view.AutoNumberState());
  EXPECT_EQ(view.LISMode(), 3);
  EXPECT_EQ(view.ReportFormat(), 200);
  EXPECT_TRUE(view.SkipName());
  EXPECT_TRUE(view.SkipDemos());
  EXPECT_TRUE(view.PrintQualOnly());
  view.PrepForDestroy();
}

TEST_F(ConfigurationView, NothingSetIsWrittenBack) {
  ConfigCollab view;
  view.SetupCC();
  view.MoveFirst();
  EXPECT_EQ(view.LISMode(), 0);
  // The setters change only the values held in memory, so Requery reloads the row and brings back
  // LISMode 0 and AutoSampleNumber -1 (read as true) from the unchanged table.
  view.setLISMode(3);
  view.setAutoNumberState(false);
  EXPECT_TRUE(view.Requery());
  EXPECT_EQ(view.LISMode(), 0);
  EXPECT_TRUE(view.AutoNumberState());
  EXPECT_EQ(db.scalar("SELECT IC_LISMode FROM VarenluxConfiguration").toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT IC_AutoSampleNumber FROM VarenluxConfiguration").toInt(), -1);
  view.PrepForDestroy();
}

TEST_F(ConfigurationView, LifecycleAndAnEmptyTable) {
  ConfigCollab fresh;
  // Before set-up the getters answer plain defaults (false, 0), while any move raises
  // ObjectVariableNotSet.
  EXPECT_FALSE(fresh.AutoNumberState());
  EXPECT_EQ(fresh.TimeFormat(), 0);
  const platform::Error before = expectedError([&] { fresh.MoveFirst(); });
  EXPECT_EQ(before.number(), platform::RuntimeError::ObjectVariableNotSet);
  // The error source joins method names with "|", with the called method last, so endsWith checks
  // which public call failed.
  EXPECT_TRUE(before.source().endsWith("|ConfigCollab::MoveFirst"));

  db.execute("DELETE FROM VarenluxConfiguration");
  // With the configuration table empty, the factory still builds the view; MoveFirst answers false
  // and the getters stay at 0.
  auto view = CollaboratorFactory().ConfigCollab();
  EXPECT_FALSE(view->MoveFirst());
  EXPECT_EQ(view->DateFormat(), 0);
  view->PrepForDestroy();
  // After PrepForDestroy every further call raises, a second PrepForDestroy included.
  EXPECT_TRUE(expectedError([&] { view->Requery(); }).source().endsWith("|ConfigCollab::Requery"));
  EXPECT_EQ(expectedError([&] { view->PrepForDestroy(); }).number(), platform::RuntimeError::ObjectVariableNotSet);
}
