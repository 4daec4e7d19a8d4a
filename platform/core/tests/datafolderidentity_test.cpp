// Which data folder is which: a folder keeps its id where it stays, renamed, or put back at its own path
// once the original is gone; a copy of it (its id file carried along) takes an id of its own, also one put
// at the old path of the original renamed beside it, and the original's file is left as it is.
#include "platform/core/datafolderidentity.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::DataFolderIdentity;

namespace {

QByteArray identityBytesOf(const QString& folder) {
  QFile file(QDir(folder).filePath(QLatin1String(DataFolderIdentity::kFileName)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not there)");
}

bool copyIdentity(const QString& from, const QString& to) {
  return QDir().mkpath(to) && QFile::copy(QDir(from).filePath(QLatin1String(DataFolderIdentity::kFileName)),
                                          QDir(to).filePath(QLatin1String(DataFolderIdentity::kFileName)));
}

}  // namespace

TEST(DataFolderIdentity, AFolderKeepsItsIdWhereItStaysOrMovesAndACopyTakesItsOwn) {
  enum class Step { Stays, Renamed, Copied, PutBackAtItsPath };
  const struct {
    const char* name;
    Step step;
    bool sameId;
  } cases[] = {
      {"stays", Step::Stays, true},
      {"renamed on its file system", Step::Renamed, true},
      {"copied, the original still there", Step::Copied, false},
      {"put back at its own path from elsewhere", Step::PutBackAtItsPath, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("lab [1]"));
    ASSERT_TRUE(QDir().mkpath(original));
    EXPECT_TRUE(DataFolderIdentity::of(original).isEmpty());
    const QString id = DataFolderIdentity::claim(original);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(DataFolderIdentity::of(original), id);
    const QByteArray originalFile = identityBytesOf(original);
    QString now = original;
    switch (c.step) {
      case Step::Stays:
        break;
      case Step::Renamed:
        now = dir.filePath(QStringLiteral("moved"));
        ASSERT_TRUE(QDir().rename(original, now));
        break;
      case Step::Copied:
        now = dir.filePath(QStringLiteral("copy"));
        ASSERT_TRUE(copyIdentity(original, now));
        break;
      case Step::PutBackAtItsPath: {
        const QString kept = dir.filePath(QStringLiteral("archive"));
        ASSERT_TRUE(copyIdentity(original, kept));
        ASSERT_TRUE(QDir(original).removeRecursively());
        ASSERT_TRUE(copyIdentity(kept, original));
        break;
      }
    }
    EXPECT_EQ(DataFolderIdentity::of(now) == id, c.sameId) << DataFolderIdentity::of(now).toStdString();
    const QString claimed = DataFolderIdentity::claim(now);
    EXPECT_EQ(claimed == id, c.sameId);
    EXPECT_EQ(DataFolderIdentity::of(now), claimed);
    EXPECT_EQ(DataFolderIdentity::claim(now), claimed);
    if (c.step == Step::Copied) {
      EXPECT_EQ(identityBytesOf(original), originalFile);
      EXPECT_EQ(DataFolderIdentity::of(original), id);
    }
  }
}

// A folder renamed and a copy of it put at its old path (cp -a, an archive unpacked there): the renamed
// folder is the one that keeps the id, whichever of the two claims it first; the copy takes its own.
TEST(DataFolderIdentity, AFolderRenamedKeepsItsIdAndACopyAtItsOldPathTakesItsOwn) {
  const struct {
    const char* name;
    bool copyFirst;  // the copy claims before the renamed folder does
  } cases[] = {{"the renamed folder started first", false}, {"the copy at the old path started first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("lab [1]"));
    const QString renamed = dir.filePath(QStringLiteral("lab [1] old"));
    ASSERT_TRUE(QDir().mkpath(original));
    const QString id = DataFolderIdentity::claim(original);
    ASSERT_TRUE(QDir().rename(original, renamed));
    ASSERT_TRUE(copyIdentity(renamed, original));
    EXPECT_TRUE(DataFolderIdentity::of(original).isEmpty()) << DataFolderIdentity::of(original).toStdString();
    EXPECT_EQ(DataFolderIdentity::of(renamed), id);
    QString copyId;
    if (c.copyFirst) copyId = DataFolderIdentity::claim(original);
    EXPECT_EQ(DataFolderIdentity::claim(renamed), id);
    if (!c.copyFirst) copyId = DataFolderIdentity::claim(original);
    EXPECT_FALSE(copyId.isEmpty());
    EXPECT_NE(copyId.toStdString(), id.toStdString());
    EXPECT_EQ(DataFolderIdentity::of(original), copyId);
    EXPECT_EQ(DataFolderIdentity::of(renamed), id);
  }
}

TEST(DataFolderIdentity, AFileThatHoldsNoIdIsRefusedNamingItAndNeverReplaced) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QLatin1String(DataFolderIdentity::kFileName));
  QFile text(file);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  ASSERT_GT(text.write("notes of the lab\n"), 0);
  text.close();
  EXPECT_TRUE(DataFolderIdentity::of(dir.path()).isEmpty());
  const platform::Error error = platform::testing::expectedError([&] { DataFolderIdentity::claim(dir.path()); });
  EXPECT_TRUE(error.description().contains(file)) << error.description().toStdString();
  EXPECT_EQ(identityBytesOf(dir.path()), QByteArray("notes of the lab\n"));
}
