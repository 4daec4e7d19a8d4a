#include "database/collectionrs.h"
#include "platform/core/error.h"

#include <gtest/gtest.h>

using namespace strongbox;

TEST(CollectionRS, ReplacesAKeyInUseAndFindsKeysWithoutCase) {
  CollectionRS collection;
  // The collection never looks inside a recordset, so distinct empty holders stand for them here.
  auto first = std::shared_ptr<platform::db::Recordset>(std::shared_ptr<int>(), reinterpret_cast<platform::db::Recordset*>(1));
  auto second = std::shared_ptr<platform::db::Recordset>(std::shared_ptr<int>(), reinterpret_cast<platform::db::Recordset*>(2));
  collection.Add(first, "PSAndSamples");
  collection.Add(second, "psandsamples");
  EXPECT_EQ(collection.Count(), 1);
  EXPECT_EQ(collection.Item("PSANDSAMPLES"), second);
  EXPECT_EQ(collection.NewEnum(), std::vector<CollectionRS::RecordsetPtr>{second});
  collection.Remove("PSAndSamples");
  EXPECT_EQ(collection.Count(), 0);
}

TEST(CollectionRS, MissingKeysRaiseFiveWithTheCollectionStep) {
  CollectionRS collection;
  const struct {
    const char* step;
    std::function<void()> call;
  } cases[] = {{"Item", [&] { collection.Item("Tests"); }}, {"Remove", [&] { collection.Remove("Tests"); }}};
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.step;
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.number(), 5);
      EXPECT_TRUE(e.source().endsWith(QStringLiteral("|CollectionRS::") + c.step)) << e.source().toStdString();
    }
  }
}
