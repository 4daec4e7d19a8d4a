// The LIS settings of the configuration row through LISConfig: every property bound to its own column
// and written back alone, numbers kept as given, the unbound state, and the password kept out of every
// error text.
#include "configuration/lisconfig.h"
#include "configuration/tests/configfixture.h"
#include "database/istrongbox.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using namespace setupdesk;
using setupdesk::testing::CheckedRow;
using setupdesk::testing::ConfigFixture;

namespace {

using Property = setupdesk::testing::BoundProperty<LISConfig>;
// Every LIS property is marked written back and none is a key.
#define LIS_PROPERTY(Name, column, stored, shown) VL_BOUND_PROPERTY(LISConfig, Name, column, stored, shown, true, false)

// The flags are stored as -1 and shown as true. The password contains an apostrophe, so it must
// survive the quoting of the save.
std::vector<Property> lisConfigProperties() {
  return {
      LIS_PROPERTY(Mode, "IC_LISMode", 3, 3),
      LIS_PROPERTY(Password, "IC_LISPassword", "s3cret'pw", "s3cret'pw"),
      LIS_PROPERTY(ReceiverID, "IC_LISReceiverID", "HOSTLIS", "HOSTLIS"),
      LIS_PROPERTY(SenderID, "IC_LISSenderID", "VX-LAB-7", "VX-LAB-7"),
      LIS_PROPERTY(BaudRate, "IC_LISBaudRate", 19200, 19200),
      LIS_PROPERTY(COMParam, "IC_LISConnStr", "E72", "E72"),
      LIS_PROPERTY(SerialPort, "IC_LISComPort", 4, 4),
      LIS_PROPERTY(Diagnostics, "IC_LISDiagnostics", -1, true),
      LIS_PROPERTY(DisplayPatients, "IC_LISDisplayPat", -1, true),
      LIS_PROPERTY(DisplayControls, "IC_LISDisplayCtl", -1, true),
      LIS_PROPERTY(HideSent, "IC_LISHideSent", -1, true),
      LIS_PROPERTY(SendPatients, "IC_LISAutoSendPat", -1, true),
      LIS_PROPERTY(SendInvalidControl, "IC_LISAutoSendInvalidCtl", -1, true),
      LIS_PROPERTY(SendInvalidAdjustment, "IC_LISAutoSendInvalidAdj", -1, true),
      LIS_PROPERTY(SendControls, "IC_LISAutoSendCtl", -1, true),
      LIS_PROPERTY(SendQualOnly, "IC_LISQualOnlySend", -1, true),
      LIS_PROPERTY(DisplayQualOnly, "IC_LISQualOnlyDisplay", -1, true),
      LIS_PROPERTY(SendHepQualOnly, "IC_LISHepQualOnlySend", -1, true),
      LIS_PROPERTY(DisplayHepQualOnly, "IC_LISHepQualRatioDisplay", -1, true),
  };
}

// The condition '1 = 1' selects the configuration table without a key, and the member is opened
// with no filter.
const CheckedRow kConfigurationRow{QStringLiteral("VarenluxConfiguration"), QStringLiteral("1 = 1"), CONFIGURATION_ALL,
                                   QString()};

// bind opens the configuration member unfiltered and binds config to it. column reads one column
// straight through db. config is a fixture member, so each test starts with a fresh object.
class LISConfigOnTheRow : public ::testing::Test, public ConfigFixture {
 protected:
  void bind() {
    wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
    config.Init(wrapper->Strongbox());
  }
  QVariant column(const char* name) {
    return db.scalar(QStringLiteral("SELECT %1 FROM VarenluxConfiguration").arg(QString::fromLatin1(name)));
  }
  LISConfig config;
};

}  // namespace

TEST_F(LISConfigOnTheRow, EveryPropertyShowsItsOwnColumn) {
  const auto properties = lisConfigProperties();
  // The count makes sure that no property has been dropped from the list without anyone noticing.
  ASSERT_EQ(properties.size(), 19u);
  setupdesk::testing::expectEachPropertyReadsItsColumn(*this, kConfigurationRow, properties);
}

TEST_F(LISConfigOnTheRow, EverySetterIsWrittenBackAndTouchesNoOtherColumn) {
  setupdesk::testing::expectOnlyWrittenBackSettersReachTheRow(*this, kConfigurationRow, lisConfigProperties());
}

// The value 7 is outside the enumeration. It is stored as 7 and, after a fresh Fetch, read back as
// 7, so neither direction limits the value.
TEST_F(LISConfigOnTheRow, AModeOutsideTheEnumerationIsStoredAsGiven) {
  bind();
  config.setMode(static_cast<enumLISMode>(7));
  wrapper->Update(CONFIGURATION_ALL);
  EXPECT_EQ(column("IC_LISMode").toInt(), 7);
  ASSERT_TRUE(wrapper->Fetch(QString(), CONFIGURATION_ALL));
  EXPECT_EQ(config.Mode(), 7);
}

// Takes the whole row before three setters and a single Update. Then every column must equal its
// earlier value, except the three that were set. Values are compared as strings, so a stored -1
// and the inserted -1 match whatever their variant types.
TEST_F(LISConfigOnTheRow, ThreeChangesSavedTogetherChangeExactlyThoseColumns) {
  bind();
  const QVariantMap before = row(kConfigurationRow.table, kConfigurationRow.condition);
  config.setPassword(QStringLiteral("lab-2"));
  config.setCOMParam(QStringLiteral("N81"));
  config.setDiagnostics(true);
  wrapper->Update(CONFIGURATION_ALL);
  QVariantMap expected = before;
  expected.insert(QStringLiteral("IC_LISPassword"), QStringLiteral("lab-2"));
  expected.insert(QStringLiteral("IC_LISConnStr"), QStringLiteral("N81"));
  expected.insert(QStringLiteral("IC_LISDiagnostics"), -1);
  const QVariantMap after = row(kConfigurationRow.table, kConfigurationRow.condition);
  for (auto value = expected.cbegin(); value != expected.cend(); ++value)
    EXPECT_EQ(after.value(value.key()).toString(), value.value().toString()) << value.key().toStdString();
}

// After unbinding, a change made elsewhere and then fetched does not reach the object, which keeps
// the earlier sender id. setBaudRate stays in the object too: the column keeps 9600 while the
// getter shows 115200.
TEST_F(LISConfigOnTheRow, AfterUnbindingAMoveLeavesThePropertiesAndASetStaysInTheObject) {
  bind();
  config.DestroyBindingCollection();
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISSenderID = 'CHANGED ELSEWHERE'"));
  ASSERT_TRUE(wrapper->Fetch(QString(), CONFIGURATION_ALL));
  ASSERT_TRUE(wrapper->MoveFirst(CONFIGURATION_ALL));
  EXPECT_EQ(config.SenderID(), QStringLiteral("VARENLUX1000"));
  config.setBaudRate(115200);
  wrapper->Update(CONFIGURATION_ALL);
  EXPECT_EQ(column("IC_LISBaudRate").toInt(), 9600);
  EXPECT_EQ(config.BaudRate(), 115200);
}

// The member was never opened, so Init fails, and its trail ends with the LIS class's Init.
TEST_F(LISConfigOnTheRow, InitWithoutTheRowOpenFailsWithItsTrail) {
  const platform::Error error = platform::testing::expectedError([&] { config.Init(wrapper->Strongbox()); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|LISConfig::Init"))) << error.source().toStdString();
}

// The trigger makes every update of the configuration table abort. The save must then fail at
// DataWrapper::Update. The source, the description and what() must all leave out the password, and
// its column still holds the empty value it had, so the aborted update wrote nothing.
TEST_F(LISConfigOnTheRow, AFailedSaveNamesNeitherThePasswordNorItsStatement) {
  // The database refuses the change (as a full disk or a lock would); the error that comes back to
  // the screen must not carry the new password anywhere.
  db.execute(QStringLiteral("CREATE TRIGGER RefuseConfigurationChange BEFORE UPDATE ON VarenluxConfiguration "
                            "BEGIN SELECT RAISE(ABORT, 'configuration is read-only'); END"));
  bind();
  const QString secret = QStringLiteral("Zq7-secret-Zq7");
  config.setPassword(secret);
  const platform::Error error = platform::testing::expectedError([&] { wrapper->Update(CONFIGURATION_ALL); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|DataWrapper::Update"))) << error.source().toStdString();
  EXPECT_FALSE(error.source().contains(secret));
  EXPECT_FALSE(error.description().contains(secret));
  EXPECT_FALSE(QString::fromUtf8(error.what()).contains(secret));
  EXPECT_EQ(column("IC_LISPassword").toString(), QString());
}
