// The patient worklist: listing, searching, adding, editing, saving and deleting patient samples.
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/patwlcollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/variantconvert.h"

using namespace collaborators;
using platform::testing::caughtError;
using platform::testing::expectedError;

namespace {

class PatientWorklist : public testsupport::CollaboratorsTest {
 protected:
  void SetUp() override {
    // Ann and Cy are pending (status 0), Bob running (3), Dee's accession is one blank, and Old
    // shares Ann's cup and accession but is finished (status 20).
    addPatient(0, 5, "A1", "Smith", "Ann");
    addPatient(3, 6, "A2", "Smith", "Bob");
    addPatient(0, 7, "A3", "O'Brien", "Cy");
    addPatient(0, 8, " ", "Blank", "Dee");
    addPatient(20, 5, "A1", "Smith", "Old");
    // A type-2 sample in the same Samples table must never appear in the patient list.
    db.addSample(2, 0, 9, "CTL");
    worklist = CollaboratorFactory().PatWLCollab();
  }
  void TearDown() override { worklist->PrepForDestroy(); }
  // The rows come in no defined order.
  QStringList firstNames() {
    // Each row's FirstName identifies it, since the fixture gave every patient sample a different
    // one.
    QStringList names = listed(*worklist, "FirstName");
    names.sort();
    return names;
  }

  std::shared_ptr<PatWLCollab> worklist;
};

}  // namespace

TEST_F(PatientWorklist, HoldsTheUnfinishedPatientSamplesFromSetUp) {
  // The factory-made worklist already holds the unfinished patient rows, leaving out Old (status
  // 20) and the type-2 sample.
  EXPECT_EQ(firstNames(), (QStringList{"Ann", "Bob", "Cy", "Dee"}));
  // An empty filter brings back the same default rows.
  EXPECT_TRUE(worklist->Fetch(""));
  EXPECT_EQ(firstNames(), (QStringList{"Ann", "Bob", "Cy", "Dee"}));
  // Pending only drops Bob, whose status 3 is unfinished but not pending.
  EXPECT_TRUE(worklist->FetchPendingOnly());
  EXPECT_EQ(firstNames(), (QStringList{"Ann", "Cy", "Dee"}));
  // Any other text is the whole filter: finished samples come too.
  EXPECT_TRUE(worklist->Fetch("(Sam_CupNum = 5)"));
  EXPECT_EQ(firstNames(), (QStringList{"Ann", "Old"}));
}

TEST_F(PatientWorklist, SearchCriteria) {
  const struct {
    const char* what;
    int16_t cup;
    QString accession;
    QString lastName;
    QString firstName;
    QStringList found;
  } cases[] = {
      {"defaults: every unfinished sample", 0, "", "", "", {"Ann", "Bob", "Cy", "Dee"}},
      {"last name alone, pending and running alike", 0, "", "Smith", "", {"Ann", "Bob"}},
      {"all four", 6, "A2", "Smith", "Bob", {"Bob"}},
      {"all four, one not met", 6, "A2", "Smith", "Ann", {}},
      {"cup", 7, "", "", "", {"Cy"}},
      {"negative cup is a criterion", -3, "", "", "", {}},
      {"accession of one blank is a criterion", 0, " ", "", "", {"Dee"}},
      {"a quote in a name is data", 0, "", "O'Brien", "", {"Cy"}},
      {"text that would be SQL is data", 0, "x' OR 'a'='a", "", "", {}},
      {"text that would end the filter is data", 0, "", "Smith') OR (1=1", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cup 0 and empty texts set no condition, but a negative cup and a one-blank accession do; the
    // texts are compared as values, so quotes and SQL-like text match only rows stored with that
    // exact text.
    EXPECT_TRUE(worklist->FetchBySearch(c.cup, c.accession, c.lastName, c.firstName));
    EXPECT_EQ(firstNames(), c.found);
  }
  // Trailing arguments default, so this searches by last name alone; no row matches, yet the fetch
  // succeeds.
  EXPECT_TRUE(worklist->FetchBySearch(0, "", "Nobody"));
  EXPECT_TRUE(worklist->IsEOF());
  EXPECT_TRUE(worklist->IsBOF());
  EXPECT_FALSE(worklist->MoveFirst());
}

TEST_F(PatientWorklist, AddEditSaveAndDelete) {
  // AddNew starts a new row; the setters fill it and Update inserts it into both Samples and
  // PatientSamples.
  ASSERT_TRUE(worklist->AddNew());
  worklist->setSampleCupNum(21);
  worklist->setAccNum("N1");
  worklist->setLastName("New");
  worklist->setFirstName("Eve");
  worklist->setIdentifier("ID-9");
  worklist->setSex(globals::SEX_FEMALE);
  // The birth date is a day number stored as the real 30000.0.
  worklist->setBirthdate(30000.0);
  worklist->setPhysicianName("Dr O'Neil");
  worklist->setComments("fasting");
  worklist->setManDilFact(2);
  ASSERT_TRUE(worklist->Update());
  // The new sample receives Sam_Type 1, the patient type, although no setter gave a type.
  EXPECT_EQ(db.scalar("SELECT Sam_Type FROM Samples WHERE Sam_AccessionNum = 'N1'").toInt(), 1);
  EXPECT_EQ(db.scalar("SELECT PS_LName || '/' || PS_FName || '/' || PS_Identifier || '/' || PS_Sex || '/' || PS_DOB || '/' || "
                      "PS_Physician || '/' || PS_Comments FROM PatientSamples, Samples WHERE PS_SamplesID = Sam_ID AND "
                      "Sam_AccessionNum = 'N1'"),
            "New/Eve/ID-9/2/30000.0/Dr O'Neil/fasting");
  // A new row's status is 0, and the dilution factor 2 is stored as 2.0.
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum || '/' || Sam_ManualDilution || '/' || Sam_Status FROM Samples "
                      "WHERE Sam_AccessionNum = 'N1'"),
            "21/2.0/0");
  // Both keys are assigned by the insert and read back into the worklist.
  EXPECT_GT(worklist->SampleID(), 0);
  EXPECT_GT(worklist->PrimaryKey(), 0);

  // Edit a saved row; keys, status, creation time and the link are never written back.
  ASSERT_TRUE(worklist->FetchBySearch(0, "A1"));
  // The search for A1 finds only Ann's row, since Old is finished and searches keep unfinished
  // samples.
  const int32_t sampleId = worklist->SampleID();
  worklist->setLastName("Smythe");
  worklist->setPrimaryKey(999);
  worklist->setSampleID(999);
  worklist->setSampleStatus(globals::enumStatus(19));
  worklist->setTimeCreated(1.0);
  worklist->setLinkToSampleID(77);
  ASSERT_TRUE(worklist->Update());
  EXPECT_EQ(db.scalar("SELECT PS_LName FROM PatientSamples WHERE PS_SamplesID = ?", {sampleId}), "Smythe");
  // The status set to 19 and the link set to 77 were not written; both columns stay 0.
  EXPECT_EQ(db.scalar("SELECT Sam_Status || '/' || Sam_LinkToSampleID FROM Samples WHERE Sam_ID = ?", {sampleId}), "0/0");
  EXPECT_EQ(db.scalar("SELECT Sam_TimeCreated FROM Samples WHERE Sam_ID = ?", {sampleId}).toDouble(),
            strongbox::testsupport::StrongboxTestDatabase::kFixedNow);
  // Requery reruns the A1 search, so the first row is still Ann's sample, now read with link 0.
  worklist->Requery();
  worklist->MoveFirst();
  EXPECT_EQ(worklist->SampleID(), sampleId);
  EXPECT_EQ(worklist->LinkToSampleID(), 0);

  worklist->setComments("dropped");
  // CancelUpdate discards the pending comment, so PS_Comments stays null.
  worklist->CancelUpdate();
  EXPECT_TRUE(platform::VariantConvert::isNull(db.scalar("SELECT PS_Comments FROM PatientSamples WHERE PS_SamplesID = ?", {sampleId})));

  // Delete removes the sample from Samples and its patient row from PatientSamples.
  ASSERT_TRUE(worklist->Delete());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?", {sampleId}).toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID = ?", {sampleId}).toInt(), 0);
}

TEST_F(PatientWorklist, KeysLookUpsAndTheSampleAskedAbout) {
  const int32_t bob = db.scalar("SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = 'A2'").toInt();
  // GoToRec takes the PatientSamples key PS_ID, not the sample id, so the key is looked up first.
  EXPECT_TRUE(worklist->GoToRec(detailKeyOf("PatientSamples", "PS_ID", "PS_SamplesID", bob)));
  EXPECT_EQ(worklist->FirstName(), "Bob");
  EXPECT_FALSE(worklist->GoToRec(42000));

  db.addResult(bob, 1, 3);
  const int32_t other = db.addSample(1, 0, 30, "X");
  // Bob and a new sample X each get one result row, so each sample has a test for the look-up to
  // find.
  db.addResult(other, 2, 0);
  worklist->MoveFirst();
  worklist->setSampleID(other);  // set by hand: the look-up follows the property, not the row
  // The first entry lists the test of the sample that SampleID names: FT4 for X, although the
  // current row is another patient's.
  EXPECT_EQ(worklist->TestKitInfo()[0], QStringList{"FT4"});
  worklist->GoToRec(detailKeyOf("PatientSamples", "PS_ID", "PS_SamplesID", bob));
  // After GoToRec the SampleID property is Bob's again, so the look-up gives TSH.
  EXPECT_EQ(worklist->TestKitInfo()[0], QStringList{"TSH"});
  EXPECT_EQ(worklist->LabelConfigInfo().Count(), 3);
}

TEST_F(PatientWorklist, ANewObjectAndItsTeardown) {
  PatWLCollab fresh;
  // A directly built worklist has defaults of 0 and no rows; a move raises from
  // PatWLCollab::MoveNext.
  EXPECT_EQ(fresh.SampleStatus(), 0);
  EXPECT_EQ(fresh.Sex(), 0);
  EXPECT_TRUE(expectedError([&] { fresh.MoveNext(); }).source().endsWith("|PatWLCollab::MoveNext"));

  auto other = CollaboratorFactory().PatWLCollab();
  other->PrepForDestroy();
  const platform::Error error = expectedError([&] { other->MoveFirst(); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith("|PatWLCollab::MoveFirst"));
  // A second teardown raises as well.
  EXPECT_TRUE(expectedError([&] { other->PrepForDestroy(); }).source().endsWith("|PatWLCollab::PrepForDestroy"));
}

// A refused fetch used to leave the worklist failing with error 91 until it was made anew; it now keeps
// its rows and goes on.
TEST_F(PatientWorklist, ARefusedFilterLeavesTheWorklistUsable) {
  // The unbalanced parenthesis is refused; the chain shows BaseWLCollab::Fetch failing under
  // PatWLCollab::Fetch.
  const platform::Error error = expectedError([&] { worklist->Fetch("(Sam_Status < 20) AND ("); });
  EXPECT_TRUE(error.source().endsWith("|BaseWLCollab::Fetch|PatWLCollab::Fetch"));
  // The default rows survive the refused fetch, and a later search works as usual.
  EXPECT_EQ(firstNames(), (QStringList{"Ann", "Bob", "Cy", "Dee"}));
  EXPECT_TRUE(worklist->FetchBySearch(0, "", "O'Brien"));
  EXPECT_EQ(firstNames(), QStringList{"Cy"});
}
