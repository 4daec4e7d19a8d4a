// The data-bound base on its own, with an owner of the test's making over the patient member.
#include "collaborators/worklist/dynamicbasecollab.h"
#include "collaborators/worklist/tests/collaboratorstest.h"
#include "database/datamembers.h"
#include "platform/core/testing/errorcapture.h"

#include <memory>

using namespace collaborators;
using platform::testing::caughtError;
using platform::testing::expectedError;

namespace {

// Shows PS_ID, PS_LName and Sam_CupNum of member 1; the last name is written back, the key is not.
class PatientOwner : public BoundCollab {
 public:
  // Each member is registered under a property name, and SetupDBC looks these names up to bind a
  // table slot to the member.
  PatientOwner() {
    declareProperty(QStringLiteral("PrimaryKey"), &key);
    declareProperty(QStringLiteral("LastName"), &lastName);
    declareProperty(QStringLiteral("Cup"), &cup);
  }
  // Calling PropertyChanged marks the property; per OnlyMarkedPropertiesAreWrittenBack, Update
  // writes only marked properties back.
  void setLastName(const QString& value) {
    lastName = value;
    PropertyChanged(QStringLiteral("LastName"));
  }
  int32_t key = 0;
  QString lastName;
  int16_t cup = 0;
};

// A slot's index is the column's position in the data member, so slot 0 binds PS_ID, slot 2
// PS_LName and slot 16 Sam_CupNum; slots left empty bind nothing.
PropNameArray patientTable() {
  PropNameArray table = CollaboratorGlobals::emptyPropNameArray();
  table[0] = QStringLiteral("PrimaryKey");
  table[2] = QStringLiteral("LastName");
  table[16] = QStringLiteral("Cup");
  return table;
}

class DataBoundBase : public testsupport::CollaboratorsTest {
 protected:
  void SetUp() override {
    // The statuses 0, 5 and 20 let the default filter, status below 20 ordered by status, keep
    // Smith then Jones and leave out Done.
    smith = addPatient(0, 1, "A1", "Smith");
    jones = addPatient(5, 2, "A2", "Jones");
    addPatient(20, 3, "A3", "Done");
  }
  // The filter text may carry its own ORDER BY after the condition, as the default one does.
  void setUp(const QString& filter = QStringLiteral("(Sam_Status < 20) ORDER BY Sam_Status")) {
    base.SetupDBC(strongbox::PS_AND_SAMPLES, owner, patientTable(), filter);
  }
  QStringList lastNames() {
    QStringList names;
    // The base fills the owner on each move, so the names are read from the owner's field and not
    // from the base.
    for (bool onRow = base.MoveFirst(); onRow; onRow = base.MoveNext()) names << owner.lastName;
    return names;
  }
  int32_t smith = 0;
  int32_t jones = 0;
  PatientOwner owner;
  DynamicBaseCollab base;
};

}  // namespace

TEST_F(DataBoundBase, BindsTheOwnerByColumnPositionAndMovesThroughTheRows) {
  setUp();
  ASSERT_TRUE(base.MoveFirst());
  EXPECT_EQ(owner.lastName, "Smith");
  EXPECT_EQ(owner.cup, 1);
  EXPECT_EQ(owner.key, detailKeyOf("PatientSamples", "PS_ID", "PS_SamplesID", smith));
  EXPECT_TRUE(base.MoveNext());
  EXPECT_EQ(owner.lastName, "Jones");
  // Moving past the last row answers false and leaves the base at EOF; MovePrevious from there
  // comes back to Jones.
  EXPECT_FALSE(base.MoveNext());
  EXPECT_TRUE(base.IsEOF());
  EXPECT_TRUE(base.MovePrevious());
  EXPECT_TRUE(base.MoveLast());
  EXPECT_EQ(owner.lastName, "Jones");
  // From Jones, one step back reaches Smith and a second step passes the start, so the && answers
  // false and the base ends at BOF.
  EXPECT_FALSE(base.MovePrevious() && base.MovePrevious());
  EXPECT_TRUE(base.IsBOF());
}

TEST_F(DataBoundBase, FetchReplacesTheFilterAndAnEmptyResultIsNoError) {
  setUp();
  // Fetch replaces the set-up filter whole, so Done (status 20), which that filter left out, comes
  // back.
  EXPECT_TRUE(base.Fetch("(Sam_Status = 20)"));
  EXPECT_EQ(lastNames(), QStringList{"Done"});
  EXPECT_TRUE(base.Fetch("(Sam_Status = 5)"));
  EXPECT_EQ(lastNames(), QStringList{"Jones"});
  // A filter that matches nothing still succeeds and leaves the base at both EOF and BOF.
  EXPECT_TRUE(base.Fetch("(Sam_Status = 7)"));
  EXPECT_TRUE(base.IsEOF());
  EXPECT_TRUE(base.IsBOF());
  EXPECT_FALSE(base.MoveFirst());
  EXPECT_TRUE(base.Fetch("(Sam_Status >= 5) ORDER BY Sam_Status DESC"));
  EXPECT_EQ(lastNames(), (QStringList{"Done", "Jones"}));
  // An empty filter applies no condition, so all three samples return.
  EXPECT_TRUE(base.Fetch(""));
  EXPECT_EQ(lastNames().size(), 3);
}

TEST_F(DataBoundBase, GoToRecFindsByKeyColumn) {
  setUp();
  const int32_t jonesKey = detailKeyOf("PatientSamples", "PS_ID", "PS_SamplesID", jones);
  // GoToRec searches the named column for the value and fills the owner from the row it lands on.
  EXPECT_TRUE(base.GoToRec("PS_ID", jonesKey));
  EXPECT_EQ(owner.lastName, "Jones");
  // A key that no row has answers false and leaves the base at EOF.
  EXPECT_FALSE(base.GoToRec("PS_ID", -5));
  EXPECT_TRUE(base.IsEOF());
  // Find takes a condition text; the lower-case 'smith' still lands on Smith's row here.
  EXPECT_TRUE(base.Find("PS_LName = 'smith'"));
  EXPECT_EQ(owner.key, detailKeyOf("PatientSamples", "PS_ID", "PS_SamplesID", smith));
  base.Fetch("(Sam_Status = 7)");
  // GoToRec searches only the rows currently fetched, so once an empty fetch has run, Jones's key
  // is no longer found.
  EXPECT_FALSE(base.GoToRec("PS_ID", jonesKey));
}

TEST_F(DataBoundBase, OnlyMarkedPropertiesAreWrittenBack) {
  setUp();
  base.MoveFirst();
  owner.setLastName("Smyth");
  // Cup and key are set straight on the fields with no PropertyChanged call, so Update should
  // leave their columns as they were.
  owner.cup = 9;  // bound, but its owner never marks it
  owner.key = 777;
  EXPECT_TRUE(base.Update());
  EXPECT_EQ(db.scalar("SELECT PS_LName FROM PatientSamples WHERE PS_SamplesID = ?", {smith}), "Smyth");
  // The cup column keeps 1 although the owner held 9 when Update ran.
  EXPECT_EQ(db.scalar("SELECT Sam_CupNum FROM Samples WHERE Sam_ID = ?", {smith}).toInt(), 1);

  owner.setLastName("Smithers");
  // CancelUpdate drops the pending "Smithers"; moving away and back reloads the row, so the owner
  // shows the saved "Smyth" and cup 1 again.
  EXPECT_TRUE(base.CancelUpdate());
  base.MoveNext();
  base.MoveFirst();
  EXPECT_EQ(owner.lastName, "Smyth");
  EXPECT_EQ(owner.cup, 1);
  EXPECT_EQ(db.scalar("SELECT PS_LName FROM PatientSamples WHERE PS_SamplesID = ?", {smith}), "Smyth");
}

TEST_F(DataBoundBase, RequeryShowsWhatOtherConnectionsWrote) {
  setUp();
  base.MoveFirst();
  db.execute("UPDATE PatientSamples SET PS_LName = 'Changed' WHERE PS_SamplesID = ?", {smith});
  // The change was committed through the fixture's connection, not through the base, and Requery
  // then shows it in the owner.
  base.RefreshCache();
  EXPECT_TRUE(base.Requery());
  EXPECT_EQ(owner.lastName, "Changed");
}

TEST_F(DataBoundBase, TablesOfOtherShapes) {
  {
    SCOPED_TRACE("empty table: no binding, row changes fill nothing");
    PatientOwner other;
    DynamicBaseCollab plain;
    // With an empty table nothing is bound: MoveFirst still succeeds, but the owner keeps its
    // empty name.
    plain.SetupDBC(strongbox::PS_AND_SAMPLES, other, CollaboratorGlobals::emptyPropNameArray(), "");
    EXPECT_TRUE(plain.MoveFirst());
    EXPECT_EQ(other.lastName, QString());
  }
  {
    SCOPED_TRACE("a table shorter than the member: error 9 after the earlier slots were bound");
    PatientOwner other;
    DynamicBaseCollab shortTable;
    // mid(0, 10) keeps slots 0 to 9, so the key and last-name slots remain while slot 16, the cup,
    // is cut off.
    PropNameArray table = patientTable().mid(0, 10);
    const platform::Error error =
        expectedError([&] { shortTable.SetupDBC(strongbox::PS_AND_SAMPLES, other, table, "(Sam_Status = 0)"); });
    EXPECT_EQ(error.number(), platform::RuntimeError::SubscriptOutOfRange);
    EXPECT_TRUE(error.source().endsWith("|DynamicBaseCollab::SetupDBC"));
    // The rows were fetched and the earlier slots bound before SetupDBC raised, so Smith, the one
    // status-0 row, already shows.
    EXPECT_EQ(other.lastName, "Smith");
  }
  {
    SCOPED_TRACE("a name the owner has no property of");
    PatientOwner other;
    DynamicBaseCollab unknown;
    PropNameArray table = CollaboratorGlobals::emptyPropNameArray();
    table[3] = QStringLiteral("FirstName");
    // A slot naming a property the owner never declared makes SetupDBC fail with error 438.
    EXPECT_EQ(expectedError([&] { unknown.SetupDBC(strongbox::PS_AND_SAMPLES, other, table, ""); }).number(), 438);
  }
}

TEST_F(DataBoundBase, CallsWithoutSetUpOrBindingsFail) {
  const platform::Error error = expectedError([&] { base.MoveFirst(); });
  // Without SetupDBC there is no data to move through, so the move raises ObjectVariableNotSet.
  EXPECT_EQ(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  EXPECT_TRUE(error.source().endsWith("|DynamicBaseCollab::MoveFirst"));
  // A fetch before set-up has no data member to open.
  EXPECT_EQ(expectedError([&] { base.Fetch(""); }).number(), platform::RuntimeError::ItemNotFound);

  DynamicBaseCollab other;
  other.SetupDBC(strongbox::PS_AND_SAMPLES, owner, patientTable(), "(Sam_Status < 20) ORDER BY Sam_Status");
  // This removes the bindings but keeps the rows, so later moves succeed without touching the
  // owner.
  other.DestroyBindingCollection();
  EXPECT_TRUE(other.MoveFirst());  // still moves, but fills nothing any more
  // Smith here was filled by the set-up itself; the moves after the bindings went leave it, even
  // on Jones's row.
  EXPECT_EQ(owner.lastName, "Smith");
  EXPECT_TRUE(other.MoveNext());
  EXPECT_EQ(owner.lastName, "Smith");
  // A second destroy finds no bindings and raises ObjectVariableNotSet.
  EXPECT_EQ(expectedError([&] { other.DestroyBindingCollection(); }).number(),
            platform::RuntimeError::ObjectVariableNotSet);
}

// A filter that the database refuses used to leave the base without bindings, failing with error 91
// on every later call and unable to be torn down. It now keeps its rows and bindings.
TEST_F(DataBoundBase, ARefusedFilterLeavesTheBaseOnItsRows) {
  setUp();
  base.MoveFirst();
  base.MoveNext();
  // The unfinished condition is refused by the database, so Fetch raises an error other than
  // ObjectVariableNotSet.
  const platform::Error error = expectedError([&] { base.Fetch("(Sam_Status < "); });
  EXPECT_NE(error.number(), 0);
  EXPECT_NE(error.number(), platform::RuntimeError::ObjectVariableNotSet);
  // The source chain shows the failure raised in SetupDBC as called from Fetch.
  EXPECT_TRUE(error.source().endsWith("|DynamicBaseCollab::SetupDBC|DynamicBaseCollab::Fetch")) << error.source().toStdString();

  // The rows and bindings of the last good filter remain, so moves still fill the owner and Update
  // still writes.
  EXPECT_EQ(lastNames(), (QStringList{"Smith", "Jones"}));
  base.MoveFirst();
  owner.setLastName("Smyth");
  EXPECT_TRUE(base.Update());
  EXPECT_EQ(db.scalar("SELECT PS_LName FROM PatientSamples WHERE PS_SamplesID = ?", {smith}), "Smyth");
  EXPECT_TRUE(base.Fetch("(Sam_Status = 20)"));
  EXPECT_EQ(lastNames(), QStringList{"Done"});
  // caughtError gives number 0 here, so teardown after the refused filter raises nothing.
  EXPECT_EQ(caughtError([&] { base.DestroyBindingCollection(); }).number(), 0);
}

TEST_F(DataBoundBase, AnOwnerGoneFirstIsNeverFilled) {
  auto gone = std::make_unique<PatientOwner>();
  DynamicBaseCollab orphan;
  orphan.SetupDBC(strongbox::PS_AND_SAMPLES, *gone, patientTable(), "(Sam_Status < 20)");
  // The owner is destroyed while the base still holds its bindings; the moves below must succeed
  // without writing into it.
  gone.reset();
  EXPECT_TRUE(orphan.MoveFirst());  // the sanitizer build would catch a write into the freed owner
  EXPECT_TRUE(orphan.MoveNext());
}

// A base that keeps its data object gives what a new data object per fetch gives: the rows of each
// filter with its values bound as data, commits made in between, and its rows kept on a refused filter.
TEST_F(DataBoundBase, FetchesWithBoundValuesGiveTheSameRowsWhetherTheDataObjectIsKeptOrNot) {
  // Both passes run the same checks, so a kept data object must give the same rows as a new one
  // per fetch.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "data object kept" : "new data object per fetch");
    // The first pass renames Jones near its end, so the name is reset before each pass.
    db.execute("UPDATE PatientSamples SET PS_LName = 'Jones' WHERE PS_SamplesID = ?", {jones});
    PatientOwner other;
    DynamicBaseCollab fetcher;
    fetcher.setKeepDataObject(keep);
    // Status -1 matches no sample, so each pass starts with no rows.
    fetcher.SetupDBC(strongbox::PS_AND_SAMPLES, other, patientTable(), "(Sam_Status = -1)");
    const auto names = [&] {
      QStringList found;
      for (bool onRow = fetcher.MoveFirst(); onRow; onRow = fetcher.MoveNext()) found << other.lastName;
      return found;
    };
    // The two ? placeholders take the listed values in order, the status first and then the
    // excluded name.
    const QString byStatus = QStringLiteral("(Sam_Status >= ?) AND (PS_LName <> ?) ORDER BY Sam_Status");
    EXPECT_TRUE(fetcher.Fetch(byStatus, {5, QStringLiteral("Done")}));
    EXPECT_EQ(names(), QStringList{"Jones"});
    EXPECT_TRUE(fetcher.Fetch(byStatus, {0, QStringLiteral("Jones")}));
    // {0, "Jones"} keeps status 0 or more but drops Jones, leaving Smith (status 0) and Done
    // (status 20) in status order.
    EXPECT_EQ(names(), (QStringList{"Smith", "Done"}));
    EXPECT_TRUE(fetcher.Fetch(byStatus, {0, QStringLiteral("x' OR 1=1 --")}));
    // The quoted text is compared as a value; no name equals it, so <> holds for all three rows.
    EXPECT_EQ(names().size(), 3);

    // Each pass writes a different name, so the second pass cannot match on a value left over from
    // the first.
    db.execute("UPDATE PatientSamples SET PS_LName = ? WHERE PS_SamplesID = ?", {keep ? "Kept" : "New", jones});
    EXPECT_TRUE(fetcher.Fetch(byStatus, {5, QStringLiteral("Done")}));
    EXPECT_EQ(names(), QStringList{keep ? "Kept" : "New"});
    EXPECT_TRUE(fetcher.Fetch(byStatus, {50, QStringLiteral("Done")}));
    // No sample has status 50 or more, so the fetch succeeds with the base at both EOF and BOF.
    EXPECT_TRUE(fetcher.IsEOF() && fetcher.IsBOF());

    EXPECT_TRUE(fetcher.Fetch(byStatus, {0, QStringLiteral("Done")}));
    EXPECT_NE(expectedError([&] { fetcher.Fetch("(Sam_Status < ", {1}); }).number(), 0);
    // The refused filter keeps the rows of the last good fetch: status 0 or more without Done,
    // which is Smith and the renamed Jones.
    EXPECT_EQ(names(), (QStringList{"Smith", keep ? "Kept" : "New"}));
  }
}
