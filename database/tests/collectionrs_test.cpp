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
  collection.Add(second, "psandsamples");
  EXPECT_EQ(collection.Count(), 1);
  EXPECT_EQ(collection.Item("PSANDSAMPLES"), second);
  EXPECT_EQ(collection.NewEnum(), std::vector<CollectionRS::RecordsetPtr>{second});
  collection.Remove("PSAndSamples");
  EXPECT_EQ(collection.Count(), 0);
  EXPECT_EQ(first.use_count(), 1);  // dropped, not held on to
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
    EXPECT_TRUE(e.source().endsWith(QStringLiteral("|CollectionRS::") + c.step)) << e.source().toStdString();
  }
}
