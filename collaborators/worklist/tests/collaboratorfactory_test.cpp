// The factory hands out every collaborator set up, a new one on every read.
#include "collaborators/worklist/adjwlcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/configcollab.h"
#include "collaborators/worklist/ctlwlcollab.h"
#include "collaborators/worklist/listestorderedcollab.h"
#include "collaborators/worklist/patwlcollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "collaborators/worklist/verfwlcollab.h"
#include "platform/core/testing/errorcapture.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {
// Uses the shared collaborator test base as it stands.
class Factory : public testsupport::CollaboratorsTest {};
}  // namespace

// Each getter must return an object that set-up has already fetched. Each worklist shows exactly
// one row: the unfinished sample of its own type. The LIS tests object opens with no rows.
TEST_F(Factory, EveryGetterHandsOutASetUpObject) {
  addPatient(0, 1, "P");
  db.addSample(2, 0, 2, "C");
  db.addSample(3, 0, 3, "A");
  db.addSample(4, 0, 4, "V");
  // A finished verification sample. VerfWLCollab must still show only cup 4, so finished samples
  // stay out of its rows.
  db.addSample(4, 20, 5, "V-done");
  const CollaboratorFactory factory;
  const struct {
    const char* getter;
    std::function<bool()> firstRowCup;  // moves to the first row; checks what set-up fetched
    int16_t cup;
  } cases[] = {
      {"PatWLCollab", [&] { auto c = factory.PatWLCollab(); bool r = c->MoveFirst() && c->SampleCupNum() == 1 && !c->MoveNext(); c->PrepForDestroy(); return r; }, 1},
      {"CtlWLCollab", [&] { auto c = factory.CtlWLCollab(); bool r = c->MoveFirst() && c->SampleCupNum() == 2 && !c->MoveNext(); c->PrepForDestroy(); return r; }, 2},
      {"AdjWLCollab", [&] { auto c = factory.AdjWLCollab(); bool r = c->MoveFirst() && c->SampleCupNum() == 3 && !c->MoveNext(); c->PrepForDestroy(); return r; }, 3},
      {"VerfWLCollab", [&] { auto c = factory.VerfWLCollab(); bool r = c->MoveFirst() && c->SampleCupNum() == 4 && !c->MoveNext(); c->PrepForDestroy(); return r; }, 4},
      {"ConfigCollab", [&] { auto c = factory.ConfigCollab(); bool r = c->MoveFirst() && c->AutoNumberState(); c->PrepForDestroy(); return r; }, 0},
      {"LISTestOrderedCollab", [&] { auto c = factory.LISTestOrderedCollab(); bool r = c->IsEOF() && c->IsBOF(); c->PrepForDestroy(); return r; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.getter);
    EXPECT_TRUE(c.firstRowCup());
  }
}

// Two reads must return distinct objects, each holding its own rows and property values.
TEST_F(Factory, TwoReadsGiveTwoIndependentObjects) {
  addPatient(0, 1, "P1", "One");
  addPatient(0, 2, "P2", "Two");
  const CollaboratorFactory factory;
  auto first = factory.PatWLCollab();
  auto second = factory.PatWLCollab();
  EXPECT_NE(first, second);
  // With two patients, the last row and the first row hold different last names.
  first->MoveLast();
  second->MoveFirst();
  const QString secondShows = second->LastName();
  EXPECT_NE(first->LastName(), secondShows);
  first->setLastName("Edited");
  first->Update();
  // second keeps the name it read, because first's Update does not change second's properties.
  EXPECT_EQ(second->LastName(), secondShows);
  first->PrepForDestroy();
  second->PrepForDestroy();
}

// Without the main path setting, set-up fails. The error source must list every step from the
// failing call up to the getter, and the getter returns nothing.
TEST_F(Factory, ASetUpThatFailsHandsOutNothing) {
  db.removeMainPathSetting();
  const CollaboratorFactory factory;
  const platform::Error config = expectedError([&] { factory.ConfigCollab(); });
  EXPECT_NE(config.number(), 0);
  EXPECT_TRUE(config.source().endsWith("|DynamicBaseCollab::SetupDBC|ConfigCollab::SetupCC|CollaboratorFactory::Get ConfigCollab"))
      << config.source().toStdString();
  // The failure comes from the LIS-ordered tests object that SetupPWLC requests first, so the
  // trail passes through that getter.
  const platform::Error patients = expectedError([&] { factory.PatWLCollab(); });
  EXPECT_TRUE(patients.source().endsWith(
      "|CollaboratorFactory::Get LISTestOrderedCollab|PatWLCollab::SetupPWLC|CollaboratorFactory::Get PatWLCollab"))
      << patients.source().toStdString();
  // CtlWLCollab's trail has to end with its own set-up step and then its getter.
  EXPECT_TRUE(expectedError([&] { factory.CtlWLCollab(); }).source().endsWith("|CtlWLCollab::SetupCWLC|CollaboratorFactory::Get CtlWLCollab"));
}
