// Files written whole or not at all: a new file and a replaced one with their access, the refusals
// that leave the target as it was (full disk, read-only file, missing folder, a folder), the two-step
// form abandoned half-way, a link followed, and the full disk freed again.
#include "platform/core/wholefile.h"

#include "platform/core/settingsstore.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/core/testing/fullfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using platform::WholeFile;
using platform::testing::FullFolder;
using platform::testing::accessOf;

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The names in a folder, hidden side files included.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv(platform::SettingsStore::kLocationVariable, settings.filePath("settings.ini").toUtf8());
  }
  void TearDown() override { qunsetenv(platform::SettingsStore::kLocationVariable); }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir, settings;
};

TEST_F(WholeFileTest, MakesAndReplacesAFileWithTheAccessAskedFor) {
  platform::testing::AccessRuleScope scope;  // umask 022, as a program that never set its own
  const QString made = path("made.txt");
  ASSERT_FALSE(WholeFile::write(made, "first"));
  EXPECT_EQ(contents(made), "first");
  EXPECT_EQ(accessOf(made).mode, 0600u);

  // An old file open to others is replaced by one that is not, and that is noted.
  const QString open = path("open.txt");
  put(open, "old");
  ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  ASSERT_FALSE(WholeFile::write(open, "new"));
  EXPECT_EQ(contents(open), "new");
  EXPECT_EQ(accessOf(open).mode, 0600u);
  EXPECT_EQ(scope.notes.filter(open + " narrowed from 0644 to 0600").size(), 1) << scope.notes.join('\n').toStdString();

  // A mode asked for is the mode the file gets.
  WholeFile::Options options;
  options.mode = 0644;
  ASSERT_FALSE(WholeFile::write(made, "second", options));
  EXPECT_EQ(contents(made), "second");
  EXPECT_EQ(accessOf(made).mode, 0644u);
  EXPECT_EQ(namesIn(dir.path()), (QStringList{"made.txt", "open.txt"}));
}

TEST_F(WholeFileTest, RefusalsNameTheFileAndTheReasonAndLeaveTheTargetAsItWas) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  put(path("readonly.txt"), "kept");
  ASSERT_TRUE(QFile::setPermissions(path("readonly.txt"), QFile::ReadOwner));
  const struct {
    const char* name;
    QString path;
    QString reason;
    bool rootCanWrite;
  } cases[] = {
      {"missing folder", path("missing/file.txt"), "its folder does not exist", false},
      {"a folder", path("folder"), "it is a folder", false},
      {"read-only file", path("readonly.txt"), "the file is read-only", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootCanWrite && ::geteuid() == 0) continue;  // the superuser may write any file
    const auto failure = WholeFile::write(c.path, "new");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, c.reason);
    EXPECT_EQ(failure->description, c.path + " cannot be written: " + c.reason);
    EXPECT_FALSE(failure->diskFull());
  }
  EXPECT_EQ(contents(path("readonly.txt")), "kept");
  EXPECT_EQ(namesIn(dir.path()), QStringList{"readonly.txt"});
}

TEST_F(WholeFileTest, AFullDiskRefusesEvenASmallFileAndKeepsTheEarlierOneUntilThereIsRoom) {
  FullFolder full;
  const QString earlier = full.filePath("ResultData.txt");
  const QString fresh = full.filePath("New.txt");
  put(earlier, "the earlier export\r\n");
  full.fill();
  // Far under any buffer size: a write that only a flush would have found to fail.
  const QByteArray small = "1\tTSH\t0.5\r\n2\tTSH\t0.7\r\n3\tTSH\t1.1\r\n";
  for (const QString& target : {earlier, fresh}) {
    SCOPED_TRACE(target.toStdString());
    const auto failure = WholeFile::write(target, small);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->diskFull());
    EXPECT_EQ(failure->description, target + " cannot be written: the disk is full");
  }
  EXPECT_EQ(contents(earlier), "the earlier export\r\n");
  EXPECT_EQ(full.entries(), QStringList{"ResultData.txt"});  // no side file, nothing under the new name

  full.free();
  ASSERT_FALSE(WholeFile::write(earlier, small));
  EXPECT_EQ(contents(earlier), small);
  EXPECT_EQ(full.entries(), QStringList{"ResultData.txt"});
}

TEST_F(WholeFileTest, ThePreparedFileTakesThePlaceOnlyWhenToldAndIsGoneWhenNot) {
  const QString target = path("layout.rpx");
  put(target, "old layout");
  {
    WholeFile abandoned(target);
    ASSERT_FALSE(abandoned.prepare("never in place"));
    EXPECT_EQ(namesIn(dir.path()).size(), 2);  // the side file waits beside the target
    EXPECT_EQ(contents(target), "old layout");
  }
  EXPECT_EQ(namesIn(dir.path()), QStringList{"layout.rpx"});
  WholeFile next(target);
  ASSERT_FALSE(next.prepare("new layout"));
  ASSERT_FALSE(next.putInPlace());
  EXPECT_EQ(contents(target), "new layout");
  EXPECT_EQ(namesIn(dir.path()), QStringList{"layout.rpx"});
  EXPECT_TRUE(next.putInPlace());  // nothing left to put in place
}

TEST_F(WholeFileTest, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  const QString real = path("real.ini");
  const QString link = path("link.ini");
  put(real, "old");
  ASSERT_TRUE(QFile::link(real, link));
  ASSERT_FALSE(WholeFile::write(link, "new"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(contents(real), "new");
}

}  // namespace
