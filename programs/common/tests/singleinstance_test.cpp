// The one-copy guard: a second holder of the same program's lock is refused until the first ends;
// other programs are not affected.
#include "programs/common/singleinstance.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using common::SingleInstance;

TEST(SingleInstance, RefusesASecondCopyUntilTheFirstEnds) {
  QTemporaryDir folder;
  auto first = std::make_unique<SingleInstance>(QStringLiteral("vl-logview"), folder.path());
  ASSERT_TRUE(first->acquire());
  EXPECT_TRUE(first->acquire());

  SingleInstance second(QStringLiteral("vl-logview"), folder.path());
  EXPECT_FALSE(second.acquire());
  SingleInstance other(QStringLiteral("vl-batchprint"), folder.path());
  EXPECT_TRUE(other.acquire());

  first.reset();
  EXPECT_TRUE(second.acquire());
}
