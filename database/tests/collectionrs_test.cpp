/*
 * Checks the keyed recordset collection. Keys match without regard to case. Adding under a key
 * already in use replaces that key's recordset and moves it to the end of the enumeration.
 * Removing a key drops the collection's reference. Asking for or removing an absent key raises
 * error 5, whose source names the step.
 */
#include "database/collectionrs.h"
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/db/recordset.h"

#include <gtest/gtest.h>

#include <functional>

using namespace strongbox;
using platform::testing::expectedError;

TEST(CollectionRS, ReplacesAKeyInUseAndFindsKeysWithoutCase) {
  testsupport::StrongboxTestDatabase db;
  const auto connection = platform::db::Connection::open(db.mainPath());
  CollectionRS collection;
  auto first = std::make_shared<platform::db::Recordset>(connection);
  auto second = std::make_shared<platform::db::Recordset>(connection);
  collection.Add(first, "PSAndSamples");
  // The same key in other case replaces the first recordset instead of adding a second one, so the
  // count stays at one.
  collection.Add(second, "psandsamples");
  EXPECT_EQ(collection.Count(), 1);
  EXPECT_EQ(collection.Item("PSANDSAMPLES"), second);
  EXPECT_EQ(collection.NewEnum(), std::vector<CollectionRS::RecordsetPtr>{second});
  collection.Remove("PSAndSamples");
  EXPECT_EQ(collection.Count(), 0);
  // Only the test's own pointer is left, so neither the replacement nor the removal kept a
  // reference to the first recordset.
  EXPECT_EQ(first.use_count(), 1);  // dropped, not held on to
}

TEST(CollectionRS, AReplacedKeyGoesLastAndTheOthersAreStillFound) {
  testsupport::StrongboxTestDatabase db;
  const auto connection = platform::db::Connection::open(db.mainPath());
  CollectionRS collection;
  std::vector<CollectionRS::RecordsetPtr> recordsets;
  for (int i = 0; i < 4; ++i) recordsets.push_back(std::make_shared<platform::db::Recordset>(connection));
  collection.Add(recordsets[0], "Tests");
  collection.Add(recordsets[1], "Kits");
  collection.Add(recordsets[2], "Results");
  collection.Add(recordsets[3], "KITS");
  // Replacing Kits takes it out of second place and appends the new recordset, so the order reads
  // Tests, Results, KITS.
  EXPECT_EQ(collection.NewEnum(), (std::vector<CollectionRS::RecordsetPtr>{recordsets[0], recordsets[2], recordsets[3]}));
  const struct {
    const char* key;
    int index;
  } cases[] = {{"tests", 0}, {"Kits", 3}, {"kits", 3}, {"RESULTS", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(collection.Item(c.key), recordsets[static_cast<size_t>(c.index)]);
  }
  collection.Remove("Tests");
  // Removing the first key leaves the later keys found as before, at their new places.
  EXPECT_EQ(collection.Item("results"), recordsets[2]);
  EXPECT_EQ(collection.Item("kits"), recordsets[3]);
  EXPECT_EQ(collection.Count(), 2);
}

TEST(CollectionRS, MissingKeysRaiseFiveWithTheCollectionStep) {
  CollectionRS collection;
  const struct {
    const char* step;
    std::function<void()> call;
  } cases[] = {{"Item", [&] { collection.Item("Tests"); }}, {"Remove", [&] { collection.Remove("Tests"); }}};
  for (const auto& c : cases) {
    const platform::Error e = expectedError(c.call, c.step);
    EXPECT_EQ(e.number(), 5);
    // Only the ending of the source is matched, so whatever comes before the separator is left
    // open and just the step after CollectionRS:: is pinned.
    EXPECT_TRUE(e.source().endsWith(QStringLiteral("|CollectionRS::") + c.step)) << e.source().toStdString();
  }
}
