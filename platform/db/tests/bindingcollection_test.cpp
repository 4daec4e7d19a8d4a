#include "platform/db/bindingcollection.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/db/dberror.h"
#include "platform/db/recordset.h"
#include "platform/db/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <QHash>

namespace platform::db {
namespace {

using platform::testing::expectedError;

// The data-source side as a data object plays it: recordsets kept under key names.
class Members : public DataSource {
 public:
  explicit Members(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}
  std::shared_ptr<Recordset> open(const QString& key, const QString& sql) {
    auto recordset = std::make_shared<Recordset>(m_connection);
    recordset->Open(sql, CursorType::Keyset, LockType::Optimistic);
    m_members.insert(key.toLower(), recordset);
    return recordset;
  }
  // Names meet in their lower-case form, as a data object's names meet in its key names.
  QString memberKey(const QString& name) const override { return name.toLower(); }
  std::shared_ptr<Recordset> GetDataMember(const QString& name) override {
    if (name.isEmpty()) return nullptr;
    auto found = m_members.find(name.toLower());
    if (found == m_members.end()) throw platform::Error::runtime(platform::RuntimeError::InvalidProcedureCall);
    return *found;
  }

 private:
  std::shared_ptr<Connection> m_connection;
  QHash<QString, std::shared_ptr<Recordset>> m_members;
};

// A bound record as result calculation writes them: some properties written back, some not.
class ResultRecord {
 public:
  void Init(const std::shared_ptr<DataSource>& source) {
    m_binding = std::make_unique<BindingCollection>();
    m_binding->setDataMember("Results");
    m_binding->setUpdateMode(BindingCollection::UpdateWhenRowChanges);
    m_binding->setDataSource(source);
    m_binding->Add(&m_resultID, "ResultID", QString("Res_ID"));
    m_binding->Add(&m_status, "Result_Status", QString("Res_Status"));
    m_binding->Add(&m_dose, "Dose", QString("Res_CalcAnswer"));
    m_binding->Add(&m_sendTag, "SendTag", QString("Res_LISSendTag"));
    m_binding->Add(&m_kitID, "KitID", 2);  // by position
  }
  void DestroyBindingCollection() { m_binding.reset(); }
  int32_t ResultID() const { return m_resultID; }
  void setResultID(int32_t value) { m_resultID = value; }  // not written back
  uint8_t Result_Status() const { return m_status; }
  void setResult_Status(uint8_t value) {
    m_status = value;
    if (m_binding) m_binding->PropertyChanged("Result_Status");
  }
  double Dose() const { return m_dose; }
  void setDose(double value) {
    m_dose = value;
    if (m_binding) m_binding->PropertyChanged("Dose");
  }
  bool SendTag() const { return m_sendTag; }
  int16_t KitID() const { return m_kitID; }

 private:
  std::unique_ptr<BindingCollection> m_binding;
  int32_t m_resultID = 0;
  uint8_t m_status = 0;
  double m_dose = 0;
  bool m_sendTag = false;
  int16_t m_kitID = 0;
};

class BindingCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c->Execute("INSERT INTO Results (Res_ID, Res_KitsID, Res_Status, Res_LISSendTag) VALUES (1, 7, 5, -1), (2, 8, 6, 0)");
    results = members->open("Results", "SELECT * FROM Results ORDER BY Res_ID");
    record.Init(members);
  }
  // A member of one column, V, holding the SQL values given, a row each in turn; the binding is bound
  // to it (with no properties yet).
  std::shared_ptr<Recordset> bindToValues(BindingCollection& binding, const QString& member,
                                          const std::vector<const char*>& stored) {
    c->executeScript(QString("CREATE TABLE %1 (K_ID INTEGER PRIMARY KEY, V)").arg(member));
    int id = 0;
    for (const char* value : stored) c->executeScript(QString("INSERT INTO %1 VALUES (%2, %3)").arg(member).arg(++id).arg(value));
    auto recordset = members->open(member, QString("SELECT * FROM %1 ORDER BY K_ID").arg(member));
    binding.setDataMember(member);
    binding.setDataSource(members);
    return recordset;
  }
  testing::TestDatabase db;
  std::shared_ptr<Connection> c = db.main();
  std::shared_ptr<Members> members = std::make_shared<Members>(c);
  std::shared_ptr<Recordset> results;
  ResultRecord record;
};

TEST_F(BindingCollectionTest, RowChangesFillThePropertiesByNameAndPosition) {
  EXPECT_EQ(record.ResultID(), 1);
  EXPECT_EQ(record.Result_Status(), 5);
  EXPECT_EQ(record.Dose(), -999.0);
  EXPECT_TRUE(record.SendTag());  // -1 reads as True
  EXPECT_EQ(record.KitID(), 7);
  results->MoveNext();
  EXPECT_EQ(record.ResultID(), 2);
  EXPECT_EQ(record.KitID(), 8);
  EXPECT_FALSE(record.SendTag());
  results->MoveNext();  // after the last row the properties keep their values
  EXPECT_EQ(record.ResultID(), 2);
}

TEST_F(BindingCollectionTest, UpdateWritesOnlyMarkedProperties) {
  record.setDose(12.5);
  record.setResultID(99);  // a property that is not written back
  c->Execute("UPDATE Results SET Res_Status = 9 WHERE Res_ID = 1");  // the row moved on meanwhile
  results->Update();
  EXPECT_EQ(c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = 1").toDouble(), 12.5);
  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 1").toInt(), 9);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM Results WHERE Res_ID = 99").toInt(), 0);
  EXPECT_EQ(record.ResultID(), 1);  // the save shows the saved row again
  EXPECT_EQ(record.Result_Status(), 9);

  record.setResult_Status(20);
  results->MoveNext();  // leaving the row writes the marked property first
  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 1").toInt(), 20);
  EXPECT_EQ(record.Result_Status(), 6);
}

// Changes handed in and held stay on the row, unwritten, until the row is saved or left; showing the
// row again keeps them and drops what the record had not handed in; a cancel drops them.
TEST_F(BindingCollectionTest, HeldChangesAreWrittenOnceWithTheRowsSave) {
  const auto storedStatus = [&] { return c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = 1").toInt(); };
  const auto storedDose = [&] { return c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = 1").toDouble(); };
  record.setResult_Status(20);
  results->holdChanges();
  record.setDose(3.5);
  results->holdChanges();
  EXPECT_TRUE(results->hasHeldChanges());
  EXPECT_EQ(storedStatus(), 5);  // nothing written yet
  EXPECT_EQ(storedDose(), -999.0);
  EXPECT_EQ(results->value("Res_Status").toInt(), 20);  // the row shows what it holds

  record.setResult_Status(33);  // not handed in
  results->showAgain();
  EXPECT_EQ(record.Result_Status(), 20);
  EXPECT_EQ(record.Dose(), 3.5);
  EXPECT_TRUE(results->hasHeldChanges());

  results->Update();  // both columns in one write
  EXPECT_FALSE(results->hasHeldChanges());
  EXPECT_EQ(storedStatus(), 20);
  EXPECT_EQ(storedDose(), 3.5);

  // Held, then left: the move writes them. Held, then cancelled: nothing is written.
  record.setDose(4.5);
  results->holdChanges();
  results->MoveNext();
  EXPECT_EQ(storedDose(), 4.5);
  results->MovePrevious();
  record.setDose(5.5);
  results->holdChanges();
  results->CancelUpdate();
  EXPECT_FALSE(results->hasHeldChanges());
  EXPECT_EQ(record.Dose(), 4.5);
  results->Update();
  EXPECT_EQ(storedDose(), 4.5);
}

TEST_F(BindingCollectionTest, ANewRowShowsItsKeyOnceAValueIsSetAndAfterTheSave) {
  results->AddNew();
  EXPECT_EQ(record.ResultID(), 0);  // a new row holds Null: the property shows 0
  record.setResult_Status(3);
  const int32_t key = record.ResultID();
  EXPECT_GT(key, 2);
  results->Update();
  EXPECT_EQ(record.ResultID(), key);
  EXPECT_EQ(record.Dose(), -999.0);  // the database's default, shown after the save
  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = ?", {key}).toInt(), 3);
}

// A new row is never held: handing its changes in saves it, as Update does, so nothing of it waits
// unsaved behind a caller that takes it for stored.
TEST_F(BindingCollectionTest, HandingInANewRowsChangesSavesTheRow) {
  results->AddNew();
  record.setResult_Status(4);
  record.setDose(2.5);
  const int32_t key = record.ResultID();
  results->holdChanges();
  EXPECT_EQ(results->editMode(), EditMode::None);
  EXPECT_FALSE(results->hasHeldChanges());
  EXPECT_EQ(c->scalar("SELECT Res_Status FROM Results WHERE Res_ID = ?", {key}).toInt(), 4);
  EXPECT_EQ(c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = ?", {key}).toDouble(), 2.5);
  EXPECT_EQ(record.ResultID(), key);  // the saved row stays current
}

TEST_F(BindingCollectionTest, CancelDropsMarksAndFetchRebindsToTheNewRecordset) {
  record.setDose(1.0);
  results->CancelUpdate();
  EXPECT_EQ(record.Dose(), -999.0);
  results->Update();
  EXPECT_EQ(c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = 1").toDouble(), -999.0);

  members->open("Results", "SELECT * FROM Results WHERE Res_ID = 2");
  EXPECT_EQ(record.ResultID(), 1);  // replaced silently: the record still shows the old recordset
  members->DataMemberChanged("results");
  EXPECT_EQ(record.ResultID(), 2);
  record.setDose(2.0);
  members->GetDataMember("Results")->Update();
  EXPECT_EQ(c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = 2").toDouble(), 2.0);
}

// Opening the same query again keeps the bindings' positions; after the schema changed they are found
// anew by name.
TEST_F(BindingCollectionTest, TheSameQueryAfterASchemaChangeFindsItsColumnsAnew) {
  const QString sql = "SELECT * FROM ResultsView ORDER BY Res_ID";
  c->executeScript("CREATE VIEW ResultsView AS SELECT Res_ID, Res_KitsID, Res_Status, Res_CalcAnswer, Res_LISSendTag FROM Results");
  const struct {
    const char* what;
    const char* schema;
    int16_t byPosition;  // column 2
  } cases[] = {
      {"first open", nullptr, 5},
      {"same query again", nullptr, 5},
      {"columns reordered", "DROP VIEW ResultsView; CREATE VIEW ResultsView AS SELECT Res_Status, Res_LISSendTag, "
                            "Res_ID, Res_CalcAnswer, Res_KitsID FROM Results",
       1},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    if (step.schema) c->executeScript(step.schema);
    members->open("Results", sql);
    members->DataMemberChanged("results");
    EXPECT_EQ(record.ResultID(), 1);
    EXPECT_EQ(record.Result_Status(), 5);
    EXPECT_TRUE(record.SendTag());
    EXPECT_EQ(record.KitID(), step.byPosition);
  }
}

TEST_F(BindingCollectionTest, ADestroyedBindingNeitherFollowsNorWrites) {
  record.DestroyBindingCollection();
  record.setDose(5.0);
  results->MoveNext();
  EXPECT_EQ(record.ResultID(), 1);
  results->MoveFirst();
  results->Update();
  EXPECT_EQ(c->scalar("SELECT Res_CalcAnswer FROM Results WHERE Res_ID = 1").toDouble(), -999.0);
}

TEST_F(BindingCollectionTest, BindingFailsForMissingMembersAndColumns) {
  BindingCollection binding;
  binding.setDataMember("NotOpen");
  EXPECT_THROW(binding.setDataSource(members), platform::Error);
  EXPECT_EQ(binding.dataSource(), nullptr);
  binding.setDataMember("Results");
  binding.setDataSource(members);
  int32_t field = 0;
  EXPECT_EQ(expectedError([&] { binding.Add(&field, "Missing", QString("Res_Nothing")); },
                          "bound a column the member does not have")
                .number(),
            DbError::ItemNotFound);
  EXPECT_EQ(binding.Count(), 0);
  EXPECT_THROW(binding.Add(&field, "TooFar", 99), platform::Error);
}

TEST_F(BindingCollectionTest, AValueThatDoesNotFitItsPropertyRaisesOverflow) {
  c->Execute("UPDATE Results SET Res_Status = 300 WHERE Res_ID = 2");
  EXPECT_EQ(expectedError([&] { results->MoveNext(); }, "300 went into a byte property").number(),
            platform::RuntimeError::Overflow);
}

// Numbers, Null and texts as stored go into each kind of property with the runtime's conversions:
// Null gives 0 or False, halves round to even, a text is read as a number.
TEST_F(BindingCollectionTest, EachKindOfPropertyTakesNumbersNullAndTextsAsTheRuntimeConverts) {
  const struct {
    const char* stored;
    int32_t asLong;
    int16_t asInteger;
    uint8_t asByte;
    double asDouble;
    bool asBoolean;
  } cases[] = {
      {"NULL", 0, 0, 0, 0.0, false}, {"7", 7, 7, 7, 7.0, true},     {"2.5", 2, 2, 2, 2.5, true},
      {"3.5", 4, 4, 4, 3.5, true},   {"255", 255, 255, 255, 255.0, true}, {"0.0", 0, 0, 0, 0.0, false},
      {"'12'", 12, 12, 12, 12.0, true},
  };
  std::vector<const char*> stored;
  for (const auto& row : cases) stored.push_back(row.stored);
  int32_t asLong = -5;
  int16_t asInteger = -5;
  uint8_t asByte = 5;
  double asDouble = -5;
  bool asBoolean = true;
  BindingCollection binding;
  const auto kinds = bindToValues(binding, "Kinds", stored);
  binding.Add(&asLong, "Long", QString("V"));
  binding.Add(&asInteger, "Integer", QString("V"));
  binding.Add(&asByte, "Byte", QString("V"));
  binding.Add(&asDouble, "Double", QString("V"));
  binding.Add(&asBoolean, "Boolean", QString("V"));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored);
    ASSERT_FALSE(kinds->IsEOF());
    EXPECT_EQ(asLong, row.asLong);
    EXPECT_EQ(asInteger, row.asInteger);
    EXPECT_EQ(asByte, row.asByte);
    EXPECT_EQ(asDouble, row.asDouble);
    EXPECT_EQ(asBoolean, row.asBoolean);
    kinds->MoveNext();
  }
}

// A text property takes a text as read, and Null, numbers and empty texts as the runtime converts them.
TEST_F(BindingCollectionTest, ATextPropertyTakesTextsNullAndNumbers) {
  const struct {
    const char* stored;
    QString shown;
    bool isNull;
  } cases[] = {
      {"'ACC1'", "ACC1", false}, {"NULL", QString(), true}, {"'Ärzte é'", QString::fromUtf8("Ärzte é"), false},
      {"12", "12", false},       {"2.5", "2.5", false},     {"''", "", false},
      {"'again'", "again", false},
  };
  std::vector<const char*> stored;
  for (const auto& row : cases) stored.push_back(row.stored);
  QString text = "before";
  BindingCollection binding;
  const auto texts = bindToValues(binding, "Texts", stored);
  binding.Add(&text, "Text", QString("V"));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored);
    ASSERT_FALSE(texts->IsEOF());
    EXPECT_EQ(text, row.shown);
    EXPECT_EQ(text.isNull(), row.isNull);
    texts->MoveNext();
  }
}

// The source tells the bindings of a member whatever case or text its name comes in, and only them.
TEST_F(BindingCollectionTest, TheSourceRebindsTheBindingsOfTheNamedMemberOnly) {
  c->Execute("INSERT INTO Kits (Kits_ID, Kits_LotNum) VALUES (1, 100), (2, 200)");
  c->Execute("INSERT INTO Notes (Note_Text) VALUES ('first'), ('second')");
  members->open("Kits", "SELECT * FROM Kits WHERE Kits_ID = 1");
  members->open("Notes", "SELECT * FROM Notes WHERE Note_Text = 'first'");
  int32_t lot = 0;
  BindingCollection kits;
  kits.setDataMember("KITS");
  kits.setDataSource(members);
  kits.Add(&lot, "Lot", QString("Kits_LotNum"));
  QString note;
  BindingCollection notes;
  notes.setDataMember("Notes");
  notes.setDataSource(members);
  notes.Add(&note, "Note", QString("Note_Text"));

  // One text told again and again, as names from a table come; texts changed in place afterwards.
  QString told = QString::fromLatin1("Kits");
  char16_t outside[] = u"kITS";  // a text over memory its owner may change, in a case not told before
  const QString kelvinKits = QString(QChar(0x212A)) + "its";  // the Kelvin sign folds to k
  ASSERT_EQ(kelvinKits.compare("kits", Qt::CaseInsensitive), 0);
  const struct {
    const char* step;
    std::function<QString()> name;
    int32_t lot;  // what the records show after the notice
    const char* note;
  } cases[] = {
      {"Kits, bound as KITS", [&] { return told; }, 200, "first"},
      {"the same text again", [&] { return told; }, 100, "first"},
      {"a new text of it", [] { return QString("kits"); }, 200, "first"},
      {"with a letter folding to ASCII", [&] { return kelvinKits; }, 100, "first"},
      {"a text over outside memory", [&] { return QString::fromRawData(reinterpret_cast<QChar*>(outside), 4); }, 200,
       "first"},
      {"the outside memory changed", [&] {
         outside[3] = u'z';
         return QString::fromRawData(reinterpret_cast<QChar*>(outside), 4);
       }, 200, "first"},
      {"the told text changed in place", [&] {
         told[0] = 'N';
         told.replace(1, 3, "ote");
         told.append('s');
         return told;
       }, 200, "second"},
      {"a name of no bound member", [] { return QString("Kitz"); }, 200, "second"},
  };
  int turn = 0;
  for (const auto& step : cases) {
    SCOPED_TRACE(step.step);
    // The members are opened anew, each turn with the other row: only a rebound binding shows it.
    ++turn;
    members->open("Kits", QString("SELECT * FROM Kits WHERE Kits_ID = %1").arg(turn % 2 == 1 ? 2 : 1));
    members->open("Notes", QString("SELECT * FROM Notes WHERE Note_Text = '%1'").arg(turn % 2 == 1 ? "second" : "first"));
    members->DataMemberChanged(step.name());
    EXPECT_EQ(lot, step.lot);
    EXPECT_EQ(note, step.note);
  }
}

// Who is told about a member follows the bindings that come, go or change their member between notices.
TEST_F(BindingCollectionTest, NoticesReachTheBindingsUnderTheMemberAtTheTimeOfTheNotice) {
  const auto tell = [&](const QString& member) {
    members->open(member, QString("SELECT * FROM %1").arg(member));
    members->DataMemberChanged(member);
    return members->GetDataMember(member);
  };
  members->open("Kits", "SELECT * FROM Kits");
  members->open("Notes", "SELECT * FROM Notes");
  BindingCollection follower;
  follower.setDataMember("Kits");
  follower.setDataSource(members);
  EXPECT_EQ(follower.recordset(), tell("Kits"));

  auto late = std::make_unique<BindingCollection>();  // comes after the member was told about
  late->setDataMember("kits");
  late->setDataSource(members);
  auto kits = tell("Kits");
  EXPECT_EQ(late->recordset(), kits);
  EXPECT_EQ(follower.recordset(), kits);

  follower.setDataMember("Notes");  // follows another member from now on
  EXPECT_NE(follower.recordset(), tell("Kits"));
  EXPECT_EQ(follower.recordset(), kits);
  EXPECT_EQ(follower.recordset(), tell("Notes"));

  late.reset();  // gone: not told, and the others still are
  follower.setDataMember("Kits");
  EXPECT_EQ(follower.recordset(), tell("KITS"));
}

// Marked properties go into the row once: dropped when the source says the row moves on, handed in
// and then no more when it is left, kept apart per binding whatever the case of a notice.
TEST_F(BindingCollectionTest, MarksGoInOnceAndNoMoreAfterTheyAreDroppedOrHandedIn) {
  uint8_t status = 0;
  int16_t sendTag = 0;
  double dose = 0;
  BindingCollection binding;
  binding.setDataMember("Results");
  binding.setDataSource(members);
  binding.Add(&status, "Status", QString("Res_Status"));
  binding.Add(&dose, "Dose", QString("Res_CalcAnswer"));
  // A property whose name differs from another's only in case; added after the source: shown at once.
  binding.Add(&sendTag, "STATUS", QString("Res_LISSendTag"));
  EXPECT_EQ(sendTag, -1);
  const auto stored = [&](int id) {
    return c->scalar(QString("SELECT Res_Status || '/' || Res_CalcAnswer || '/' || Res_LISSendTag FROM Results "
                             "WHERE Res_ID = %1").arg(id)).toString();
  };
  const struct {
    const char* step;
    std::function<void()> act;
    const char* first;
    const char* second;
  } cases[] = {
      {"a notice in other case marks the property", [&] {
         dose = 4;
         binding.PropertyChanged("DOSE");
         results->MoveNext();
       }, "5/4.0/-1", "6/-999.0/0"},
      {"an exact name that two properties answer to marks both", [&] {
         status = 7;
         sendTag = 1;
         binding.PropertyChanged("Status");
         results->MoveFirst();
       }, "5/4.0/-1", "7/-999.0/1"},
      {"handed in on leaving: not again on the next save", [&] {
         c->Execute("UPDATE Results SET Res_Status = 8 WHERE Res_ID = 1");
         results->Update();
       }, "8/4.0/-1", "7/-999.0/1"},
      {"dropped when the row moves on", [&] {
         dose = 9;
         binding.PropertyChanged("Dose");
         members->DataMemberMoving("results", *results);
         results->MoveNext();
       }, "8/4.0/-1", "7/-999.0/1"},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.step);
    step.act();
    EXPECT_EQ(stored(1), step.first);
    EXPECT_EQ(stored(2), step.second);
    EXPECT_FALSE(binding.isMarked("dose"));
    EXPECT_FALSE(binding.isMarked("status"));
  }
}

}  // namespace
}  // namespace platform::db
