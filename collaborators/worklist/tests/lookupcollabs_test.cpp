// The adjustor and control look-ups that the host creates itself.
#include "collaborators/worklist/adjdatacollab.h"
#include "collaborators/worklist/ctldatacollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "platform/core/testing/errorcapture.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {
class LookUps : public testsupport::CollaboratorsTest {};
}  // namespace

TEST_F(LookUps, AnAdjustorById) {
  // The constructor opens the data itself, so Find works with no set-up call;
  // LookUps::CreationFailsWithoutADatabase shows the constructor raising when it cannot.
  AdjDataCollab adjustor;
  ASSERT_TRUE(adjustor.Find(3));
  EXPECT_EQ(adjustor.TestName(), "FT4");
  EXPECT_EQ(adjustor.KitLot(), 2402);
  EXPECT_EQ(adjustor.AdjLot(), 5102);
  EXPECT_EQ(adjustor.AdjLevel(), 1);
  ASSERT_TRUE(adjustor.Find(2));  // each search starts from the first row
  EXPECT_EQ(adjustor.AdjLevel(), 2);
  // The setter changes only memory; Find reloads the row, so TSH returns.
  adjustor.setTestName("set by hand");
  EXPECT_TRUE(adjustor.Find(2));
  EXPECT_EQ(adjustor.TestName(), "TSH");
  // An id that no row has answers false.
  EXPECT_FALSE(adjustor.Find(-1));
  EXPECT_TRUE(adjustor.MoveFirst());
  adjustor.PrepForDestroy();
  const platform::Error error = expectedError([&] { adjustor.Find(3); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith("|AdjDataCollab::Find"));
}

TEST_F(LookUps, AControlById) {
  // Ctl_Active 0 makes control 2 read inactive, while control 1 keeps its active value.
  db.execute("UPDATE Controls SET Ctl_Active = 0 WHERE Ctl_ID = 2");
  CtlDataCollab control;
  ASSERT_TRUE(control.Find(1));
  EXPECT_EQ(control.CtlName(), "Thyroid Control");
  EXPECT_EQ(control.CtlLot(), "TC2411");
  EXPECT_TRUE(control.CtlActive());
  ASSERT_TRUE(control.Find(2));
  EXPECT_FALSE(control.CtlActive());
  EXPECT_FALSE(control.Find(-1));
  control.PrepForDestroy();
  EXPECT_TRUE(expectedError([&] { control.MoveFirst(); }).source().endsWith("|CtlDataCollab::MoveFirst"));
}

TEST_F(LookUps, CreationFailsWithoutADatabase) {
  // Without the main path setting the constructor fails; the source chain shows SetBWLC raising
  // inside Class_Initialize.
  db.removeMainPathSetting();
  const platform::Error error = expectedError([] { CtlDataCollab control; });
  EXPECT_NE(error.number(), 0);
  EXPECT_TRUE(error.source().endsWith("|BaseWLCollab::SetBWLC|CtlDataCollab::Class_Initialize"));
  // An empty Adjustors table also makes AdjDataCollab's construction raise.
  db.execute("DELETE FROM Adjustors");
  EXPECT_TRUE(expectedError([] { AdjDataCollab adjustor; }).source().endsWith("|AdjDataCollab::Class_Initialize"));
}
