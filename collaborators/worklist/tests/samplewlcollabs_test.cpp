// The control, verifier and adjustor worklists: their filters, what they write back, the sample type a
// new row receives, and their look-ups.
#include "collaborators/worklist/adjwlcollab.h"
#include "collaborators/worklist/collaboratorfactory.h"
#include "collaborators/worklist/ctlwlcollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "collaborators/worklist/verfwlcollab.h"
#include "platform/core/testing/errorcapture.h"

using namespace collaborators;
using platform::testing::expectedError;

namespace {

class SampleWorklists : public testsupport::CollaboratorsTest {
 protected:
  void SetUp() override {
    // For each type, cups are type*10 plus 0, 1 or 2 and accessions P, R or F plus the type; for
    // type 3 that is P3 pending at cup 30, R3 running at 31 and F3 finished at 32.
    for (int16_t type : {2, 3, 4}) {
      db.addSample(type, 0, static_cast<int16_t>(type * 10), QStringLiteral("P%1").arg(type));      // pending
      db.addSample(type, 4, static_cast<int16_t>(type * 10 + 1), QStringLiteral("R%1").arg(type));  // running
      db.addSample(type, 20, static_cast<int16_t>(type * 10 + 2), QStringLiteral("F%1").arg(type));  // finished
    }
  }
  // Each row is named by its accession, read from Samples through the row's SampleID, so any of
  // the three worklists can be listed the same way.
  QStringList accessionsShown(WorklistCollab& worklist) {
    QStringList accessions;
    for (bool onRow = worklist.MoveFirst(); onRow; onRow = worklist.MoveNext())
      accessions << db.scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = ?", {worklist.SampleID()}).toString();
    accessions.sort();  // the rows come in no defined order
    return accessions;
  }
};

}  // namespace

TEST_F(SampleWorklists, DefaultAndSearchFilters) {
  // Going by the rows they show, the control worklist holds type 2, the adjustor worklist type 3
  // and the verifier worklist type 4.
  auto controls = CollaboratorFactory().CtlWLCollab();
  auto adjustors = CollaboratorFactory().AdjWLCollab();
  auto verifiers = CollaboratorFactory().VerfWLCollab();
  const struct {
    const char* what;
    WorklistCollab* worklist;
    // The search runs before listing; the set-up cases just answer true, so the rows listed are
    // the ones the factory's default filter fetched.
    std::function<bool()> search;
    QStringList shown;
  } cases[] = {
      {"control set-up", controls.get(), [] { return true; }, {"P2", "R2"}},
      {"control empty fetch", controls.get(), [&] { return controls->Fetch(""); }, {"P2", "R2"}},
      {"control search without cup: pending only", controls.get(), [&] { return controls->FetchBySearch(); }, {"P2"}},
      {"control search by cup", controls.get(), [&] { return controls->FetchBySearch(20); }, {"P2"}},
      {"control search by a running sample's cup", controls.get(), [&] { return controls->FetchBySearch(21); }, {}},
      {"control negative cup", controls.get(), [&] { return controls->FetchBySearch(-3); }, {}},
      {"adjustor set-up", adjustors.get(), [] { return true; }, {"P3", "R3"}},
      {"adjustor pending", adjustors.get(), [&] { return adjustors->FetchPendingOnly(); }, {"P3"}},
      {"adjustor search by cup", adjustors.get(), [&] { return adjustors->FetchBySearch(30); }, {"P3"}},
      {"adjustor other filter", adjustors.get(), [&] { return adjustors->Fetch("(Sam_Status >= 4)"); }, {"F3", "R3"}},
      {"verifier set-up", verifiers.get(), [] { return true; }, {"P4", "R4"}},
      {"verifier search", verifiers.get(), [&] { return verifiers->FetchBySearch(); }, {"P4"}},
      {"verifier by accession", verifiers.get(), [&] { return verifiers->FetchBySearch(0, "P4"); }, {"P4"}},
      {"verifier by running accession", verifiers.get(), [&] { return verifiers->FetchBySearch(0, "R4"); }, {}},
  };
  // The cases share the three worklists in the order written, so each listing shows the last fetch
  // made on that worklist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Searches keep pending samples only, so a running sample's cup (21) or accession (R4) finds
    // nothing, while Fetch with another filter replaces the default whole and shows F3.
    EXPECT_TRUE(c.search());
    EXPECT_EQ(accessionsShown(*c.worklist), c.shown);
  }
  // Each worklist is torn down before the factory objects go.
  for (WorklistCollab* worklist : {static_cast<WorklistCollab*>(controls.get()), static_cast<WorklistCollab*>(adjustors.get()),
                                   static_cast<WorklistCollab*>(verifiers.get())})
    worklist->PrepForDestroy();
}

TEST_F(SampleWorklists, VerifierSearchTextsAreData) {
  // The accession V'1 and lot L'2 carry quotes, so matching them checks that search texts are
  // compared as values.
  const int32_t lot = db.addSample(4, 0, 50, "V'1");
  db.execute("UPDATE VerifierSamples SET VS_LotNum = ?, VS_Level = 3 WHERE VS_SamplesID = ?", {"L'2", lot});
  const int32_t blank = db.addSample(4, 0, 51, "V2");
  // A lot of one blank and level 255 give the second sample values no other row has.
  db.execute("UPDATE VerifierSamples SET VS_LotNum = ' ', VS_Level = 255 WHERE VS_SamplesID = ?", {blank});
  auto verifiers = CollaboratorFactory().VerfWLCollab();
  const struct {
    const char* what;
    int16_t cup;
    QString accession;
    QString lotNum;
    uint8_t level;
    QStringList shown;
  } cases[] = {
      {"all four", 50, "V'1", "L'2", 3, {"V'1"}},
      {"lot alone", 0, "", "L'2", 0, {"V'1"}},
      {"level alone", 0, "", "", 255, {"V2"}},
      {"lot of one blank", 0, "", " ", 0, {"V2"}},
      {"lot that would be SQL", 0, "", "x' OR 'a'='a", 0, {}},
      {"accession that would be SQL", 0, "x' OR 'a'='a", "", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cup 0, empty texts and level 0 set no condition, while a one-blank lot and level 255 do;
    // SQL-like texts match nothing.
    EXPECT_TRUE(verifiers->FetchBySearch(c.cup, c.accession, c.lotNum, c.level));
    EXPECT_EQ(accessionsShown(*verifiers), c.shown);
  }
  verifiers->PrepForDestroy();
}

TEST_F(SampleWorklists, NewRowsBecomeSamplesOfTheirTypeWithTheirEditableValues) {
  auto controls = CollaboratorFactory().CtlWLCollab();
  controls->AddNew();
  controls->setControlsID(2);
  controls->setControlLevel(3);
  controls->setSampleCupNum(61);
  controls->setManDilFact(4);
  // Update inserts the sample and its control row; the query below reads both back by the cup set
  // here.
  controls->Update();
  // The new control sample receives Sam_Type 2, with controls id 2, level 3 and dilution 4 stored
  // as 4.0.
  EXPECT_EQ(db.scalar("SELECT Sam_Type || '/' || CLS_ControlsID || '/' || CLS_LevelNum || '/' || Sam_ManualDilution FROM "
                      "ControlLevelSamples, Samples WHERE CLS_SamplesID = Sam_ID AND Sam_CupNum = 61"),
            "2/2/3/4.0");

  auto adjustors = CollaboratorFactory().AdjWLCollab();
  adjustors->AddNew();
  adjustors->setAdjustorsID(5);
  adjustors->setSampleCupNum(62);
  adjustors->Update();
  // The new adjustor sample receives Sam_Type 3 and the adjustors id 5 as set.
  EXPECT_EQ(db.scalar("SELECT Sam_Type || '/' || AS_AdjustorsID FROM AdjustorSamples, Samples WHERE AS_SamplesID = Sam_ID "
                      "AND Sam_CupNum = 62"),
            "3/5");

  auto verifiers = CollaboratorFactory().VerfWLCollab();
  verifiers->AddNew();
  verifiers->setSampleCupNum(63);
  verifiers->setAccNum("VN");
  verifiers->setVerifierLotNum("VL");
  verifiers->setVerifierLevel(2);
  verifiers->setVerifierLowRange(1.5);
  verifiers->setVerifierHighRange(2.5);
  verifiers->setManDilFact(1);
  verifiers->Update();
  // The new verifier sample receives Sam_Type 4 along with its accession, lot, level and both
  // range values.
  EXPECT_EQ(db.scalar("SELECT Sam_Type || '/' || Sam_AccessionNum || '/' || VS_LotNum || '/' || VS_Level || '/' || "
                      "VS_LowRange || '/' || VS_HighRange FROM VerifierSamples, Samples WHERE VS_SamplesID = Sam_ID AND "
                      "Sam_CupNum = 63"),
            "4/VN/VL/2/1.5/2.5");
  for (WorklistCollab* worklist : {static_cast<WorklistCollab*>(controls.get()), static_cast<WorklistCollab*>(adjustors.get()),
                                   static_cast<WorklistCollab*>(verifiers.get())})
    worklist->PrepForDestroy();
}

TEST_F(SampleWorklists, KeysStatusAndCreationTimeAreNeverWrittenBack) {
  auto adjustors = CollaboratorFactory().AdjWLCollab();
  // The factory's adjustor list holds the unfinished type-3 samples, so MoveFirst lands on one of
  // them.
  ASSERT_TRUE(adjustors->MoveFirst());
  const int32_t sampleId = adjustors->SampleID();
  const int32_t key = adjustors->PrimaryKey();
  adjustors->setPrimaryKey(key + 50);
  adjustors->setSampleID(sampleId + 50);
  adjustors->setSampleStatus(globals::enumStatus(9));
  adjustors->setTimeCreated(2.0);
  adjustors->setSampleCupNum(77);
  // Only the cup change reaches the database; the keys, status and creation time set by hand are
  // not written.
  adjustors->Update();
  EXPECT_EQ(db.scalar("SELECT Sam_Status || '/' || Sam_CupNum || '/' || AS_ID FROM Samples, AdjustorSamples WHERE "
                      "AS_SamplesID = Sam_ID AND Sam_ID = ?",
                      {sampleId}),
            QStringLiteral("0/77/%1").arg(key));
  EXPECT_TRUE(adjustors->GoToRec(key));
  EXPECT_EQ(adjustors->SampleID(), sampleId);
  // The shifted key was never stored, so GoToRec finds no row with it, while the real key still
  // leads to the same sample.
  EXPECT_FALSE(adjustors->GoToRec(key + 50));
  adjustors->PrepForDestroy();
}

TEST_F(SampleWorklists, LookUpsOfControlAndAdjustorEntry) {
  // A control named with apostrophes checks that ControlLotNums compares its name text as a value.
  db.execute("INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_LotNum, Ctl_Active) VALUES (10, ?, 'Q1', -1)", {"O'Brien's"});
  auto controls = CollaboratorFactory().CtlWLCollab();
  // Three control names are listed once the new control is added.
  EXPECT_EQ(controls->ControlNames().Count(), 3);
  // The lot look-up by name gives the control's id 10 as its key; the SQL-like name matches
  // nothing.
  EXPECT_EQ(controls->ControlLotNums("O'Brien's").Keys(), std::vector<QString>{"10"});
  EXPECT_EQ(controls->ControlLotNums("x' OR 'a'='a").Count(), 0);
  // The keys come back in the order shown, not sorted.
  EXPECT_EQ(controls->TestCodes(1, 2).Keys(), (std::vector<QString>{"2", "1"}));
  EXPECT_EQ(controls->ControlLevels(1).Keys(), (std::vector<QString>{"1", "2"}));
  controls->PrepForDestroy();

  auto adjustors = CollaboratorFactory().AdjWLCollab();
  EXPECT_EQ(adjustors->TestCodes().Count(), 5);
  // Every kit of the test, the retired lot 2302 (kit 6) too, by lot number.
  EXPECT_EQ(adjustors->KitLotNums(1).Keys(), (std::vector<QString>{"6", "1"}));
  EXPECT_EQ(adjustors->AdjustorLotNums(1).Keys(), std::vector<QString>{"5101"});
  EXPECT_EQ(adjustors->AdjustorLevels(1).Keys(), (std::vector<QString>{"1", "2"}));
  adjustors->PrepForDestroy();
  // After teardown the search raises ObjectVariableNotSet from AdjWLCollab::FetchBySearch.
  const platform::Error error = expectedError([&] { adjustors->FetchBySearch(3); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith("|AdjWLCollab::FetchBySearch"));
}
