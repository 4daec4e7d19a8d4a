// The worklist base through the worklist objects: the shared cup counter, the duplicate-cup check,
// the automatic-numbering switch, the property-name tables and the teardown.
#include "collaborators/worklist/basewlcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/ctlwlcollab.h"
#include "collaborators/worklist/patwlcollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "collaborators/worklist/verfwlcollab.h"
#include "platform/core/testing/errorcapture.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {

class WorklistBase : public testsupport::CollaboratorsTest {
 protected:
  void TearDown() override {
    for (auto* collab : {static_cast<WorklistCollab*>(patients.get()), static_cast<WorklistCollab*>(controls.get())})
      if (collab) collab->PrepForDestroy();
  }
  std::shared_ptr<PatWLCollab> patients = CollaboratorFactory().PatWLCollab();
  std::shared_ptr<CtlWLCollab> controls = CollaboratorFactory().CtlWLCollab();
};

}  // namespace

TEST_F(WorklistBase, TheCupCounterIsSharedByEveryWorklist) {
  EXPECT_EQ(patients->NextSampleCup(), 1);
  EXPECT_EQ(controls->NextSampleCup(), 2);
  EXPECT_EQ(patients->NextSampleCup(), 3);

  const struct {
    int16_t start;
    int16_t next;
  } cases[] = {{500, 501}, {998, 999}, {999, 1}, {1000, 1}, {-1, 1}, {-32768, 1}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    controls->setStartingSampleCup(c.start);
    EXPECT_EQ(patients->NextSampleCup(), c.next);
  }
}

// The counter lives in memory only: in a new process it started again at 1 and handed out cups that
// unfinished samples still held. It now passes over them; finished samples hold no cup.
TEST_F(WorklistBase, NumberingPassesOverCupsThatUnfinishedSamplesHold) {
  addPatient(0, 1, "P1");
  db.addSample(2, 5, 2, "C2");
  db.addSample(4, 0, 4, "V4");
  addPatient(20, 3, "DONE");
  EXPECT_EQ(patients->NextSampleCup(), 3);
  EXPECT_EQ(controls->NextSampleCup(), 5);
  controls->setStartingSampleCup(998);
  db.addSample(3, 0, 999, "A999");
  EXPECT_EQ(patients->NextSampleCup(), 3);  // 999 held, then round to 1, 2 held
}

TEST_F(WorklistBase, DuplicateCupsCountUnfinishedSamplesOfAnyType) {
  db.addSample(2, 5, 7, "C7");
  addPatient(20, 8, "DONE");
  EXPECT_TRUE(patients->IsSampleCupDup(7));   // a control blocks the cup for a patient
  EXPECT_FALSE(patients->IsSampleCupDup(8));  // finished samples never count
  EXPECT_FALSE(controls->IsSampleCupDup(9));
}

// The check used to report a sample's own saved cup as a duplicate of itself, so a user editing a saved
// sample could not keep its cup.
TEST_F(WorklistBase, ASamplesOwnSavedCupIsNoDuplicateOfItself) {
  const int32_t own = addPatient(0, 12, "OWN");
  patients->Fetch("");
  ASSERT_TRUE(patients->GoToRec(detailKeyOf("PatientSamples", "PS_ID", "PS_SamplesID", own)));
  EXPECT_FALSE(patients->IsSampleCupDup(12));
  EXPECT_TRUE(controls->IsSampleCupDup(12));  // the control worklist shows no row of that sample

  db.addSample(4, 0, 12, "OTHER");
  EXPECT_TRUE(patients->IsSampleCupDup(12));

  // A new row, not saved yet, is no holder of any cup.
  patients->AddNew();
  patients->setSampleCupNum(40);
  EXPECT_FALSE(patients->IsSampleCupDup(40));
  patients->Update();
  EXPECT_FALSE(patients->IsSampleCupDup(40));
  EXPECT_TRUE(controls->IsSampleCupDup(40));
}

TEST_F(WorklistBase, AutoNumberStateIsReadAfreshOnEveryCall) {
  EXPECT_TRUE(patients->AutoNumberState());
  db.execute("UPDATE VarenluxConfiguration SET IC_AutoSampleNumber = 0");
  EXPECT_FALSE(patients->AutoNumberState());
  db.execute("UPDATE VarenluxConfiguration SET IC_AutoSampleNumber = -1");
  EXPECT_TRUE(controls->AutoNumberState());
}

TEST_F(WorklistBase, PropertyNameTablesByMember) {
  const auto named = [](strongbox::enumDataMembers member) {
    QStringList names;
    const PropNameArray table = BaseWLCollab::propNameArrayFor(member);
    EXPECT_EQ(table.size(), 128);
    for (const QString& name : table)
      if (!name.isEmpty()) names << name;
    return names.size();
  };
  EXPECT_EQ(named(strongbox::PS_AND_SAMPLES), 15);
  EXPECT_EQ(named(strongbox::VS_AND_SAMPLES), 11);
  EXPECT_EQ(named(strongbox::CLS_AND_SAMPLES), 8);
  EXPECT_EQ(named(strongbox::AS_AND_SAMPLES), 6);
  EXPECT_EQ(named(strongbox::TESTS_KITS_ADJUSTORS), 4);
  EXPECT_EQ(named(strongbox::CONTROLS_DATA), 3);
  EXPECT_EQ(named(strongbox::REVIEW_CTL_DATA), 0);
  EXPECT_EQ(named(strongbox::LIS_TESTS), 0);
  EXPECT_EQ(BaseWLCollab::startingFilterFor(strongbox::AS_AND_SAMPLES), "(Sam_Status < 20)");
  EXPECT_EQ(BaseWLCollab::startingFilterFor(strongbox::LIS_TESTS), "");
  EXPECT_EQ(BaseWLCollab::propNameArrayFor(strongbox::PS_AND_SAMPLES)[21], "LinkToSampleID");
  EXPECT_EQ(BaseWLCollab::propNameArrayFor(strongbox::AS_AND_SAMPLES)[18], "TimeCreated");
}

TEST_F(WorklistBase, AfterTeardownTheLookUpsStillAnswer) {
  BaseWLCollab base;
  CtlWLCollab owner;
  EXPECT_EQ(expectedError([&] { base.ControlNames(); }).number(), platform::RuntimeError::ObjectVariableNotSet);
  base.SetupBWLC(strongbox::CLS_AND_SAMPLES, owner);
  base.PrepForDestroy();
  EXPECT_EQ(base.ControlNames().Count(), 2);
  EXPECT_EQ(base.NextSampleCup(), 1);
  const platform::Error moved = expectedError([&] { base.MoveFirst(); });
  EXPECT_EQ(moved.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(moved.source().endsWith("|BaseWLCollab::MoveFirst"));
  EXPECT_TRUE(expectedError([&] { base.AutoNumberState(); }).source().endsWith("|BaseWLCollab::Get AutoNumberState"));
  EXPECT_TRUE(expectedError([&] { base.PrepForDestroy(); }).source().endsWith("|BaseWLCollab::PrepForDestroy"));
}
