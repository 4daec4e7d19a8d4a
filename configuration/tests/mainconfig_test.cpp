// The general settings of the configuration row through MainConfig: every property bound to its own
// column, the setters that write back and the one that does not, the bound and unbound states, and
// the reading road of the programs.
#include "configuration/mainconfig.h"
#include "configuration/tests/configfixture.h"
#include "database/factory.h"
#include "database/istrongbox.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using namespace setupdesk;
using setupdesk::testing::CheckedRow;
using setupdesk::testing::ConfigFixture;

namespace {

using Property = setupdesk::testing::BoundProperty<MainConfig>;
// No main setting is a key. Whether each setter writes back is given per entry.
#define MAIN_PROPERTY(Name, column, stored, shown, writtenBack) \
  VL_BOUND_PROPERTY(MainConfig, Name, column, stored, shown, writtenBack, false)

// Version is the one property that is shown only. The switches are stored as -1 and shown as true.
// The small numbers are enumeration values, whose meaning is checked by
// StoredNumbersReadAsTheirEnumerations.
std::vector<Property> mainConfigProperties() {
  return {
      MAIN_PROPERTY(CompanyName, "IC_CompName", "St. Anne's Laboratory", "St. Anne's Laboratory", true),
      MAIN_PROPERTY(InstrumentID, "IC_InstrumentName", "Bench 2", "Bench 2", true),
      MAIN_PROPERTY(Language, "IC_Language", 8, 8, true),
      MAIN_PROPERTY(DateFormat, "IC_DateFormat", 2, 2, true),
      MAIN_PROPERTY(TimeFormat, "IC_TimeFormat", 1, 1, true),
      MAIN_PROPERTY(NumberFormat, "IC_DecimalFormat", 2, 2, true),
      MAIN_PROPERTY(SoundsEnabled, "IC_SoundsEnabled", -1, true, true),
      MAIN_PROPERTY(AutoPrintAdjustor, "IC_AutoPrintAdj", -1, true, true),
      MAIN_PROPERTY(AutoPrintControl, "IC_AutoPrintCtl", -1, true, true),
      MAIN_PROPERTY(AutoPrintPatient, "IC_AutoPrintPat", -1, true, true),
      MAIN_PROPERTY(AutoPrintVerifier, "IC_AutoPrintVer", -1, true, true),
      MAIN_PROPERTY(ReportFormat, "IC_ReportFormat", 1, 1, true),
      MAIN_PROPERTY(ReportMean, "IC_PrintMean", -1, true, true),
      MAIN_PROPERTY(ReportCV, "IC_PrintCV", -1, true, true),
      MAIN_PROPERTY(ReportQualOnly, "IC_PrintQualOnly", -1, true, true),
      MAIN_PROPERTY(AutoIncrement, "IC_AutoSampleNumber", -1, true, true),
      MAIN_PROPERTY(SkipName, "IC_SkipName", -1, true, true),
      MAIN_PROPERTY(SkipDemographics, "IC_SkipDemographics", -1, true, true),
      MAIN_PROPERTY(ZEPMode, "IC_ZEPModeOn", -1, true, true),
      MAIN_PROPERTY(LISDisplayAdjustor, "IC_LISDisplayAdj", -1, true, true),
      MAIN_PROPERTY(LISSendAdjustor, "IC_LISAutoSendAdj", -1, true, true),
      MAIN_PROPERTY(LISDisplayVerifier, "IC_LISDisplayVer", -1, true, true),
      MAIN_PROPERTY(LISSendVerifier, "IC_LISAutoSendVer", -1, true, true),
      MAIN_PROPERTY(TestMode, "IC_TestModeOn", -1, true, true),
      MAIN_PROPERTY(Version, "IC_SoftwareVersion", "2.4.1", "2.4.1", false),
      MAIN_PROPERTY(AutoprintWaitTimer, "IC_AutoprintWaitTimer", 25, 25, true),
      MAIN_PROPERTY(AutoPrintQC, "IC_AutoPrintQC", -1, true, true),
  };
}

// This is the same whole-table row as in the LIS tests, opened with no filter.
const CheckedRow kConfigurationRow{QStringLiteral("VarenluxConfiguration"), QStringLiteral("1 = 1"), CONFIGURATION_ALL,
                                   QString()};

class MainConfigOnTheRow : public ::testing::Test, public ConfigFixture {};

}  // namespace

TEST_F(MainConfigOnTheRow, EveryPropertyShowsItsOwnColumn) {
  const auto properties = mainConfigProperties();
  // The count makes sure that no setting has been dropped from the list without anyone noticing.
  ASSERT_EQ(properties.size(), 27u);
  setupdesk::testing::expectEachPropertyReadsItsColumn(*this, kConfigurationRow, properties);
}

TEST_F(MainConfigOnTheRow, EverySetterButVersionIsWrittenBackAndTouchesNoOtherColumn) {
  setupdesk::testing::expectOnlyWrittenBackSettersReachTheRow(*this, kConfigurationRow, mainConfigProperties());
}

// Writes numbers into the columns before opening the member. Each getter must return the matching
// enumeration: for example, language 8 reads as SIMPLIFIEDCHINESE and date format 3 as ISO_DATE.
TEST_F(MainConfigOnTheRow, StoredNumbersReadAsTheirEnumerations) {
  setColumns(kConfigurationRow.table, kConfigurationRow.condition,
             {{"IC_Language", 8}, {"IC_ReportFormat", 1}, {"IC_DateFormat", 3}, {"IC_TimeFormat", 2}, {"IC_DecimalFormat", 2}});
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  MainConfig config;
  config.Init(wrapper->Strongbox());
  EXPECT_EQ(config.Language(), globals::SIMPLIFIEDCHINESE);
  EXPECT_EQ(config.ReportFormat(), LONG_FORMAT);
  EXPECT_EQ(config.DateFormat(), globals::ISO_DATE);
  EXPECT_EQ(config.TimeFormat(), globals::MILITARY_TIME);
  EXPECT_EQ(config.NumberFormat(), globals::EUROPEAN_DECIMAL);
}

// The first Init fails at the member lookup because nothing is open. Opening the member afterwards
// lets the same object bind and read.
TEST_F(MainConfigOnTheRow, InitOnADataObjectWithoutTheRowOpenFailsWithItsTrail) {
  MainConfig config;
  const platform::Error error = platform::testing::expectedError([&] { config.Init(wrapper->Strongbox()); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|MainConfig::Init"))) << error.source().toStdString();
  EXPECT_TRUE(error.source().contains(QStringLiteral("|CollectionRS::Item"))) << error.source().toStdString();
  // A later Init on the opened member binds as usual.
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  config.Init(wrapper->Strongbox());
  EXPECT_EQ(config.CompanyName(), QStringLiteral("Demo Laboratory"));
}

// The wrapper is replaced after the column is dropped, so the member opens through a fresh data
// object on the changed table. Init then fails, naming the missing column.
TEST_F(MainConfigOnTheRow, AColumnTheMemberLacksFailsInit) {
  // A database of an older layout, without the QC auto-print switch.
  db.execute(QStringLiteral("ALTER TABLE VarenluxConfiguration DROP COLUMN IC_AutoPrintQC"));
  wrapper = std::make_unique<DataWrapper>();
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  MainConfig config;
  const platform::Error error = platform::testing::expectedError([&] { config.Init(wrapper->Strongbox()); });
  EXPECT_TRUE(error.source().endsWith(QStringLiteral("|MainConfig::Init"))) << error.source().toStdString();
  EXPECT_TRUE(error.description().contains(QStringLiteral("IC_AutoPrintQC"))) << error.description().toStdString();
}

// Before Init, the getters return the initial values: empty, ENGLISH, 0 and false. Unbinding an
// unbound object does nothing, and a setter then changes only the object.
TEST_F(MainConfigOnTheRow, BeforeInitPropertiesHoldTheirInitialValuesAndUnbindingDoesNothing) {
  MainConfig config;
  EXPECT_EQ(config.CompanyName(), QString());
  EXPECT_EQ(config.Language(), globals::ENGLISH);
  EXPECT_EQ(config.AutoprintWaitTimer(), 0);
  EXPECT_FALSE(config.TestMode());
  config.DestroyBindingCollection();
  config.setCompanyName(QStringLiteral("Only the object"));
  EXPECT_EQ(config.CompanyName(), QStringLiteral("Only the object"));
}

// After unbinding, Update writes neither change and MoveFirst does not refresh the object, so the
// database and the object now differ.
TEST_F(MainConfigOnTheRow, AfterUnbindingSettersChangeTheObjectOnly) {
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  MainConfig config;
  config.Init(wrapper->Strongbox());
  config.DestroyBindingCollection();
  config.setCompanyName(QStringLiteral("Changed after unbinding"));
  config.setZEPMode(true);
  wrapper->Update(CONFIGURATION_ALL);
  wrapper->MoveFirst(CONFIGURATION_ALL);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT IC_CompName FROM VarenluxConfiguration")).toString(),
            QStringLiteral("Demo Laboratory"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT IC_ZEPModeOn FROM VarenluxConfiguration")).toInt(), 0);
  // The move no longer reaches the object either.
  EXPECT_EQ(config.CompanyName(), QStringLiteral("Changed after unbinding"));
}

// Both objects bind to the same member, so every move, Find included, changes what both show.
TEST_F(MainConfigOnTheRow, TwoObjectsOnOneDataObjectFollowTheSharedRow) {
  // A second configuration row, so that there is a row to move to.
  db.execute(QStringLiteral("INSERT INTO VarenluxConfiguration (IC_CompName, IC_Language) VALUES ('Second', 5)"));
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  MainConfig first;
  MainConfig second;
  first.Init(wrapper->Strongbox());
  second.Init(wrapper->Strongbox());
  ASSERT_TRUE(wrapper->MoveNext(CONFIGURATION_ALL));
  EXPECT_EQ(first.CompanyName(), QStringLiteral("Second"));
  EXPECT_EQ(second.CompanyName(), QStringLiteral("Second"));
  EXPECT_EQ(second.Language(), globals::SPANISH);
  ASSERT_TRUE(wrapper->Find(QStringLiteral("IC_CompName = 'Demo Laboratory'"), CONFIGURATION_ALL));
  EXPECT_EQ(first.CompanyName(), QStringLiteral("Demo Laboratory"));
  EXPECT_EQ(second.CompanyName(), QStringLiteral("Demo Laboratory"));
}

// Ordering by company name puts 'Demo Laboratory' first. The unsaved instrument name is written
// when MoveNext leaves that row. The object then shows the second row, whose insert gave no
// instrument name.
TEST_F(MainConfigOnTheRow, AChangeLeavesWithTheRowWhenItIsLeftUnsaved) {
  db.execute(QStringLiteral("INSERT INTO VarenluxConfiguration (IC_CompName) VALUES ('Second')"));
  wrapper->CreateDataMember(CONFIGURATION_ALL, QStringLiteral("ORDER BY IC_CompName ASC"));
  MainConfig config;
  config.Init(wrapper->Strongbox());
  config.setInstrumentID(QStringLiteral("Left behind"));
  ASSERT_TRUE(wrapper->MoveNext(CONFIGURATION_ALL));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT IC_InstrumentName FROM VarenluxConfiguration WHERE IC_CompName = "
                                     "'Demo Laboratory'"))
                .toString(),
            QStringLiteral("Left behind"));
  EXPECT_EQ(config.InstrumentID(), QString());  // the second row's
}

// The object is bound and then outlives the wrapper. The getters still return the row's values
// until the binding is destroyed, and the company name remains readable after that.
TEST_F(MainConfigOnTheRow, TheProgramsReadingRoadOutlivesTheWrapper) {
  // Open the row, bind, drop the wrapper: the binding keeps the data object and the values stay.
  auto config = std::make_unique<MainConfig>();
  wrapper->CreateDataMember(CONFIGURATION_ALL, QString());
  config->Init(wrapper->Strongbox());
  wrapper.reset();
  EXPECT_EQ(config->Language(), globals::ENGLISH);
  EXPECT_EQ(config->InstrumentID(), QStringLiteral("VARENLUX 1000"));
  EXPECT_EQ(config->DateFormat(), globals::ISO_DATE);
  EXPECT_EQ(config->ReportFormat(), LONG_FORMAT);
  EXPECT_TRUE(config->ReportMean());
  config->DestroyBindingCollection();
  EXPECT_EQ(config->CompanyName(), QStringLiteral("Demo Laboratory"));
}
