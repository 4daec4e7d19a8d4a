// The data object on the real schema: moves and searches, new rows of the sample-link members, the
// data-source role for bound records, transactions, and the error trail of every kind of failure.
#include "database/factory.h"
#include "database/istrongbox.h"
#include "database/strongbox.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/core/settingsstore.h"
#include "platform/db/bindingcollection.h"
#include "platform/db/dberror.h"
#include "platform/db/recordset.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace strongbox;
using platform::testing::caughtError;
using platform::db::BindingCollection;

namespace {

// Descriptions are taken from the library, so the expected trails below are built from the same
// text the code under test appends to each step.
const QString kNoCurrentRecord = platform::db::DbError::description(platform::db::DbError::NoCurrentRecord);
const QString kInvalidCall = platform::runtimeErrorDescription(platform::RuntimeError::InvalidProcedureCall);
// The suffix matches the error number, 327, that the member look-up cases below expect together
// with this description.
const QString kNotFound327 = platform::runtimeErrorDescription(platform::RuntimeError::ItemNotFound);

// A record bound by column name, as the libraries above bind theirs.
struct SampleRecord {
  // Every field starts at zero or empty, so a value seen after a fetch or move must have been
  // pushed in by the binding from the current row.
  int32_t sampleId = 0;
  int32_t linkId = 0;
  QString accession;
  int16_t cup = 0;
  // bind hands the binding the addresses of the fields above, so the record has to stay where it
  // is while the binding is in use; every test keeps it as a local.
  BindingCollection binding;

  // Call only after the member is open: setDataSource is where the member is looked up, and
  // DataSourceAnswers shows it throwing 5 for a member never opened. For the Samples member the
  // tests pass Sam_ID as the link column, so LinkID just repeats the key.
  void bind(const std::shared_ptr<IStrongbox>& source, const QString& key, const QString& linkColumn) {
    binding.setDataMember(key);
    // The tests rely on each move, Fetch or Requery copying the new current row into the fields;
    // the key and this mode are set before the source is given.
    binding.setUpdateMode(BindingCollection::UpdateWhenRowChanges);
    binding.setDataSource(source);
    binding.Add(&sampleId, "SampleID", QStringLiteral("Sam_ID"));
    binding.Add(&linkId, "LinkID", linkColumn);
    binding.Add(&accession, "Accession", QStringLiteral("Sam_AccessionNum"));
    binding.Add(&cup, "Cup", QStringLiteral("Sam_CupNum"));
  }
  // Each setter pairs the assignment with PropertyChanged, so the binding writes the value into
  // the current row; Update then saves the row, and a later Fetch without Update drops it.
  void setAccession(const QString& value) {
    accession = value;
    binding.PropertyChanged("Accession");
  }
  void setCup(int16_t value) {
    cup = value;
    binding.PropertyChanged("Cup");
  }
};

// Each test gets its own test database holding three samples and a new data object on it.
class StrongboxOnTheSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows are added in cup order, and the tests rely on their Sam_IDs matching their cups and
    // accessions: Sam_ID = 2 gives cup 2 and PAT-2.
    for (int cup = 1; cup <= 3; ++cup) db.addSample(1, 20, static_cast<int16_t>(cup), QStringLiteral("PAT-%1").arg(cup));
    // The object is created after the rows exist, so its first queries already see them.
    data = Factory().CreateIStrongbox();
  }
  // Gives access to Class_GetDataMember, GetDataMember, isSameDataMember and
  // IStrongbox_GetDBConnection on the concrete class. The result is null if data is not a
  // Strongbox.
  std::shared_ptr<Strongbox> object() { return std::dynamic_pointer_cast<Strongbox>(data); }

  // db is declared before data, so it is destroyed after it: the object lets go of the database
  // before the test database is torn down.
  testsupport::StrongboxTestDatabase db;
  std::shared_ptr<IStrongbox> data;
};

}  // namespace

// An empty result is a normal outcome for Fetch, Find and MoveFirst, which return false. Moves
// that need a row throw.
TEST_F(StrongboxOnTheSchema, AFilterThatNoRowMeets) {
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  // It returns false but still installs the new, empty recordset under the member and hands it to
  // the binding, as the next line checks.
  EXPECT_FALSE(data->Fetch("Sam_ID = 0", PS_AND_SAMPLES));
  EXPECT_EQ(record.binding.recordset(), object()->Class_GetDataMember("PSAndSamples"));  // the binding was told
  // On an empty recordset EOF and BOF both hold.
  EXPECT_TRUE(data->IsEOF(PS_AND_SAMPLES));
  EXPECT_TRUE(data->IsBOF(PS_AND_SAMPLES));
  EXPECT_FALSE(data->MoveFirst(PS_AND_SAMPLES));
  EXPECT_FALSE(data->Find("Sam_ID = 1", PS_AND_SAMPLES));
  // Each call is expected to throw NoCurrentRecord. The source is a trail of steps joined by '|',
  // and each Strongbox step adds "(ADOError)-" and the description.
  const struct {
    const char* procedure;
    std::function<void()> call;
  } raising[] = {{"IStrongbox_MoveLast", [&] { data->MoveLast(PS_AND_SAMPLES); }},
                 {"IStrongbox_MoveNext", [&] { data->MoveNext(PS_AND_SAMPLES); }},
                 // without a current row the first column of the link member cannot be read
                 {"IStrongbox_Update", [&] { data->Update(PS_AND_SAMPLES); }}};
  for (const auto& c : raising) {
    const platform::Error e = caughtError(c.call);
    EXPECT_EQ(e.number(), platform::db::DbError::NoCurrentRecord) << c.procedure;
    // This is an exact match, not a suffix check, because the whole trail is just the recordset
    // step followed by the interface method.
    EXPECT_EQ(e.source(), QStringLiteral("Recordset|Strongbox::%1(ADOError)-%2").arg(c.procedure, kNoCurrentRecord));
  }
}

TEST_F(StrongboxOnTheSchema, FetchRebindsButCreateDataMemberDoesNot) {
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  ASSERT_TRUE(data->Fetch("Sam_ID = 2", PS_AND_SAMPLES));
  EXPECT_EQ(record.accession, "PAT-2");
  // Fetching again on an open member replaces its rows and rebinds the record; no error is raised
  // for the member already being open.
  ASSERT_TRUE(data->Fetch("Sam_ID = 3", PS_AND_SAMPLES));  // a second fetch replaces without an error
  EXPECT_EQ(record.accession, "PAT-3");
  const auto fetched = record.binding.recordset();
  // Reopening through CreateDataMember puts a new recordset under the key, but the binding is not
  // told: it keeps the fetched recordset and its values, as the next three checks show.
  data->CreateDataMember(PS_AND_SAMPLES, "Sam_ID = 1");
  EXPECT_EQ(record.binding.recordset(), fetched);  // still the old recordset
  EXPECT_NE(object()->Class_GetDataMember("PSAndSamples"), fetched);
  EXPECT_EQ(record.accession, "PAT-3");
  // Requery acts on the recordset now under the key and does reach the binding, so the record
  // moves to Sam_ID 1, the new filter's row.
  EXPECT_TRUE(data->Requery(PS_AND_SAMPLES));
  EXPECT_EQ(record.accession, "PAT-1");  // the requery told it
}

// Values passed for '?' are matched as data, so a quote in the value needs no escaping and text
// that would widen a spliced filter matches no row.
TEST_F(StrongboxOnTheSchema, AFetchWithBoundValuesMatchesQuotesAsDataAndKeepsThemOnRequery) {
  db.addSample(1, 20, 4, QStringLiteral("O'Brien"));
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  // Values fill the placeholders in order: the accession first, then cup 4.
  ASSERT_TRUE(data->Fetch("Sam_AccessionNum = ? AND Sam_CupNum = ?", {QStringLiteral("O'Brien"), 4}, PS_AND_SAMPLES));
  EXPECT_EQ(record.accession, "O'Brien");
  // This accession exists nowhere, so the fetch finds nothing and returns false instead of
  // matching every row.
  EXPECT_FALSE(data->Fetch("Sam_AccessionNum = ?", {QStringLiteral("x' OR 'a' = 'a")}, PS_AND_SAMPLES));
  ASSERT_TRUE(data->Fetch("Sam_CupNum = ?", {2}, PS_AND_SAMPLES));
  db.execute("UPDATE Samples SET Sam_AccessionNum = 'CHANGED' WHERE Sam_CupNum = 2");
  // Requery reruns Sam_CupNum = 2 with its bound value kept, so it picks up the row changed by the
  // statement above.
  EXPECT_TRUE(data->Requery(PS_AND_SAMPLES));
  EXPECT_EQ(record.accession, "CHANGED");
}

TEST_F(StrongboxOnTheSchema, MovesAndSearchesOverThreeRows) {
  // A filter made only of ORDER BY is accepted and opens every row in Sam_ID order, which here is
  // cup order 1, 2, 3.
  data->CreateDataMember(PS_AND_SAMPLES, "ORDER BY Sam_ID");
  SampleRecord record;
  record.bind(data, "1", "PS_SamplesID");  // a member number written as text names the member too
  EXPECT_TRUE(data->MoveLast(PS_AND_SAMPLES));
  EXPECT_EQ(record.cup, 3);
  // Moving past the last row returns false and leaves the recordset at EOF, not on the last row.
  EXPECT_FALSE(data->MoveNext(PS_AND_SAMPLES));
  EXPECT_TRUE(data->IsEOF(PS_AND_SAMPLES));
  EXPECT_TRUE(data->MoveFirst(PS_AND_SAMPLES));
  // Likewise, stepping back from the first row returns false and leaves it at BOF.
  EXPECT_FALSE(data->MovePrevious(PS_AND_SAMPLES));
  EXPECT_TRUE(data->IsBOF(PS_AND_SAMPLES));
  // Find always starts from the first row, whichever row is current.
  data->MoveLast(PS_AND_SAMPLES);
  // The search starts on row 3 but still finds cup 1, because each Find begins at the first row.
  EXPECT_TRUE(data->Find("Sam_CupNum = 1", PS_AND_SAMPLES));
  EXPECT_EQ(record.accession, "PAT-1");
  EXPECT_TRUE(data->Find("Sam_AccessionNum = 'PAT-2'", PS_AND_SAMPLES));
  EXPECT_EQ(record.cup, 2);
  // A Find that matches nothing returns false and leaves the recordset at EOF.
  EXPECT_FALSE(data->Find("Sam_CupNum = 9", PS_AND_SAMPLES));
  EXPECT_TRUE(data->IsEOF(PS_AND_SAMPLES));
  // Fetch leaves the first row current, after it has been to the last.
  EXPECT_TRUE(data->Fetch("Sam_CupNum >= 2 ORDER BY Sam_CupNum DESC", PS_AND_SAMPLES));
  EXPECT_EQ(record.cup, 3);
  EXPECT_TRUE(data->Fetch("ORDER BY Sam_CupNum DESC", PS_AND_SAMPLES));
  EXPECT_EQ(record.cup, 3);
}

// Each member opens empty, gets a new row, and is saved. The save has to add a Samples row
// carrying the member's sample type and a link-table row whose link column holds the new Sam_ID.
TEST_F(StrongboxOnTheSchema, NewRowsOfTheSampleLinkMembersAreLinkedToTheirNewSample) {
  const struct {
    enumDataMembers member;
    const char* key;
    const char* linkTable;
    const char* linkColumn;
    int sampleType;
  } cases[] = {{PS_AND_SAMPLES, "PSAndSamples", "PatientSamples", "PS_SamplesID", 1},
               {REVIEW_CTL_DATA, "ReviewControlsSamples", "ControlLevelSamples", "CLS_SamplesID", 2},
               {CLS_AND_SAMPLES, "CLSAndSamples", "ControlLevelSamples", "CLS_SamplesID", 2},
               {REVIEW_ADJ_DATA, "ReviewAdjustorsSamples", "AdjustorSamples", "AS_SamplesID", 3},
               {AS_AND_SAMPLES, "ASAndSamples", "AdjustorSamples", "AS_SamplesID", 3},
               {VS_AND_SAMPLES, "VSAndSamples", "VerifierSamples", "VS_SamplesID", 4}};
  // Pre-incremented on each case, so the six cases get cups 41 to 46, none of which clashes with
  // the fixture's cups 1 to 3.
  int16_t cup = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // No sample has Sam_ID 0, so the member opens with no rows and AddNew works on an empty
    // recordset.
    data->CreateDataMember(c.member, "Sam_ID = 0");
    SampleRecord record;
    record.bind(data, c.key, c.linkColumn);
    // AddNew comes before the setters so that their PropertyChanged calls write into the new row.
    ASSERT_TRUE(data->AddNew(c.member));
    record.setAccession(QStringLiteral("NEW-%1").arg(c.key));
    record.setCup(++cup);
    ASSERT_TRUE(data->Update(c.member));
    // After the save the record shows the stored row with the new keys.
    ASSERT_GT(record.sampleId, 3);
    // The link column read back equals the new sample's key, so the link row was written with it.
    EXPECT_EQ(record.linkId, record.sampleId);
    EXPECT_EQ(db.scalar("SELECT Sam_Type FROM Samples WHERE Sam_ID = ?", {record.sampleId}).toInt(), c.sampleType);
    EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = ?", {record.sampleId}).toInt(), cup);
    // A new sample is stored with status 0 whatever the member.
    EXPECT_EQ(db.scalar("SELECT Sam_Status FROM Samples WHERE Sam_ID = ?", {record.sampleId}).toInt(), 0);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT Sam_TimeCreated FROM Samples WHERE Sam_ID = ?", {record.sampleId}).toDouble(),
                     testsupport::StrongboxTestDatabase::kFixedNow);
    // Exactly one link row per new sample, so a single save inserts the link only once.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.linkTable, c.linkColumn),
                        {record.sampleId})
                  .toInt(),
              1);
  }
}

TEST_F(StrongboxOnTheSchema, UpdatingAnExistingRowOrASampleAloneSetsNothingElse) {
  // The cases above show that PS_AND_SAMPLES gives new samples type 1.
  db.execute("UPDATE Samples SET Sam_Type = 4 WHERE Sam_ID = 2");  // a type the member would not give
  data->CreateDataMember(PS_AND_SAMPLES, "Sam_ID = 2");
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  record.setCup(22);
  // Saving an existing row writes the changed cup but leaves the type alone. The link row it
  // already had is kept, and no other link row is added.
  ASSERT_TRUE(data->Update(PS_AND_SAMPLES));
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = 2").toInt(), 22);
  EXPECT_EQ(db.scalar("SELECT Sam_Type FROM Samples WHERE Sam_ID = 2").toInt(), 4);
  EXPECT_EQ(db.scalar("SELECT PS_SamplesID FROM PatientSamples WHERE PS_SamplesID = 2").toInt(), 2);

  // The plain Samples member opens empty here, and its new row is saved with no type and no link
  // row in any link table.
  data->CreateDataMember(Samples, "Sam_ID = 0");
  SampleRecord sample;
  // Only the key and the accession are bound. The update mode is left as the binding sets it, and
  // the assertions depend only on Update.
  sample.binding.setDataMember("Samples");
  sample.binding.setDataSource(data);
  sample.binding.Add(&sample.sampleId, "SampleID", QStringLiteral("Sam_ID"));
  sample.binding.Add(&sample.accession, "Accession", QStringLiteral("Sam_AccessionNum"));
  // The AddNew result is not checked here; the save below is asserted instead.
  data->AddNew(Samples);
  sample.setAccession("ALONE");
  ASSERT_TRUE(data->Update(Samples));
  EXPECT_GT(sample.sampleId, 3);
  EXPECT_EQ(db.scalar("SELECT COALESCE(Sam_Type, 0) FROM Samples WHERE Sam_ID = ?", {sample.sampleId}).toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID = ?", {sample.sampleId}).toInt(), 0);
}

// The accession is changed through another path after the row is loaded. The save is expected to
// write only the cup, which the record changed, and then show the stored row, external accession
// included.
TEST_F(StrongboxOnTheSchema, ASaveWritesOnlyWhatTheRecordChanged) {
  data->CreateDataMember(PS_AND_SAMPLES, "Sam_ID = 1");
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  db.execute("UPDATE Samples SET Sam_AccessionNum = 'CHANGED ELSEWHERE' WHERE Sam_ID = 1");
  record.setCup(11);
  // The return value is ignored; the database reads that follow are the checks.
  data->Update(PS_AND_SAMPLES);
  EXPECT_EQ(db.scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = 1").toString(), "CHANGED ELSEWHERE");
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = 1").toInt(), 11);
  EXPECT_EQ(record.accession, "CHANGED ELSEWHERE");  // and the record shows the stored row
}

// A new kit row shows its key as soon as AddNew runs, before any save, and Update keeps that same
// key.
TEST_F(StrongboxOnTheSchema, ANewKitShowsItsKeyBeforeItIsSaved) {
  data->CreateDataMember(Kits, "Kits_ID = 0");
  int32_t kitId = 0, testId = 0;
  BindingCollection binding;
  binding.setDataMember("Kits");
  binding.setDataSource(data);
  binding.Add(&kitId, "KitID", QStringLiteral("Kits_ID"));
  binding.Add(&testId, "TestID", QStringLiteral("Kits_TestsID"));
  data->AddNew(Kits);
  testId = 2;
  binding.PropertyChanged("TestID");
  // The key is captured before Update, so the check after the save shows it did not change.
  const int32_t early = kitId;
  EXPECT_GT(early, 6);  // past the demo kits
  data->Update(Kits);
  EXPECT_EQ(kitId, early);
  // The test ID set through PropertyChanged before the save is the one stored.
  EXPECT_EQ(db.scalar("SELECT Kits_TestsID FROM Kits WHERE Kits_ID = ?", {early}).toInt(), 2);
}

// Find is expected to refuse this criterion with some non-zero error. Only the last step of the
// trail is checked, and it ends with the error's own description.
TEST_F(StrongboxOnTheSchema, ACriterionTheSearchCannotUseFailsWithTheTrail) {
  data->CreateDataMember(Samples, QString());
  const platform::Error e = caughtError([&] { data->Find("Sam_ID = 1 OR Sam_ID = 2", Samples); });
  EXPECT_NE(e.number(), 0);
  EXPECT_TRUE(e.source().endsWith("|Strongbox::IStrongbox_Find(ADOError)-" + e.description())) << e.source().toStdString();
}

TEST_F(StrongboxOnTheSchema, CancelAndDeleteActOnTheCurrentRowOnly) {
  data->CreateDataMember(Samples, "ORDER BY Sam_ID");
  data->AddNew(Samples);
  // Cancelling the pending new row leaves the table at its three rows, so nothing was written.
  EXPECT_TRUE(data->CancelUpdate(Samples));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples").toInt(), 3);
  // Find makes row 2 current, and Delete then removes that row and nothing else.
  ASSERT_TRUE(data->Find("Sam_ID = 2", Samples));
  EXPECT_TRUE(data->Delete(Samples));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples").toInt(), 2);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_ID = 2").toInt(), 0);
  // Without a current row there is nothing to delete: the database's error, with the trail.
  data->Fetch("Sam_ID = 0", Samples);
  const platform::Error e = caughtError([&] { data->Delete(Samples); });
  EXPECT_EQ(e.number(), platform::db::DbError::NoCurrentRecord);
  EXPECT_TRUE(e.source().endsWith("|Strongbox::IStrongbox_Delete(ADOError)-" + kNoCurrentRecord));
}

TEST_F(StrongboxOnTheSchema, DeletingThroughAJoinedMemberRemovesItsOwnRowOnly) {
  // Two results of one sample on one kit: deleting the first through the results join must leave the
  // sample (the second result still uses it) and the kit.
  const int32_t sample = db.scalar("SELECT min(Sam_ID) FROM Samples").toInt();
  // Both results refer to the same sample; the other arguments are whatever the helper needs.
  const int32_t first = db.addResult(sample, 1, 5);
  const int32_t second = db.addResult(sample, 1, 5);
  // The kit count is taken before the delete, so the check after it can show no kit went with the
  // result.
  const int kits = db.scalar("SELECT COUNT(*) FROM Kits").toInt();
  ASSERT_TRUE(data->Fetch(QString("Res_ID = %1").arg(first), RESULTS_DATA));
  EXPECT_TRUE(data->Delete(RESULTS_DATA));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Results WHERE Res_ID = ?", {first}).toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Results WHERE Res_ID = ?", {second}).toInt(), 1);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?", {sample}).toInt(), 1);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Kits").toInt(), kits);
  // Through a sample-link member the link row goes, and its sample with it only when nothing else
  // refers to the sample: here its second result still does.
  ASSERT_TRUE(data->Fetch(QString("Sam_ID = %1").arg(sample), PS_AND_SAMPLES));
  EXPECT_TRUE(data->Delete(PS_AND_SAMPLES));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID = ?", {sample}).toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?", {sample}).toInt(), 1);
  // The highest sample has no results referring to it, so deleting it through the link member is
  // expected to remove the sample as well.
  const int32_t unused = db.scalar("SELECT max(Sam_ID) FROM Samples").toInt();
  ASSERT_TRUE(data->Fetch(QString("Sam_ID = %1").arg(unused), PS_AND_SAMPLES));
  EXPECT_TRUE(data->Delete(PS_AND_SAMPLES));
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PatientSamples WHERE PS_SamplesID = ?", {unused}).toInt(), 0);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Samples WHERE Sam_ID = ?", {unused}).toInt(), 0);
}

// TESTS is opened and destroyed again, so it and the never-opened LEVELS are both members that are
// not open. Three trail shapes cover members that are not open, member values with no name, and a
// recordset that cannot be built.
TEST_F(StrongboxOnTheSchema, ErrorTrailsOfMembersThatAreNotOpenOrDoNotExist) {
  data->CreateDataMember(TESTS, QString());
  data->DestroyDataMember(TESTS);
  // The collection's own innermost source is its business: the trail is checked from its step on.
  const QString notOpen = "|CollectionRS::Item|Strongbox::%1(ADOError)-" + kInvalidCall;
  // Trail for a member value with no name, seen with INITIAL_VALUE, 7 and 51: name lookup, enum
  // conversion, then the method, with number 327.
  const QString noMember = "Strongbox|Utility::GetDataMemberName|Strongbox::ConvertEnumToString|Strongbox::%1(ADOError)-" +
                           kNotFound327;
  // CreateDataMember and Fetch fail while building the recordset, so BuildRS and the method each
  // add a step, both with the 327 description.
  const QString buildRefused =
      "Strongbox|Strongbox::BuildRS(ADOError)-" + kNotFound327 + "|Strongbox::%1(ADOError)-" + kNotFound327;
  const struct {
    std::function<void()> call;
    int32_t number;
    QString source;
  } cases[] = {
      {[&] { data->IsEOF(TESTS); }, 5, notOpen.arg("IStrongbox_EOF")},
      {[&] { data->IsBOF(LEVELS); }, 5, notOpen.arg("IStrongbox_BOF")},
      {[&] { data->AddNew(TESTS); }, 5, notOpen.arg("IStrongbox_AddNew")},
      {[&] { data->Update(PS_AND_SAMPLES); }, 5, notOpen.arg("IStrongbox_Update")},
      {[&] { data->CancelUpdate(TESTS); }, 5, notOpen.arg("IStrongbox_CancelUpdate")},
      {[&] { data->Delete(TESTS); }, 5, notOpen.arg("IStrongbox_Delete")},
      {[&] { data->MoveFirst(TESTS); }, 5, notOpen.arg("IStrongbox_MoveFirst")},
      {[&] { data->MovePrevious(TESTS); }, 5, notOpen.arg("IStrongbox_MovePrevious")},
      {[&] { data->MoveNext(TESTS); }, 5, notOpen.arg("IStrongbox_MoveNext")},
      {[&] { data->MoveLast(TESTS); }, 5, notOpen.arg("IStrongbox_MoveLast")},
      {[&] { data->Find("Tests_ID = 1", TESTS); }, 5, notOpen.arg("IStrongbox_Find")},
      {[&] { data->Requery(TESTS); }, 5, notOpen.arg("IStrongbox_Requery")},
      {[&] { data->DestroyDataMember(TESTS); }, 5,
       "|CollectionRS::Remove|Strongbox::IStrongbox_DestroyDataMember-" + kInvalidCall},
      {[&] { object()->Class_GetDataMember("Tests"); }, 5, "|CollectionRS::Item|Strongbox::Class_GetDataMember"},
      {[&] { data->IsEOF(INITIAL_VALUE); }, 327, noMember.arg("IStrongbox_EOF")},
      {[&] { data->MoveNext(static_cast<enumDataMembers>(7)); }, 327, noMember.arg("IStrongbox_MoveNext")},
      {[&] { data->DestroyDataMember(static_cast<enumDataMembers>(51)); }, 327,
       "Strongbox|Utility::GetDataMemberName|Strongbox::ConvertEnumToString|Strongbox::IStrongbox_DestroyDataMember-" +
           kNotFound327},
      {[&] { data->CreateDataMember(INITIAL_VALUE, QString()); }, 327, buildRefused.arg("IStrongbox_CreateDataMember")},
      {[&] { data->Fetch(QString(), static_cast<enumDataMembers>(118)); }, 327, buildRefused.arg("IStrongbox_Fetch")},
      {[&] { object()->Class_GetDataMember("7"); }, 327,
       "Strongbox|Utility::GetDataMemberName|Strongbox::ConvertEnumToString|Strongbox::Class_GetDataMember"},
      {[&] { Factory().ConvertDataMember(INITIAL_VALUE); }, 327, "Strongbox|Utility::GetDataMemberName|Factory::ConvertDataMember"},
  };
  // Only the tail is compared, because the collection's own innermost source may vary; the failure
  // message prints both texts.
  for (const auto& c : cases) {
    const platform::Error e = caughtError(c.call);
    EXPECT_EQ(e.number(), c.number) << c.source.toStdString();
    EXPECT_TRUE(e.source().endsWith(c.source)) << e.source().toStdString() << "\n" << c.source.toStdString();
  }
}

// A filter the engine rejects must change nothing. The member keeps its recordset, the binding
// keeps its row, and moves still work.
TEST_F(StrongboxOnTheSchema, ARefusedFilterKeepsThePreviousRowsAndTellsNoBinding) {
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  ASSERT_TRUE(data->Fetch("Sam_ID = 2", PS_AND_SAMPLES));
  const auto before = object()->Class_GetDataMember("PSAndSamples");
  const platform::Error e = caughtError([&] { data->Fetch("Sam_NoSuchColumn = 1", PS_AND_SAMPLES); });
  // The engine's message is passed through and names the bad column, so only that part of the
  // description is checked.
  EXPECT_EQ(e.number(), platform::db::DbError::Engine);
  EXPECT_TRUE(e.description().contains("Sam_NoSuchColumn")) << e.description().toStdString();
  // Both steps carry the same suffix, so the whole trail can be compared exactly: the engine,
  // BuildRS, then Fetch.
  const QString step = "(ADOError)-" + e.description();
  EXPECT_EQ(e.source(), "SQLite|Strongbox::BuildRS" + step + "|Strongbox::IStrongbox_Fetch" + step);
  EXPECT_EQ(object()->Class_GetDataMember("PSAndSamples"), before);
  EXPECT_EQ(record.binding.recordset(), before);
  EXPECT_EQ(record.accession, "PAT-2");
  EXPECT_TRUE(data->MoveFirst(PS_AND_SAMPLES));
}

TEST_F(StrongboxOnTheSchema, DataSourceAnswers) {
  // An empty name asks for no member, and the answer is null rather than an error.
  EXPECT_EQ(object()->Class_GetDataMember(QString()), nullptr);
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  const auto byKey = object()->Class_GetDataMember("PSAndSamples");
  ASSERT_NE(byKey, nullptr);
  // The key can be given as the member's number written as text, or in any letter case, and
  // GetDataMember gives the same answer.
  EXPECT_EQ(object()->Class_GetDataMember("1"), byKey);
  EXPECT_EQ(object()->Class_GetDataMember("psandsamples"), byKey);
  EXPECT_EQ(object()->GetDataMember("1"), byKey);
  // Reopening an open member returns the same field names that the recordset already under the key
  // reports.
  EXPECT_EQ(data->CreateDataMember(PS_AND_SAMPLES, QString()), byKey->fieldNames());
  // A number no member has, however large, names none and is kept as the name it is.
  for (const char* name : {"1e10", "-1e10", "1.5", "4294967297", "nan"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(object()->isSameDataMember(name, name));
    EXPECT_FALSE(object()->isSameDataMember(name, "PSAndSamples"));
  }
  EXPECT_TRUE(object()->isSameDataMember("1", "PSAndSamples"));
  // Binding to a member that was never opened fails as the data source reports it.
  BindingCollection binding;
  binding.setDataMember("Tests");
  // The lookup happens in setDataSource, so binding to an unopened member throws there with 5.
  EXPECT_EQ(caughtError([&] { binding.setDataSource(data); }).number(), 5);
}

TEST_F(StrongboxOnTheSchema, TransactionsCoverEveryMemberAndTheHandedOutConnection) {
  // A second object opened from the factory; its write is committed before the transaction begins
  // and outlives the rollback at the end.
  auto other = Factory().CreateIStrongbox();
  other->CreateDataMember(Samples, "Sam_ID = 1");
  SampleRecord elsewhere;
  elsewhere.binding.setDataMember("Samples");
  elsewhere.binding.setDataSource(other);
  elsewhere.binding.Add(&elsewhere.cup, "Cup", QStringLiteral("Sam_CupNum"));
  elsewhere.setCup(77);
  other->Update(Samples);

  data->CreateDataMember(PS_AND_SAMPLES, "Sam_ID = 2");
  data->CreateDataMember(Samples, "Sam_ID = 3");
  SampleRecord patient, sample;
  patient.bind(data, "PSAndSamples", "PS_SamplesID");
  sample.binding.setDataMember("Samples");
  sample.binding.setDataSource(data);
  sample.binding.Add(&sample.cup, "Cup", QStringLiteral("Sam_CupNum"));
  // BeginTrans returns the nesting level: 1 and then 2. The commit closes only the inner level, so
  // the writes that follow are still inside the outer one.
  EXPECT_EQ(data->BeginTrans(), 1);
  EXPECT_EQ(data->BeginTrans(), 2);
  EXPECT_TRUE(data->CommitTrans());
  patient.setCup(88);
  data->Update(PS_AND_SAMPLES);
  sample.setCup(99);
  data->Update(Samples);
  // A statement run on the connection this object hands out is also covered by its transaction.
  data->GetDBConnection()->Execute("UPDATE Samples SET Sam_AccessionNum = 'IN TRANSACTION' WHERE Sam_ID = 1");
  EXPECT_EQ(data->GetDBConnection(), object()->IStrongbox_GetDBConnection());
  // One rollback undoes the writes made through both members and through the handed-out
  // connection, as the next three checks show.
  EXPECT_TRUE(data->RollbackTrans());
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = 2").toInt(), 2);
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = 3").toInt(), 3);
  EXPECT_EQ(db.scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = 1").toString(), "PAT-1");
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = 1").toInt(), 77);  // the other object's write
  // With the outer transaction already rolled back there is none left, so CommitTrans throws
  // NoTransaction.
  const platform::Error e = caughtError([&] { data->CommitTrans(); });
  EXPECT_EQ(e.number(), platform::db::DbError::NoTransaction);
  EXPECT_TRUE(e.source().endsWith("|Strongbox::IStrongbox_CommitTrans(ADOError)-" + e.description()));
}

TEST_F(StrongboxOnTheSchema, ReleasingTheObjectUndoesAnOpenTransaction) {
  data->CreateDataMember(Samples, "Sam_ID = 1");
  // Holding the recordset does not keep the object's transaction alive once the object itself is
  // released.
  auto recordset = object()->Class_GetDataMember("Samples");  // held on, as a bound record would
  data->BeginTrans();
  data->GetDBConnection()->Execute("UPDATE Samples SET Sam_CupNum = 55 WHERE Sam_ID = 1");
  // Dropping the last reference to the object undoes the open transaction: the cup returns to 1.
  data.reset();
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = 1").toInt(), 1);
  // The write lock went with the transaction: another writer is not kept waiting.
  EXPECT_EQ(db.execute("UPDATE Samples SET Sam_CupNum = 5 WHERE Sam_ID = 1"), 1);
}

TEST_F(StrongboxOnTheSchema, RowsWrittenElsewhereAreSeenAfterRefreshCacheAndFetch) {
  // The row is changed by the test database's connection after the member is opened.
  data->CreateDataMember(Samples, "Sam_ID = 1");
  db.execute("UPDATE Samples SET Sam_AccessionNum = 'FROM ELSEWHERE' WHERE Sam_ID = 1");
  // After RefreshCache a Fetch on the new accession finds the row that was changed elsewhere.
  data->RefreshCache();
  ASSERT_TRUE(data->Fetch("Sam_AccessionNum = 'FROM ELSEWHERE'", Samples));
  EXPECT_TRUE(data->MoveFirst(Samples));
}

TEST_F(StrongboxOnTheSchema, BoundValuesFilterAsWrittenWithoutQuoting) {
  // The accession with a quote, a semicolon and dashes is stored through a bound value too.
  db.execute("UPDATE Samples SET Sam_AccessionNum = ? WHERE Sam_ID = 2", {QStringLiteral("O'BRIEN; --")});
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  SampleRecord record;
  record.bind(data, "PSAndSamples", "PS_SamplesID");
  ASSERT_TRUE(data->Fetch("Sam_AccessionNum = ?", {QStringLiteral("O'BRIEN; --")}, PS_AND_SAMPLES));
  EXPECT_EQ(record.cup, 2);
  // Both values are filled in order, so cups 1 and 2 match and descending order puts cup 2 first.
  // One MoveNext then reaches cup 1, and the next passes the end.
  ASSERT_TRUE(data->Fetch("Sam_CupNum >= ? AND Sam_CupNum <= ? ORDER BY Sam_CupNum DESC", {1, 2}, PS_AND_SAMPLES));
  EXPECT_EQ(record.cup, 2);
  EXPECT_TRUE(data->MoveNext(PS_AND_SAMPLES));
  EXPECT_FALSE(data->MoveNext(PS_AND_SAMPLES));
  // A key that matches nothing gives false, not an error.
  EXPECT_FALSE(data->Fetch("Sam_ID = ?", {99}, PS_AND_SAMPLES));
  // A placeholder with no value to fill it is refused with BadArguments.
  EXPECT_EQ(caughtError([&] { data->Fetch("Sam_ID = ?", {}, PS_AND_SAMPLES); }).number(),
            platform::db::DbError::BadArguments);
}

// The same Fetch again answers what a new one would: other connections' writes, own writes through
// other members, new and deleted rows are all seen; only the opening is saved when nothing changed or
// when the one row of a key look-up is read again.
TEST_F(StrongboxOnTheSchema, TheSameFetchAgainSeesEveryChange) {
  // Both members are opened so the second change below can write through PS_AND_SAMPLES on the
  // same object.
  data->CreateDataMember(Samples, QString());
  data->CreateDataMember(PS_AND_SAMPLES, QString());
  SampleRecord sample;
  sample.bind(data, "Samples", "Sam_ID");
  // Gives the recordset now held under the Samples key. Comparing these pointers shows whether a
  // Fetch opened a new recordset or read the held one again.
  const auto held = [&] { return object()->Class_GetDataMember("Samples"); };

  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {2}, Samples));
  const auto first = held();
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {2}, Samples));
  EXPECT_EQ(held(), first);  // nothing changed: not opened again
  EXPECT_EQ(sample.accession, "PAT-2");

  // Each change is followed by the same key look-up, which must show the stored accession both in
  // the record and in the table.
  const struct {
    const char* what;
    std::function<void()> change;
    QString accession;
  } changes[] = {
      {"another connection", [&] { db.execute("UPDATE Samples SET Sam_AccessionNum = 'ELSEWHERE' WHERE Sam_ID = 2"); },
       "ELSEWHERE"},
      {"this connection, another member",
       [&] {
         // A failing ASSERT inside this lambda leaves only the lambda, so the loop's checks still
         // run and report the mismatch.
         ASSERT_TRUE(data->Fetch("Sam_ID = ?", {2}, PS_AND_SAMPLES));
         SampleRecord patient;
         patient.bind(data, "PSAndSamples", "PS_SamplesID");
         patient.setAccession("HERE");
         data->Update(PS_AND_SAMPLES);
       },
       "HERE"},
      {"this member itself",
       [&] {
         sample.setAccession("ITSELF");
         data->Update(Samples);
         // The value reaches the row but is never saved, so the next Fetch reads the stored ITSELF
         // instead.
         sample.setAccession("NOT SAVED");  // a change never handed in is dropped by the fetch
       },
       "ITSELF"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_TRUE(data->Fetch("Sam_ID = ?", {2}, Samples));
    EXPECT_EQ(sample.accession, c.accession);
    EXPECT_EQ(db.scalar("SELECT Sam_AccessionNum FROM Samples WHERE Sam_ID = 2").toString(), c.accession);
  }
  EXPECT_EQ(held(), first);  // the key look-up read its one row again each time

  // A filter that is not a key look-up is opened again after any change: a new row meets it.
  ASSERT_TRUE(data->Fetch("Sam_CupNum >= ? ORDER BY Sam_CupNum DESC", {3}, Samples));
  const auto before = held();
  // The new sample's cup 7 meets the filter and comes first in descending order, so the second
  // fetch must open anew and show it.
  db.addSample(1, 20, 7, "PAT-7");
  ASSERT_TRUE(data->Fetch("Sam_CupNum >= ? ORDER BY Sam_CupNum DESC", {3}, Samples));
  EXPECT_NE(held(), before);
  EXPECT_EQ(sample.cup, 7);

  // A row deleted elsewhere is not found by the same look-up.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {3}, Samples));
  // The link row and the sample are both removed through the test database's connection.
  db.execute("DELETE FROM PatientSamples WHERE PS_SamplesID = 3");
  db.execute("DELETE FROM Samples WHERE Sam_ID = 3");
  EXPECT_FALSE(data->Fetch("Sam_ID = ?", {3}, Samples));
  EXPECT_TRUE(data->IsEOF(Samples));
  // And one added elsewhere under a key that had none is found.
  EXPECT_FALSE(data->Fetch("Sam_ID = ?", {50}, Samples));
  // A second empty look-up with nothing changed gives the same answer, false.
  EXPECT_FALSE(data->Fetch("Sam_ID = ?", {50}, Samples));  // nothing found again, with nothing changed
  // The row is inserted elsewhere with an explicit key 50 and no link row; the Samples member
  // still finds it.
  db.execute("INSERT INTO Samples (Sam_ID, Sam_Type, Sam_Status, Sam_CupNum) VALUES (50, 1, 1, 50)");
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {50}, Samples));
  EXPECT_EQ(sample.cup, 50);
}

// Values the engine tells apart are different Fetches even where Qt calls them equal: a text column
// compares a whole number and a real as the texts "5" and "5.0".
TEST_F(StrongboxOnTheSchema, TheSameFilterWithAValueOfAnotherTypeIsANewFetch) {
  // Each value is checked against the accessions "5" (cup 41) and "5.0" (cup 42). The whole number
  // and the real come one after the other, so a reused answer would show cup 41 where 42 is
  // expected.
  data->CreateDataMember(Samples, QString());
  SampleRecord sample;
  sample.bind(data, "Samples", "Sam_ID");
  db.addSample(1, 20, 41, "5");
  db.addSample(1, 20, 42, "5.0");
  const struct {
    QVariant value;
    int cup;
  } cases[] = {{5, 41}, {5.0, 42}, {QStringLiteral("5"), 41}, {qlonglong{5}, 41}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.typeName());
    ASSERT_TRUE(data->Fetch("Sam_AccessionNum = ?", {c.value}, Samples));
    EXPECT_EQ(sample.cup, c.cup);
  }
}

// Another program writes through a connection of its own, which this process does not see commit: a
// Fetch and a RefreshCache still see its writes at once, not only after the data layer's short wait.
TEST_F(StrongboxOnTheSchema, AnotherProgramsWriteIsSeenByTheNextFetchAndAfterRefreshCache) {
  // This connection is opened straight through SQLite on the main file, not through the data
  // layer.
  sqlite3* foreign = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.mainPath().toUtf8().constData(), &foreign, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Each statement must succeed; on failure SQLite's message is printed.
  const auto write = [&](const char* sql) {
    ASSERT_EQ(sqlite3_exec(foreign, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(foreign);
  };
  write("PRAGMA synchronous = OFF");  // as quick as it can be: inside the wait if there were one
  data->CreateDataMember(Samples, QString());
  SampleRecord sample;
  sample.bind(data, "Samples", "Sam_ID");

  const struct {
    const char* what;
    QString where;
    QVariantList values;
  } fetches[] = {{"a key look-up", "Sam_ID = ?", {2}}, {"a filter of many rows", "Sam_ID >= ? ORDER BY Sam_ID", {2}}};
  // Each round writes a new accession, so a value left over from an earlier round cannot pass the
  // check.
  int round = 0;
  for (const auto& f : fetches) {
    SCOPED_TRACE(f.what);
    // The first fetch holds the rows. The foreign write follows, then the identical fetch, which
    // must show that write.
    ASSERT_TRUE(data->Fetch(f.where, f.values, Samples));
    write(QStringLiteral("UPDATE Samples SET Sam_AccessionNum = 'FOREIGN-%1' WHERE Sam_ID = 2").arg(++round).toUtf8().constData());
    ASSERT_TRUE(data->Fetch(f.where, f.values, Samples));
    EXPECT_EQ(sample.accession, QStringLiteral("FOREIGN-%1").arg(round));
  }

  // A walk over rows already held sees the write once RefreshCache was called.
  ASSERT_TRUE(data->Fetch("Sam_ID >= ? ORDER BY Sam_ID", {1}, Samples));
  // Two steps forward make row 3 current, with row 2 already held behind it.
  ASSERT_TRUE(data->MoveNext(Samples));
  ASSERT_TRUE(data->MoveNext(Samples));
  write("UPDATE Samples SET Sam_AccessionNum = 'FOREIGN-WALK' WHERE Sam_ID = 2");
  data->RefreshCache();
  // Stepping back to row 2 after RefreshCache shows the foreign write.
  ASSERT_TRUE(data->MovePrevious(Samples));
  EXPECT_EQ(sample.accession, "FOREIGN-WALK");
  sqlite3_close_v2(foreign);
}

TEST_F(StrongboxOnTheSchema, AKeyLookUpOfTheOneRowHeldUnderAnotherFilterAnswersAsANewFetch) {
  data->CreateDataMember(Samples, QString());
  SampleRecord sample;
  sample.bind(data, "Samples", "Sam_ID");
  const auto held = [&] { return object()->Class_GetDataMember("Samples"); };
  // Only sample 2 meets this filter, so the member holds a single row.
  ASSERT_TRUE(data->Fetch("Sam_CupNum = ? AND Sam_Status = ?", {2, 20}, Samples));
  const auto first = held();
  // The status is changed too, so the earlier filter would no longer find the row.
  db.execute("UPDATE Samples SET Sam_AccessionNum = 'ELSEWHERE', Sam_Status = 1 WHERE Sam_ID = 2");
  // A look-up of the one key held reads that row again in the same recordset: the new accession is
  // shown, and there is still only one row.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {2}, Samples));
  EXPECT_EQ(held(), first);  // the row it held, read again
  EXPECT_EQ(sample.accession, "ELSEWHERE");
  EXPECT_FALSE(data->MoveNext(Samples));
  // Run again, the member runs the look-up, not the filter its row was first found by.
  EXPECT_TRUE(data->Requery(Samples));
  EXPECT_TRUE(data->MoveFirst(Samples));
  EXPECT_EQ(sample.accession, "ELSEWHERE");
  // Another key, or a member holding more than one row, is opened anew.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {3}, Samples));
  EXPECT_EQ(sample.cup, 3);
  ASSERT_TRUE(data->Fetch("Sam_ID >= ? ORDER BY Sam_ID", {1}, Samples));
  const auto several = held();
  // When the member held several rows, a key look-up opens a new recordset, and it holds one row.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {1}, Samples));
  EXPECT_NE(held(), several);
  EXPECT_FALSE(data->MoveNext(Samples));
}

TEST_F(StrongboxOnTheSchema, MovesActOnTheRecordsetNowHeldUnderTheMembersKey) {
  // The second CreateDataMember replaces the first recordset under the key; the key lookup ignores
  // letter case.
  data->CreateDataMember(Samples, "Sam_ID = 1");
  const auto first = object()->Class_GetDataMember("Samples");
  data->CreateDataMember(Samples, "Sam_ID >= 2 ORDER BY Sam_ID");
  const auto second = object()->Class_GetDataMember("SAMPLES");
  ASSERT_NE(first, second);
  // The first holds one row: a move on it would end after that row.
  EXPECT_TRUE(data->MoveNext(Samples));
  EXPECT_EQ(second->value("Sam_ID").toInt(), 3);
  EXPECT_EQ(first->value("Sam_ID").toInt(), 1);
  // After destroy the member is not open: moves and lookups throw 5.
  data->DestroyDataMember(Samples);
  EXPECT_EQ(caughtError([&] { data->MoveFirst(Samples); }).number(), 5);
  EXPECT_EQ(caughtError([&] { object()->Class_GetDataMember("samples"); }).number(), 5);
  // Fetch opens the destroyed member again; "50" names this member by number, as it names Samples
  // in the next test.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {2}, Samples));
  const auto third = object()->Class_GetDataMember("50");
  // The new recordset holds only row 2, so MoveNext passes its end, and both the member and the
  // recordset report EOF.
  EXPECT_FALSE(data->MoveNext(Samples));
  EXPECT_TRUE(data->IsEOF(Samples));
  EXPECT_TRUE(third->IsEOF());
}

TEST_F(StrongboxOnTheSchema, ABindingsTextNamesTheMemberItSaysHoweverOftenItAsks) {
  // With other members open, a wrong match would return an existing recordset instead of failing,
  // so a misread name would show up.
  data->CreateDataMember(PS_AND_SAMPLES, QString());  // open, so that a wrong member would be found
  data->CreateDataMember(Samples, QString());
  data->CreateDataMember(Kits, QString());
  const auto samples = object()->Class_GetDataMember("Samples");
  const auto kits = object()->Class_GetDataMember("Kits");
  ASSERT_NE(samples, kits);
  // The cases give the member's number with a leading space, a near-miss name, a closed member,
  // and a number no member has. Expecting 5 or a recordset from `name` and from a fresh text, over
  // two rounds, shows the answer does not depend on earlier asks.
  QString name;  // one text object, as a binding keeps its member's name, given new texts
  const struct {
    const char* text;
    std::shared_ptr<platform::db::Recordset> expected;  // null: refused with 5
  } cases[] = {{"Samples", samples}, {"KITS", kits},     {"samples", samples}, {"50", samples}, {" 54", kits},
               {"Tests", nullptr},   {"Sample", nullptr}, {"Samples", samples}, {"35", nullptr}, {"54.2", kits}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      name = QString::fromLatin1(c.text);
      for (const QString& asked : {name, QString::fromLatin1(c.text)}) {
        if (c.expected)
          EXPECT_EQ(object()->Class_GetDataMember(asked), c.expected);
        else
          EXPECT_EQ(caughtError([&] { object()->Class_GetDataMember(asked); }).number(), 5);
      }
    }
  }
  // A member opened later is found under a text asked before.
  const QString tests = QStringLiteral("tests");
  EXPECT_EQ(caughtError([&] { object()->Class_GetDataMember(tests); }).number(), 5);
  data->CreateDataMember(TESTS, QString());
  EXPECT_NE(object()->Class_GetDataMember(tests), nullptr);
  data->DestroyDataMember(TESTS);
  EXPECT_EQ(caughtError([&] { object()->Class_GetDataMember(tests); }).number(), 5);
}

TEST_F(StrongboxOnTheSchema, EachFilterFetchesItsOwnRowsHoweverItsTextIsHeld) {
  data->CreateDataMember(Samples, QString());
  SampleRecord sample;
  sample.bind(data, "Samples", "Sam_ID");
  // The same text object is given a new value and then edited in place, and each fetch must follow
  // the text it holds now.
  QString filter = QStringLiteral("Sam_CupNum = 1");
  ASSERT_TRUE(data->Fetch(filter, Samples));
  EXPECT_EQ(sample.cup, 1);
  filter = QStringLiteral("Sam_CupNum = 2");  // the same text object, another text
  ASSERT_TRUE(data->Fetch(filter, Samples));
  EXPECT_EQ(sample.cup, 2);
  filter[filter.size() - 1] = QLatin1Char('3');  // changed in place
  ASSERT_TRUE(data->Fetch(filter, Samples));
  EXPECT_EQ(sample.cup, 3);
  // More filters than are kept, twice over, then the first ones again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 80; ++i) {
      const int cup = 1 + i % 3;
      SCOPED_TRACE(i);
      // Each filter adds the always-true term "i = i", so all 80 texts differ while still
      // selecting cup 1, 2 or 3 in turn.
      ASSERT_TRUE(data->Fetch(QStringLiteral("Sam_CupNum = %1 AND %2 = %2").arg(cup).arg(i), Samples));
      EXPECT_EQ(sample.cup, cup);
    }
  }
  // The very first filter is fetched again after all the others and must still give cup 1.
  ASSERT_TRUE(data->Fetch(QStringLiteral("Sam_CupNum = 1"), Samples));
  EXPECT_EQ(sample.cup, 1);
}

TEST_F(StrongboxOnTheSchema, TheSameFetchAfterARollbackShowsTheStoredRow) {
  data->CreateDataMember(Samples, QString());
  SampleRecord sample;
  sample.bind(data, "Samples", "Sam_ID");
  // The row is fetched before the transaction, so the later identical fetch is the same key
  // look-up.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {1}, Samples));
  data->BeginTrans();
  sample.setCup(42);
  data->Update(Samples);
  data->RollbackTrans();
  // After the rollback the same look-up shows the stored cup 1, not the 42 the record handed in.
  ASSERT_TRUE(data->Fetch("Sam_ID = ?", {1}, Samples));
  EXPECT_EQ(sample.cup, 1);
}

// Creation must fail when the main database path setting is missing or points at no file.
TEST(StrongboxWithoutDatabase, CreationFailsWithTheFactoryStepAndNoObject) {
  testsupport::StrongboxTestDatabase db;
  // Both cases share one test database. The first removes the setting, and the second writes a
  // path with a suffix no file has.
  const struct {
    std::function<void()> arrange;
    const char* what;
  } cases[] = {{[&] { db.removeMainPathSetting(); }, "no setting"},
               {[&] {
                  platform::SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", db.mainPath() + ".missing");
                },
                "no file"}};
  for (const auto& c : cases) {
    c.arrange();
    std::shared_ptr<IStrongbox> data;
    // The assignment runs only if creation returns, so a null data shows that no object was handed
    // out.
    const platform::Error e = caughtError([&] { data = Factory().CreateIStrongbox(); });
    EXPECT_EQ(e.number(), platform::db::DbError::Engine) << c.what;
    EXPECT_EQ(e.source(), "SQLite|Factory::CreateIStrongbox") << c.what;
    EXPECT_EQ(data, nullptr);
    // Creating the other factory product fails the same way, and the trail names its own factory
    // step.
    const platform::Error lookUps = caughtError([&] { Factory().CreateWLSupportArchive(); });
    EXPECT_EQ(lookUps.source(), "SQLite|Factory::CreateWLSupportArchive") << c.what;
  }
}
