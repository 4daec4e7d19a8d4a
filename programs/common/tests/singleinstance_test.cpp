// The one-copy guard: a second holder of the same program's lock is refused until the first ends;
// other programs are not affected.
#include "programs/common/singleinstance.h"
#include "platform/core/testing/smalltmpfs.h"

#include <gtest/gtest.h>

#include <QFile>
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

// A lock file that cannot be made says why: a full disk (here: no file left on its file system) as
// such; one that can be made has no reason to give.
TEST(SingleInstance, SaysWhyItsLockFileCannotBeMade) {
  platform::testing::SmallTmpfs disk(int64_t(1) << 20, 16);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
  auto room = SingleInstance::atPath(disk.filePath(QStringLiteral("layout.lock")));
  EXPECT_EQ(room->whyNoLockFile(), QString());
  int fillers = 0;
  while (QFile(disk.filePath(QStringLiteral("fill%1").arg(fillers))).open(QIODevice::WriteOnly)) ++fillers;
  auto full = SingleInstance::atPath(disk.filePath(QStringLiteral("other.lock")));
  EXPECT_FALSE(full->acquire());
  EXPECT_EQ(full->whyNoLockFile(), QStringLiteral("the disk is full"));
}
