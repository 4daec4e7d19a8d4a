// The worklist look-ups on the demo catalogue plus the samples and results each case adds.
#include "database/factory.h"
#include "database/iwlsupportarchive.h"
#include "database/wlsupportarchive.h"
#include "globals/varenluxglobals.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "schema/testing/queryplansteps.h"

#include <gtest/gtest.h>

#include <functional>

using namespace strongbox;
using platform::testing::caughtError;

namespace {

// Turns each item into text, keeping the dictionary's order, so a whole item list can be checked
// against expected strings in one comparison.
std::vector<QString> itemTexts(const LookupDictionary& entries) {
  std::vector<QString> texts;
  for (const QVariant& item : entries.Items()) texts.push_back(item.toString());
  return texts;
}

// Fixture members are built before SetUp runs, so the test database already exists when the
// factory makes the archive.
class WorklistLookUps : public ::testing::Test {
 protected:
  // A new archive is made for every test, so nothing carries over between tests.
  void SetUp() override { lookUps = Factory().CreateWLSupportArchive(); }

  testsupport::StrongboxTestDatabase db;
  std::shared_ptr<IWLSupportArchive> lookUps;
};

}  // namespace

// Table-driven: each case runs its call and compares the keys and item texts in order. Keys follow
// name order, for example 5,4,2,3,1 for CORT…TSH.
TEST_F(WorklistLookUps, ListsFromTheCatalogue) {
  const struct {
    const char* what;
    std::function<LookupDictionary()> call;
    std::vector<QString> keys;
    std::vector<QString> items;
  } cases[] = {
      // tests with an active kit, once each, by name (kit 6 of TSH is inactive, kit 1 active)
      {"TestCodes(0, 0)", [&] { return lookUps->TestCodes(0, 0); }, {"5", "4", "2", "3", "1"},
       {"CORT", "FPSA", "FT4", "TPSA", "TSH"}},
      {"TestCodes(1, 0)", [&] { return lookUps->TestCodes(1, 0); }, {"5", "4", "2", "3", "1"},
       {"CORT", "FPSA", "FT4", "TPSA", "TSH"}},
      {"TestCodes(0, 2)", [&] { return lookUps->TestCodes(0, 2); }, {"5", "4", "2", "3", "1"},
       {"CORT", "FPSA", "FT4", "TPSA", "TSH"}},
      // the tests configured for control 1 at level 2
      {"TestCodes(1, 2)", [&] { return lookUps->TestCodes(1, 2); }, {"2", "1"}, {"FT4", "TSH"}},
      {"TestCodes(2, 1)", [&] { return lookUps->TestCodes(2, 1); }, {"4", "3"}, {"FPSA", "TPSA"}},
      {"TestCodes(3, 1)", [&] { return lookUps->TestCodes(3, 1); }, {}, {}},
      {"ControlNames", [&] { return lookUps->ControlNames(); }, {"Thyroid Control", "Tumour Marker Control"},
       {"Thyroid Control", "Tumour Marker Control"}},
      // only the active control of that name; the engine compares without case
      {"ControlLotNums", [&] { return lookUps->ControlLotNums("Thyroid Control"); }, {"1"}, {"TC2411"}},
      {"ControlLotNums case", [&] { return lookUps->ControlLotNums("THYROID CONTROL"); }, {"1"}, {"TC2411"}},
      {"ControlLotNums none", [&] { return lookUps->ControlLotNums("Thyroid"); }, {}, {}},
      {"ControlLevels", [&] { return lookUps->ControlLevels(1); }, {"1", "2"}, {"1", "2"}},
      {"AdjustorLotNums", [&] { return lookUps->AdjustorLotNums(1); }, {"5101"}, {"5101"}},
      {"AdjustorLevels", [&] { return lookUps->AdjustorLevels(1); }, {"1", "2"}, {"1", "2"}},
      {"AdjustorLevels none", [&] { return lookUps->AdjustorLevels(99); }, {}, {}},
      {"LabelConfInfo", [&] { return lookUps->LabelConfInfo(); }, {"1", "2", "3"},
       {"Ward", "Requested by", "Draw time"}},
      {"TestCodesResulted", [&] { return lookUps->TestCodesResulted(); }, {}, {}},
  };
  // A zero control or a zero level takes the unfiltered branch, so the first three cases all list
  // every test that has an active kit.
  for (const auto& c : cases) {
    // Labels any failure inside the loop with the case's name.
    SCOPED_TRACE(c.what);
    const LookupDictionary entries = c.call();
    EXPECT_EQ(entries.Keys(), c.keys);
    EXPECT_EQ(itemTexts(entries), c.items);
  }
}

// Checks that names with quotes, percent signs or comment markers are only compared as values.
TEST_F(WorklistLookUps, AControlNameIsDataNeverSql) {
  // The new control's name holds a quote and a percent sign, and it is passed as a bound value.
  db.execute("INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_LotNum, Ctl_Active) VALUES (10, ?, 'Q1', -1)",
             {"O'Brien's 100% control"});
  const struct {
    const char* name;
    std::vector<QString> keys;
  } cases[] = {{"O'Brien's 100% control", {"10"}},
               {"x' OR '1'='1", {}},
               {"%", {}},
               {"Thyroid Control'--", {}}};
  // Only the exact stored name matches. "%" finding nothing shows the comparison is equality, not
  // a pattern match.
  for (const auto& c : cases) EXPECT_EQ(lookUps->ControlLotNums(QString::fromUtf8(c.name)).Keys(), c.keys) << c.name;
  // Three demo rows plus the one inserted here. The look-ups added and removed nothing.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Controls").toInt(), 4);
}

// Lists test 1's kits, including the inactive kit 6. Each item is a two-element list.
TEST_F(WorklistLookUps, KitLotsWithTheirAdjustmentStatus) {
  // Every kit of the test, the retired one too.
  const LookupDictionary kits = lookUps->KitLotNumbers(1);
  EXPECT_EQ(kits.Keys(), (std::vector<QString>{"6", "1"}));
  // The item is [lot number, calibration status], in the order KitLotNumbers builds it.
  EXPECT_EQ(kits.Item("1").toStringList(), (QStringList{"2401", "10"}));
  EXPECT_EQ(kits.Item("6").toStringList(), (QStringList{"2302", "10"}));
  // An unknown test gives an empty dictionary, not an error.
  EXPECT_EQ(lookUps->KitLotNumbers(99).Count(), 0);
}

TEST_F(WorklistLookUps, SampleCupsAndUnfinishedResults) {
  // The third argument is the cup number checked below. A status of 20 counts as finished, going
  // by the comment on the next check.
  const int32_t running = db.addSample(1, 5, 7, "RUN");
  db.addSample(2, 20, 8, "DONE");
  // Cup 7 has an unfinished sample, cup 8 only a finished one, and cup 9 none.
  EXPECT_TRUE(lookUps->IsSampleCupDuplicate(7));
  EXPECT_FALSE(lookUps->IsSampleCupDuplicate(8));  // its sample finished
  EXPECT_FALSE(lookUps->IsSampleCupDuplicate(9));
  // the running sample's own cup is no duplicate of itself; another unfinished holder still is one
  EXPECT_FALSE(lookUps->IsSampleCupDuplicateOfOther(7, running));
  EXPECT_TRUE(lookUps->IsSampleCupDuplicateOfOther(7, running + 100));
  // A second unfinished sample on cup 7, with status 0. Now each of the two excludes only itself
  // and still finds the other.
  const int32_t second = db.addSample(4, 0, 7, "TWO");
  EXPECT_TRUE(lookUps->IsSampleCupDuplicateOfOther(7, running));
  EXPECT_TRUE(lookUps->IsSampleCupDuplicateOfOther(7, second));
  db.addSample(3, 0, 2, "ADJ");
  // Each unfinished cup is listed once, in ascending order. Cup 7 is held twice and cup 8 is
  // finished.
  EXPECT_EQ(lookUps->UnfinishedSampleCups(), (QList<int16_t>{2, 7}));

  // With no results yet, TestKitInfo gives one row of empty texts.
  TestKitTable none = lookUps->TestKitInfo(running);
  EXPECT_EQ(none, (TestKitTable{QStringList{""}, QStringList{""}, QStringList{""}}));
  // The status-20 result is finished and skipped. Only kit 2's status-3 result shows, as FT4 with
  // lot 2402.
  db.addResult(running, 1, 20);
  db.addResult(running, 2, 3);
  const TestKitTable one = lookUps->TestKitInfo(running);
  EXPECT_EQ(one, (TestKitTable{QStringList{"FT4"}, QStringList{"2402"}, QStringList{"3"}}));
  // Status 0 is unfinished, so a second row appears.
  db.addResult(running, 3, 0);
  EXPECT_EQ(lookUps->TestKitInfo(running)[0].size(), 2);
  // finished results count their test once
  const int32_t other = db.addSample(1, 20, 10, "OTHER");
  db.addResult(other, 1, 20);
  EXPECT_EQ(lookUps->TestCodesResulted().Keys(), std::vector<QString>{"1"});
}

// Compares the EXISTS query with the earlier DISTINCT join on the same data, then checks how the
// engine plans it.
TEST_F(WorklistLookUps, TheTestsWithAFinishedResultAreAskedTestByTestAndAreThoseOfTheDistinctJoin) {
  // Tests with finished results on several kits, one with unfinished results only, one with none.
  const struct {
    int kit;
    int status;
  } results[] = {{3, 20}, {1, 20}, {3, 30}, {2, 5}, {1, 21}, {4, 20}, {2, 0}, {4, 25}};
  // Each result gets its own sample. Statuses of 20 and above are finished, so kits 1, 3 and 4
  // qualify and kit 2 (statuses 5 and 0) does not.
  for (const auto& r : results) db.addResult(db.addSample(1, 20, 5, "T"), r.kit, r.status);
  // Kit 90 belongs to the same test as kit 3. That test then has finished results on two kits and
  // must still appear once.
  db.execute("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum) SELECT 90, Kits_TestsID, 9 FROM Kits WHERE Kits_ID = 3");
  db.addResult(db.addSample(2, 20, 6, "C"), 90, 20);
  // The earlier query, its rows put in key order (it gave them in the engine's order).
  std::vector<QString> keys, names;
  // The earlier join, reordered by ID so it lines up with the new query's order.
  for (const QVariantList& row : schema::testing::TestDataFolder::rows(
           db.main(), "SELECT DISTINCT Tests.Tests_ID, Tests.Tests_Name FROM Tests, Kits, Results WHERE Tests.Tests_ID = "
                      "Kits.Kits_TestsID AND Kits.Kits_ID = Results.Res_KitsID AND (Results.Res_Status >= 20) "
                      "ORDER BY Tests.Tests_ID")) {
    keys.push_back(row[0].toString());
    names.push_back(row[1].toString());
  }
  // Guards that the data yields at least two tests, so the order comparison means something.
  ASSERT_GE(keys.size(), 2u);
  const LookupDictionary tests = lookUps->TestCodesResulted();
  EXPECT_EQ(tests.Keys(), keys);
  EXPECT_EQ(itemTexts(tests), names);

  // Every test is looked at once; its kits and their results are reached by index, never all results.
  const QStringList steps = schema::testing::queryPlanSteps(db.main(), globals::withFinishedStatus(QString::fromLatin1(WLSupportArchive::kTestCodesResultedQuery)));
  EXPECT_EQ(schema::testing::fullScans(steps), QStringList{"SCAN Tests"}) << steps.join("; ").toStdString();
  EXPECT_TRUE(steps.contains("SEARCH Results USING INDEX Results_Kit (Res_KitsID=?)")) << steps.join("; ").toStdString();
}

// Each fault must raise with its number and the trail of steps it went through.
TEST_F(WorklistLookUps, DataFaultsRaiseWithTheTrail) {
  // A second link of test 1 to control 1, at level 1, makes TestCodes(1, 1) return test 1's key
  // twice.
  db.execute("INSERT INTO TestsControls (TstCtl_ID, TstCtl_TestsID, TstCtl_ControlsID) VALUES (9, 1, 1)");
  db.execute("INSERT INTO Levels (Lev_ID, Lev_TestsControlsID, Lev_Level) VALUES (99, 9, 1)");
  // A label configuration whose current value is Null.
  db.execute("INSERT INTO LabelConfigurations (LblConf_ID, LblConf_Current) VALUES (4, NULL)");
  const int32_t sample = db.addSample(1, 5, 11, "NULLS");
  db.addResult(sample, 1, 5);
  // Kit 1's lot becomes Null, so every read of it as text fails with 94.
  db.execute("UPDATE Kits SET Kits_LotNum = NULL WHERE Kits_ID = 1");
  const struct {
    std::function<void()> call;
    int32_t number;
    QString source;
  } cases[] = {
      // TSH is configured twice for control 1 at level 1 now: its key comes twice
      {[&] { lookUps->TestCodes(1, 1); }, 457,
       "|WLSupportArchive::BuildRSAndPopDict(ADOError)-" +
           platform::runtimeErrorDescription(457) + "|WLSupportArchive::IWLSupportArchive_TestCodes"},
      {[&] { lookUps->KitLotNumbers(1); }, 94,
       "|WLSupportArchive::IWLSupportArchive_KitLotNumbers(ADOError)-" + platform::runtimeErrorDescription(94)},
      {[&] { lookUps->TestKitInfo(sample); }, 94,
       "|WLSupportArchive::IWLSupportArchive_TestKitInfo(ADOError)-" + platform::runtimeErrorDescription(94)},
  };
  for (const auto& c : cases) {
    // The error thrown by the call is captured, and its number and trail end are checked.
    const platform::Error e = caughtError(c.call);
    EXPECT_EQ(e.number(), c.number) << c.source.toStdString();
    // Only the end is compared, because the trail starts with the innermost source. TestCodes
    // shows two steps because it goes through lookUp; the other two calls show one.
    EXPECT_TRUE(e.source().endsWith(c.source)) << e.source().toStdString();
  }
  // A Null item is the empty text, a Null key an error.
  EXPECT_EQ(lookUps->LabelConfInfo().Item("4").toString(), QString());
  // BuildRSAndPopDict is not on the interface, so the concrete type is needed. The cast throws if
  // the factory made another type.
  auto& archive = dynamic_cast<WLSupportArchive&>(*lookUps);
  // A Null in the key column raises 94.
  EXPECT_EQ(caughtError([&] { archive.BuildRSAndPopDict("SELECT NULL, 1"); }).number(), 94);
  const platform::Error refused = caughtError([&] { archive.BuildRSAndPopDict("SELECT Nothing FROM Nowhere"); });
  // An error the engine raises itself starts its trail with "SQLite", followed by this step and
  // its description.
  EXPECT_EQ(refused.source(), "SQLite|WLSupportArchive::BuildRSAndPopDict(ADOError)-" + refused.description());
}
