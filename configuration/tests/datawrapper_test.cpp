// The data wrapper: construction on the settings' database, the one data object it shares with the
// bound classes, each operation forwarded with its trail, and the rows it walks, adds and deletes.
#include "configuration/datawrapper.h"
#include "configuration/labelconfig.h"
#include "configuration/mainconfig.h"
#include "configuration/tests/configfixture.h"
#include "database/istrongbox.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace setupdesk;
using platform::testing::expectedError;
using setupdesk::testing::ConfigFixture;

namespace {

// The fixture adds scalar, which takes a Latin-1 query so that the checks below can pass plain
// literals.
class DataWrapperOnTheSchema : public ::testing::Test, public ConfigFixture {
 protected:
  QVariant scalar(const char* sql) { return db.scalar(QString::fromLatin1(sql)); }
};

// Converts a Qt string so gtest can print it after a failed check.
std::string text(const QString& value) { return value.toStdString(); }

}  // namespace

// Opening the configuration member returns its column names: the settings first and the key IC_ID
// last, 58 in all. After opening, the cursor sits on a row, so neither EOF nor BOF is set. From
// the last row, MoveNext returns false and sets EOF.
TEST_F(DataWrapperOnTheSchema, OpensTheConfigurationRowOnItsFirstRow) {
  const QStringList columns = wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  EXPECT_EQ(columns.size(), 58);  // the 57 named settings and the row's key, last
  EXPECT_EQ(columns.first(), QStringLiteral("IC_CompName"));
  EXPECT_EQ(columns.last(), QStringLiteral("IC_ID"));
  EXPECT_TRUE(columns.contains(QStringLiteral("IC_LISPassword")));
  EXPECT_FALSE(wrapper->IsEOF(CONFIGURATION_ALL));
  EXPECT_FALSE(wrapper->IsBOF(CONFIGURATION_ALL));
  EXPECT_TRUE(wrapper->MoveLast(CONFIGURATION_ALL));
  EXPECT_FALSE(wrapper->MoveNext(CONFIGURATION_ALL));
  EXPECT_TRUE(wrapper->IsEOF(CONFIGURATION_ALL));
}

// None of these calls is made after TEST_LIST is opened, so each must fail. Its trail must show
// the failed member lookup and end with the wrapper's step. IsEOF and IsBOF report themselves as
// EOF and BOF in the trail.
TEST_F(DataWrapperOnTheSchema, EveryOperationOnAMemberNotOpenedFailsWithTheWrappersTrail) {
  const struct {
    const char* member;
    std::function<void()> call;
  } cases[] = {
      {"EOF", [&] { wrapper->IsEOF(TEST_LIST); }},
      {"BOF", [&] { wrapper->IsBOF(TEST_LIST); }},
      {"MoveNext", [&] { wrapper->MoveNext(TEST_LIST); }},
      {"MoveLast", [&] { wrapper->MoveLast(TEST_LIST); }},
      {"MovePrevious", [&] { wrapper->MovePrevious(TEST_LIST); }},
      {"MoveFirst", [&] { wrapper->MoveFirst(TEST_LIST); }},
      {"Find", [&] { wrapper->Find(QStringLiteral("Tests_ID = 1"), TEST_LIST); }},
      {"AddNew", [&] { wrapper->AddNew(TEST_LIST); }},
      {"Update", [&] { wrapper->Update(TEST_LIST); }},
      {"Delete", [&] { wrapper->Delete(TEST_LIST); }},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.member);
    const platform::Error error = expectedError(entry.call);
    EXPECT_TRUE(error.source().contains(QStringLiteral("|CollectionRS::Item"))) << text(error.source());
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|DataWrapper::") + QString::fromLatin1(entry.member)))
        << text(error.source());
  }
}

// The wrapper forwards the member number without checking it. An unknown number fails in the data
// object with ItemNotFound, and the trail ends at CreateDataMember. A data-layer number such as
// LEVELS opens and moves like any configuration member.
TEST_F(DataWrapperOnTheSchema, ANumberThatNamesNoMemberReachesTheDataObjectAndFails) {
  const platform::Error error =
      expectedError([&] { wrapper->CreateDataMember(static_cast<enumConfigMembers>(999), QString()); });
  EXPECT_EQ(error.number(), platform::RuntimeError::ItemNotFound);
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|DataWrapper::CreateDataMember"))) << text(error.source());
  // Any member of the data layer goes through, not only the configuration members.
  EXPECT_NO_THROW(wrapper->CreateDataMember(static_cast<enumConfigMembers>(strongbox::LEVELS), QString()));
  EXPECT_TRUE(wrapper->MoveFirst(static_cast<enumConfigMembers>(strongbox::LEVELS)));
}

// The unknown column in the filter comes back in the description, which the database supplies,
// while the trail ends at Fetch.
TEST_F(DataWrapperOnTheSchema, ABadFilterFailsWithTheDatabasesDescription) {
  const platform::Error error =
      expectedError([&] { wrapper->Fetch(QStringLiteral("(NoSuchColumn = 1)"), TEST_LIST); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|DataWrapper::Fetch"))) << text(error.source());
  EXPECT_TRUE(error.description().contains(QStringLiteral("NoSuchColumn"))) << text(error.description());
}

// Runs without the fixture, on a test database whose main path setting has been removed. Building
// the wrapper must fail, and the trail shows that the data object is created by the factory inside
// the wrapper's initialization.
TEST(DataWrapperWithoutDatabase, CreationFailsWhenTheSettingsNameNoMainDatabase) {
  strongbox::testsupport::StrongboxTestDatabase db;
  db.removeMainPathSetting();
  const platform::Error error = expectedError([] { DataWrapper wrapper; });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Factory::CreateIStrongbox|DataWrapper::Class_Initialize")))
      << text(error.source());
}

// Strongbox returns the same pointer on every call. A member opened through it as TESTS is then
// used through the wrapper as TEST_LIST, so the two names open the same member here.
TEST_F(DataWrapperOnTheSchema, TheStrongboxIsTheWrappersOwnDataObject) {
  const auto data = wrapper->Strongbox();
  EXPECT_EQ(data, wrapper->Strongbox());
  // Opened through the data object, used through the wrapper.
  data->CreateDataMember(strongbox::TESTS, QStringLiteral("ORDER BY Tests_ID ASC"));
  EXPECT_TRUE(wrapper->MoveLast(TEST_LIST));
  // Opened through the wrapper, bound through the data object.
  wrapper->CreateDataMember(LABEL_CONFIG, QStringLiteral("ORDER BY LblConf_ID DESC"));
  LabelConfig label;
  label.Init(data);
  EXPECT_EQ(label.Label_ID(), 3);
  EXPECT_EQ(label.Label_Text(), QStringLiteral("Draw time"));
}

// The label with id 3, reached by MoveLast, reads the same as the one that Find returns for 'Draw
// time'.
TEST_F(DataWrapperOnTheSchema, WalksSearchesAndRebuildsTheLabels) {
  wrapper->CreateDataMember(LABEL_CONFIG, QString());
  LabelConfig label;
  label.Init(wrapper->Strongbox());
  EXPECT_EQ(label.Label_ID(), 1);
  EXPECT_TRUE(wrapper->MoveNext(LABEL_CONFIG));
  EXPECT_EQ(label.Label_ID(), 2);
  EXPECT_TRUE(wrapper->MoveLast(LABEL_CONFIG));
  EXPECT_EQ(label.Label_ID(), 3);
  EXPECT_TRUE(wrapper->MovePrevious(LABEL_CONFIG));
  EXPECT_EQ(label.Label_Text(), QStringLiteral("Requested by"));
  EXPECT_TRUE(wrapper->MoveFirst(LABEL_CONFIG));
  EXPECT_FALSE(wrapper->MovePrevious(LABEL_CONFIG));
  EXPECT_TRUE(wrapper->IsBOF(LABEL_CONFIG));

  // Find returns false for an id that does not exist and leaves the cursor at EOF.
  EXPECT_TRUE(wrapper->Find(QStringLiteral("LblConf_Current = 'Draw time'"), LABEL_CONFIG));
  EXPECT_EQ(label.Label_ID(), 3);
  EXPECT_FALSE(wrapper->Find(QStringLiteral("LblConf_ID = 9"), LABEL_CONFIG));
  EXPECT_TRUE(wrapper->IsEOF(LABEL_CONFIG));

  // A change saved by another connection reaches the wrapper with the next fetch.
  db.execute(QStringLiteral("UPDATE LabelConfigurations SET LblConf_Current = 'Bed' WHERE LblConf_ID = 2"));
  // Fetch runs the member's query again, so the update made through db appears. A Fetch that
  // matches no row sets both EOF and BOF, and MoveFirst then returns false.
  EXPECT_TRUE(wrapper->Fetch(QStringLiteral("(LblConf_ID = 2)"), LABEL_CONFIG));
  EXPECT_EQ(label.Label_Text(), QStringLiteral("Bed"));
  EXPECT_FALSE(wrapper->Fetch(QStringLiteral("(LblConf_ID = 9)"), LABEL_CONFIG));
  EXPECT_TRUE(wrapper->IsEOF(LABEL_CONFIG));
  EXPECT_TRUE(wrapper->IsBOF(LABEL_CONFIG));
  EXPECT_FALSE(wrapper->MoveFirst(LABEL_CONFIG));
}

// AddNew makes a row, the text is set through the bound object, and Update saves it as id 4. The
// apostrophe in the text must reach the column unchanged. Then Find positions on id 2 and Delete
// removes only that row.
TEST_F(DataWrapperOnTheSchema, AddsAndDeletesARow) {
  wrapper->CreateDataMember(LABEL_CONFIG, QString());
  LabelConfig label;
  label.Init(wrapper->Strongbox());
  EXPECT_TRUE(wrapper->AddNew(LABEL_CONFIG));
  label.setLabel_Text(QStringLiteral("Ward O'Neill"));
  EXPECT_TRUE(wrapper->Update(LABEL_CONFIG));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM LabelConfigurations").toInt(), 4);
  EXPECT_EQ(scalar("SELECT LblConf_Current FROM LabelConfigurations WHERE LblConf_ID = 4").toString(),
            QStringLiteral("Ward O'Neill"));

  ASSERT_TRUE(wrapper->Find(QStringLiteral("LblConf_ID = 2"), LABEL_CONFIG));
  EXPECT_TRUE(wrapper->Delete(LABEL_CONFIG));
  EXPECT_EQ(scalar("SELECT group_concat(LblConf_ID) FROM LabelConfigurations").toString(), QStringLiteral("1,3,4"));
}

// The weak pointer watches the data object without keeping it alive. After the wrapper is reset,
// the binding alone holds it, and values still read. DestroyBindingCollection drops that last
// reference, so the pointer expires.
TEST_F(DataWrapperOnTheSchema, ABoundClassOutlivesItsWrapper) {
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  MainConfig config;
  config.Init(wrapper->Strongbox());
  const std::weak_ptr<strongbox::IStrongbox> data = wrapper->Strongbox();
  wrapper.reset();
  EXPECT_FALSE(data.expired());  // held by the binding
  EXPECT_EQ(config.CompanyName(), QStringLiteral("Demo Laboratory"));
  config.DestroyBindingCollection();
  EXPECT_TRUE(data.expired());  // the last reference went with the binding, and the connection with it
}
