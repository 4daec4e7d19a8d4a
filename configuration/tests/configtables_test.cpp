// The side tables of the configuration: labels, tests, test ranges, ratio definitions and ratio tests,
// each bound class on its member, the values it writes back and those it only shows.
#include "configuration/labelconfig.h"
#include "configuration/ratiodefsconfig.h"
#include "configuration/ratiotests.h"
#include "configuration/testlist.h"
#include "configuration/testranges.h"
#include "configuration/tests/configfixture.h"
#include "database/istrongbox.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace setupdesk;
using setupdesk::testing::CheckedRow;
using setupdesk::testing::ConfigFixture;

namespace {

// Joins gtest with the shared configuration fixture, which supplies db and wrapper. scalar sends
// one query through db rather than through the wrapper, so each check reads what actually reached
// the table and not what the bound object holds.
class ConfigTables : public ::testing::Test, public ConfigFixture {
 protected:
  QVariant scalar(const QString& sql) { return db.scalar(sql); }
};

// The arguments, in order, are: the property, its column, the value put into the column, the value
// the getter must show, whether the setter must reach the row, and whether the column is the row's
// key.
#define TEST_PROPERTY(Name, column, stored, shown, writtenBack, key) \
  VL_BOUND_PROPERTY(TestList, Name, column, stored, shown, writtenBack, key)
// Ranges fix written-back to true and key to false, so every range setter, including the test id,
// is expected to reach the row.
#define RANGE_PROPERTY(Name, column, stored, shown) VL_BOUND_PROPERTY(TestRanges, Name, column, stored, shown, true, false)
#define RATIO_PROPERTY(Name, column, stored, shown, writtenBack, key) \
  VL_BOUND_PROPERTY(RatioDefsConfig, Name, column, stored, shown, writtenBack, key)

// Three test properties are marked as written back: ReportingUnits, ReportingFactor and
// NumOfRepeatTests. The name, the two unit labels, the conversion factor, the assay limits, the
// formula and the digit count are shown only. ID is the only key.
std::vector<setupdesk::testing::BoundProperty<TestList>> testListProperties() {
  return {
      TEST_PROPERTY(ID, "Tests_ID", 2, 77, false, true),
      TEST_PROPERTY(Name, "Tests_Name", "FT4 new", "FT4 new", false, false),
      TEST_PROPERTY(DefUnitLabel, "Tests_DefUnits", "pmol/L", "pmol/L", false, false),
      TEST_PROPERTY(AltUnitLabel, "Tests_AltUnits", "ng/dL", "ng/dL", false, false),
      TEST_PROPERTY(ReportingUnits, "Tests_ReportingUnits", "pg/mL", "pg/mL", true, false),
      TEST_PROPERTY(ReportingFactor, "Tests_ReportingFactor", 0.777, 0.777, true, false),
      TEST_PROPERTY(ConversionFactor, "Tests_ConvertUnitMultiplier", 12.87, 12.87, false, false),
      TEST_PROPERTY(Assay_Min, "Tests_AssayMin", 1.5, 1.5, false, false),
      TEST_PROPERTY(Assay_Max, "Tests_AssayMax", 99.5, 99.5, false, false),
      TEST_PROPERTY(Formula_Number, "Tests_Formula", 3, 3, false, false),
      TEST_PROPERTY(Sig_Digits, "Tests_SigDigits", 4, 4, false, false),
      TEST_PROPERTY(NumOfRepeatTests, "Tests_NumOfRepeatTests", 2, 2, true, false),
  };
}

// The two operator columns carry the int32 extremes. The low one is spelled -2147483647 - 1
// because the literal 2147483648 does not fit in int, and negating it would give a wider type. The
// column must keep both ends of the range unchanged.
std::vector<setupdesk::testing::BoundProperty<TestRanges>> testRangeProperties() {
  return {
      RANGE_PROPERTY(ID, "TR_TestsID", 3, 3),
      RANGE_PROPERTY(RangeNumber, "TR_RangeNum", 4, 4),
      RANGE_PROPERTY(RangeDesc, "TR_Desc", "Pregnancy, first trimester", "Pregnancy, first trimester"),
      RANGE_PROPERTY(LowLimit, "TR_Low", 0.125, 0.125),
      RANGE_PROPERTY(HighLimit, "TR_High", 3.25, 3.25),
      RANGE_PROPERTY(HighLimitOper, "TR_HighOperator", 2147483647, 2147483647),
      RANGE_PROPERTY(LowLimitOper, "TR_LowOperator", -2147483647 - 1, -2147483647 - 1),
  };
}

// Only Test1, Test2 and Active are written back. Active is stored as -1 and also shown as the
// number -1. Edit and Visible are stored as -1 but shown as true, so those two getters read the
// column as a bool.
std::vector<setupdesk::testing::BoundProperty<RatioDefsConfig>> ratioDefinitionProperties() {
  return {
      RATIO_PROPERTY(RatioDefID, "RDC_ID", 1, 9, false, true),
      RATIO_PROPERTY(RatioDefName, "RDC_Name", "Free/total", "Free/total", false, false),
      RATIO_PROPERTY(RatioDefTest1, "RDC_Test1", 2, 2, true, false),
      RATIO_PROPERTY(RatioDefTest2, "RDC_Test2", 5, 5, true, false),
      RATIO_PROPERTY(RatioDefActive, "RDC_Active", -1, -1, true, false),
      RATIO_PROPERTY(RatioDefTestEdit, "RDC_Edit", -1, true, false, false),
      RATIO_PROPERTY(RatioDefTestVisible, "RDC_Visible", -1, true, false, false),
  };
}

// Each row gives the table and the SQL condition that picks out the row for direct queries, then
// the member to open, then the same condition in parentheses, the form this file passes as a
// member filter.
const CheckedRow kTestRow{QStringLiteral("Tests"), QStringLiteral("Tests_ID = 2"), TEST_LIST,
                          QStringLiteral("(Tests_ID = 2)")};
// The range table has no key of its own: the row is known by the engine's row id.
const CheckedRow kRangeRow{QStringLiteral("TestRanges"), QStringLiteral("rowid = 6"), TESTS_RANGES,
                           QStringLiteral("(rowid = 6)")};
// Definition 1 is also the definition of the two ratio tests with ids 1 and 2 that are read
// further down.
const CheckedRow kRatioRow{QStringLiteral("RatioDefConfiguration"), QStringLiteral("RDC_ID = 1"), RATIO_DEFS,
                           QStringLiteral("(RDC_ID = 1)")};

}  // namespace

// For each of the five classes, Init on a data object whose member is not open must throw. The
// error source must end with that class's own Init step, since the trail's steps are joined by
// '|'. After the member is opened with no filter on the same wrapper, the same Init must succeed,
// so a failed Init leaves nothing behind that blocks a later one.
TEST_F(ConfigTables, EveryBindingNamesAColumnOfItsMemberAndInitWithoutTheMemberOpenFails) {
  const struct {
    const char* className;
    enumConfigMembers member;
    std::function<void(const std::shared_ptr<strongbox::IStrongbox>&)> init;
  } cases[] = {
      {"LabelConfig", LABEL_CONFIG, [](const auto& data) { LabelConfig().Init(data); }},
      {"TestList", TEST_LIST, [](const auto& data) { TestList().Init(data); }},
      {"TestRanges", TESTS_RANGES, [](const auto& data) { TestRanges().Init(data); }},
      {"RatioDefsConfig", RATIO_DEFS, [](const auto& data) { RatioDefsConfig().Init(data); }},
      {"RatioTests", RATIO_TESTS, [](const auto& data) { RatioTests().Init(data); }},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.className);
    // expectedError runs the call and hands back the error it raised, so the checks can look at
    // the error's source trail.
    const platform::Error error = platform::testing::expectedError([&] { entry.init(wrapper->Strongbox()); });
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|%1::Init").arg(QString::fromLatin1(entry.className))))
        << error.source().toStdString();
    // The member is opened with an empty filter, so the second Init binds to its first row.
    wrapper->CreateDataMember(entry.member, QString());
    EXPECT_NO_THROW(entry.init(wrapper->Strongbox()));
  }
}

// setLabel_Text changes only the object until the cursor leaves row 1. MoveNext saves row 1 and
// then loads row 2. That is why the database shows the new text for id 1 while the object already
// shows id 2 and its text.
TEST_F(ConfigTables, ALabelTextGoesBackWhenTheRowIsLeft) {
  wrapper->CreateDataMember(LABEL_CONFIG, QString());
  LabelConfig label;
  label.Init(wrapper->Strongbox());
  label.setLabel_Text(QStringLiteral("Ward / bed"));
  ASSERT_TRUE(wrapper->MoveNext(LABEL_CONFIG));
  EXPECT_EQ(scalar(QStringLiteral("SELECT LblConf_Current FROM LabelConfigurations WHERE LblConf_ID = 1")).toString(),
            QStringLiteral("Ward / bed"));
  EXPECT_EQ(label.Label_ID(), 2);
  EXPECT_EQ(label.Label_Text(), QStringLiteral("Requested by"));
}

// The member is filtered to id 2 alone. After the object's id is set to 42 and saved, the table
// still holds ids 1, 2 and 3, and MoveFirst reloads 2 over the 42, so Label_ID is shown but never
// written.
TEST_F(ConfigTables, ALabelIdSetOnTheObjectNeverReachesTheRow) {
  wrapper->CreateDataMember(LABEL_CONFIG, QStringLiteral("(LblConf_ID = 2)"));
  LabelConfig label;
  label.Init(wrapper->Strongbox());
  label.setLabel_ID(42);
  EXPECT_TRUE(wrapper->Update(LABEL_CONFIG));
  EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(LblConf_ID) FROM LabelConfigurations")).toString(),
            QStringLiteral("1,2,3"));
  ASSERT_TRUE(wrapper->MoveFirst(LABEL_CONFIG));
  EXPECT_EQ(label.Label_ID(), 2);
}

// Runs the shared helper over every entry of the test list: the helper stores each value in its
// column and compares it with the getter.
TEST_F(ConfigTables, TestListShowsEveryValueOfItsColumn) {
  setupdesk::testing::expectEachPropertyReadsItsColumn(*this, kTestRow, testListProperties());
}

// The same list drives the write-back check: only the three setters marked true may change the
// row, and each one only its own column.
TEST_F(ConfigTables, TestListWritesBackOnlyUnitsFactorAndRepeatTests) {
  setupdesk::testing::expectOnlyWrittenBackSettersReachTheRow(*this, kTestRow, testListProperties());
}

// Walks the five tests in id order and sets each one's repeat count to ten times its id, so id 3
// gets 30. Nothing calls Update, so only leaving a row can save it. The loop ends when MoveNext
// finds no further row, and 50 for the last test is still expected, so leaving the last row saves
// it too.
TEST_F(ConfigTables, TestListChangesOfSeveralTestsEachGoToTheirOwnRow) {
  wrapper->CreateDataMember(TEST_LIST, QStringLiteral("ORDER BY Tests_ID ASC"));
  TestList test;
  test.Init(wrapper->Strongbox());
  do {
    test.setNumOfRepeatTests(static_cast<int16_t>(test.ID() * 10));
  } while (wrapper->MoveNext(TEST_LIST));
  EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(Tests_NumOfRepeatTests) FROM (SELECT Tests_NumOfRepeatTests "
                                  "FROM Tests ORDER BY Tests_ID)"))
                .toString(),
            QStringLiteral("10,20,30,40,50"));
}

// The range entries are checked against the row picked by rowid, since the range table has no key
// column.
TEST_F(ConfigTables, TestRangesShowEveryValueOfItsColumn) {
  setupdesk::testing::expectEachPropertyReadsItsColumn(*this, kRangeRow, testRangeProperties());
}

// Every range entry is marked written back, so each setter, the owning test's id included, must
// reach its own column alone.
TEST_F(ConfigTables, TestRangesWriteBackEveryValueIncludingTheTestTheyBelongTo) {
  setupdesk::testing::expectOnlyWrittenBackSettersReachTheRow(*this, kRangeRow, testRangeProperties());
}

// Opens only the ranges of test 1, in range-number order, and changes the first one's test to 4.
// MoveNext saves it, so test 4 now counts two ranges and test 1 keeps one. The object already
// shows the next row, which still belongs to test 1.
TEST_F(ConfigTables, ARangeGivenToAnotherTestMovesWhenTheRowIsLeft) {
  wrapper->CreateDataMember(TESTS_RANGES, QStringLiteral("(TR_TestsID = 1) ORDER BY TR_RangeNum ASC"));
  TestRanges range;
  range.Init(wrapper->Strongbox());
  ASSERT_EQ(range.RangeNumber(), 1);
  range.setID(4);
  ASSERT_TRUE(wrapper->MoveNext(TESTS_RANGES));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TestRanges WHERE TR_TestsID = 4")).toInt(), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT TR_Desc FROM TestRanges WHERE TR_TestsID = 1")).toString(),
            QStringLiteral("Children 1 to 6 years"));
  EXPECT_EQ(range.ID(), 1);
}

TEST_F(ConfigTables, RatioDefinitionsShowEveryValueOfItsColumn) {
  setupdesk::testing::expectEachPropertyReadsItsColumn(*this, kRatioRow, ratioDefinitionProperties());
}

TEST_F(ConfigTables, RatioDefinitionsWriteBackOnlyTheTwoTestsAndTheActiveFlag) {
  setupdesk::testing::expectOnlyWrittenBackSettersReachTheRow(*this, kRatioRow, ratioDefinitionProperties());
}

TEST_F(ConfigTables, RatioTestsShowTheJoinedTestNameAndWriteNothingBack) {
  // A row of a test that does not exist stays out of the member.
  db.execute(QStringLiteral("INSERT INTO RatioTests (RT_ID, RT_RatioDefConfigID, RT_TestCode, RT_FormulaPosition) "
                            "VALUES (7, 3, 2, 5), (8, 3, 99, 6)"));
  // Takes a snapshot of every ratio-test row as id:definition:code:position, separated by spaces,
  // to compare with the table after the walk.
  const QString before = scalar(QStringLiteral("SELECT group_concat(RT_ID || ':' || RT_RatioDefConfigID || ':' || "
                                               "RT_TestCode || ':' || RT_FormulaPosition, ' ') FROM RatioTests"))
                             .toString();
  // Each row is read, changed on the object and saved with Update, and then left by MoveNext.
  // These are both ways a bound change would normally reach the table.
  wrapper->CreateDataMember(RATIO_TESTS, QStringLiteral("ORDER BY RT_ID ASC"));
  RatioTests ratioTest;
  ratioTest.Init(wrapper->Strongbox());
  QStringList shown;
  do {
    shown << QStringLiteral("%1:%2:%3:%4:%5")
                 .arg(ratioTest.RatioTestID())
                 .arg(ratioTest.RatioDefID())
                 .arg(ratioTest.TestCode())
                 .arg(ratioTest.FormulaPosition())
                 .arg(ratioTest.TestName());
    // Nothing set here goes back, on a save or on leaving the row.
    ratioTest.setTestCode(5);
    ratioTest.setFormulaPosition(9);
    ratioTest.setTestName(QStringLiteral("changed"));
    wrapper->Update(RATIO_TESTS);
  } while (wrapper->MoveNext(RATIO_TESTS));
  // Rows 1 and 2 belong to definition 1 and row 7 to definition 3. Each row shows its stored
  // values followed by the name of the test it joins. Row 8 joins no test and is missing, so the
  // member's join drops rows without a matching test.
  EXPECT_EQ(shown.join(QLatin1Char(' ')), QStringLiteral("1:1:4:1:FPSA 2:1:3:2:TPSA 7:3:2:5:FT4"));
  // The unchanged snapshot shows that neither Update nor the moves wrote any ratio-test column.
  EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(RT_ID || ':' || RT_RatioDefConfigID || ':' || RT_TestCode || "
                                  "':' || RT_FormulaPosition, ' ') FROM RatioTests"))
                .toString(),
            before);
  // The joined name is not written back to Tests either.
  EXPECT_EQ(scalar(QStringLiteral("SELECT Tests_Name FROM Tests WHERE Tests_ID = 2")).toString(), QStringLiteral("FT4"));
  // A filter goes after the member's join.
  EXPECT_TRUE(wrapper->Fetch(QStringLiteral("(RT_RatioDefConfigID = 3)"), RATIO_TESTS));
  // Definition 3 has only row 7 left after the join, so Fetch lands on it and MoveNext finds
  // nothing more.
  EXPECT_EQ(ratioTest.RatioTestID(), 7);
  EXPECT_FALSE(wrapper->MoveNext(RATIO_TESTS));
}

// Opens two members on one wrapper, each bound to its own class. Moving the ratio tests to their
// second row leaves the definition on its row. Updating the definition writes RDC_Active and does
// not move the ratio-test cursor, which still shows id 2.
TEST_F(ConfigTables, OneWrapperServesTwoClassesOnTheirOwnMembers) {
  wrapper->CreateDataMember(RATIO_DEFS, QString());
  wrapper->CreateDataMember(RATIO_TESTS, QStringLiteral("ORDER BY RT_ID ASC"));
  RatioDefsConfig definition;
  RatioTests ratioTest;
  definition.Init(wrapper->Strongbox());
  ratioTest.Init(wrapper->Strongbox());
  ASSERT_TRUE(wrapper->MoveNext(RATIO_TESTS));
  EXPECT_EQ(ratioTest.TestName(), QStringLiteral("TPSA"));
  EXPECT_EQ(definition.RatioDefName(), QStringLiteral("FPSA/TPSA"));
  definition.setRatioDefActive(0);
  EXPECT_TRUE(wrapper->Update(RATIO_DEFS));
  EXPECT_EQ(scalar(QStringLiteral("SELECT RDC_Active FROM RatioDefConfiguration")).toInt(), 0);
  EXPECT_EQ(ratioTest.RatioTestID(), 2);
}
