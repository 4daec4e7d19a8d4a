// Files written whole or not at all: a new file and a replaced one with their access, the refusals
// that leave the target as it was (full disk, read-only file, missing folder, a folder, a failure at
// each step of the writing), the two-step form abandoned half-way, chains of links followed to their
// end or refused when they loop, and the full disk freed again.
#include "platform/core/wholefile.h"

#include "platform/core/settingsstore.h"
#include "platform/core/testing/fileaccesstesting.h"
#include "platform/core/testing/fullfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// A file made read-only for this process: its mode for an ordinary user; for the superuser, whom no
// mode stops, also the file system's immutable flag. The flag is taken off again at the end, so that
// the temporary folder can be removed.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const QString& path) : m_path(QFile::encodeName(path)) {
    ok = QFile::setPermissions(path, QFile::ReadOwner);
    if (ok && ::geteuid() == 0) ok = setImmutable(true);
  }
  ~ReadOnlyFile() {
    if (::geteuid() == 0) setImmutable(false);
  }
  bool ok = false;

 private:
  bool setImmutable(bool on) const {
    const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  QByteArray m_path;
};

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
  const ReadOnlyFile readOnly(path("readonly.txt"));
  ASSERT_TRUE(readOnly.ok) << "the file could not be made read-only for this user";
  const struct {
    const char* name;
    QString path;
    QString reason;
  } cases[] = {
      {"missing folder", path("missing/file.txt"), "its folder does not exist"},
      {"a folder", path("folder"), "it is a folder"},
      {"read-only file", path("readonly.txt"), "the file is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure = WholeFile::write(c.path, "new");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, c.reason);
    EXPECT_EQ(failure->description, c.path + " cannot be written: " + c.reason);
    EXPECT_FALSE(failure->diskFull());
  }
  EXPECT_EQ(contents(path("readonly.txt")), "kept");
  EXPECT_EQ(namesIn(dir.path()), QStringList{"readonly.txt"});
}

// A failure at any step, from making the side file to putting it in place, leaves the earlier file
// and nothing beside it, and says which file and why.
TEST_F(WholeFileTest, AFailureAtEachStepLeavesTheEarlierFileAndNoSideFile) {
  using Step = WholeFile::Step;
  const QString target = path("export.txt");
  const struct {
    Step step;
    int code;
    QString reason;
  } cases[] = {
      {Step::Create, EACCES, "access denied"},
      {Step::Access, EPERM, "access denied"},
      {Step::Write, ENOSPC, "the disk is full"},
      {Step::Sync, EIO, "the disk could not be written (input/output error)"},
      {Step::Size, 0, "the disk is full"},  // a side file shorter than its content
      {Step::Close, EDQUOT, "the disk is full"},
      {Step::Rename, EROFS, "the disk is read-only"},
  };
  for (const bool twoSteps : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(WholeFile::stepName(c.step)) + (twoSteps ? " (two steps)" : ""));
      put(target, "earlier");
      QStringList asked;
      WholeFile::setWriteFault([&](Step step, const QString& file, qint64) {
        asked << QString::fromLatin1(WholeFile::stepName(step));
        if (step != c.step || file != target) return 0;
        return c.code == 0 ? ENOSPC : c.code;
      });
      std::optional<WholeFile::Failure> failure;
      if (twoSteps) {
        WholeFile file(target);
        failure = file.prepare("new content");
        if (!failure) failure = file.putInPlace();
      } else {
        failure = WholeFile::write(target, "new content");
      }
      WholeFile::setWriteFault({});
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->reason, c.reason);
      EXPECT_EQ(failure->description, target + " cannot be written: " + c.reason);
      EXPECT_EQ(asked.last(), QString::fromLatin1(WholeFile::stepName(c.step)));  // no step after the failed one
      EXPECT_EQ(contents(target), "earlier");
      EXPECT_EQ(namesIn(dir.path()), QStringList{"export.txt"});
    }
  }
  // Without a fault every step is taken in its order.
  QStringList asked;
  WholeFile::setWriteFault([&](Step step, const QString&, qint64) {
    asked << QString::fromLatin1(WholeFile::stepName(step));
    return 0;
  });
  const auto failure = WholeFile::write(target, "new content");
  WholeFile::setWriteFault({});
  ASSERT_FALSE(failure);
  EXPECT_EQ(asked, (QStringList{"create", "access", "write", "sync", "size", "close", "rename"}));
  EXPECT_EQ(contents(target), "new content");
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

// The file at the end of a chain of links is the one written, however the links name the next one;
// every link stays a link. A chain that goes round is refused and nothing is written.
TEST_F(WholeFileTest, AChainOfLinksIsFollowedToItsEndAndALoopIsRefused) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("links"));
  const struct {
    const char* name;
    QStringList chain;  // link -> what it names, in order; the last names the real file
  } cases[] = {
      {"one link", {"links/a.ini", path("real/one.ini")}},
      {"two links", {"links/b.ini", path("links/b2.ini"), path("real/two.ini")}},
      {"relative links", {"links/c.ini", "c2.ini", "../real/three.ini"}},
      {"a relative link to an absolute one", {"links/d.ini", "d2.ini", path("links/d3.ini"), "../real/four.ini"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each link stands in the folder of the one before it; a relative name is taken from there.
    QString link = path(qPrintable(c.chain.first()));
    QStringList links{link};
    for (qsizetype i = 1; i < c.chain.size(); ++i) {
      ASSERT_EQ(::symlink(QFile::encodeName(c.chain[i]).constData(), QFile::encodeName(link).constData()), 0);
      link = QDir::cleanPath(QFileInfo(link).absoluteDir().absoluteFilePath(c.chain[i]));
      links << link;
    }
    const QString real = links.takeLast();
    put(real, "old");
    ASSERT_FALSE(WholeFile::write(links.first(), "new"));
    EXPECT_EQ(contents(real), "new");
    for (const QString& each : links) EXPECT_TRUE(QFileInfo(each).isSymLink()) << each.toStdString();
    EXPECT_EQ(namesIn(dir.filePath("real")).filter(QStringLiteral(".ini")).size(), namesIn(dir.filePath("real")).size());
  }

  const QString first = path("links/loop1.ini");
  ASSERT_EQ(::symlink("loop2.ini", QFile::encodeName(first).constData()), 0);
  ASSERT_EQ(::symlink("loop1.ini", QFile::encodeName(path("links/loop2.ini")).constData()), 0);
  const auto failure = WholeFile::write(first, "new");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, ELOOP);
  EXPECT_EQ(failure->description, first + " cannot be written: its links go round in a loop");
  EXPECT_TRUE(QFileInfo(first).isSymLink());
  EXPECT_TRUE(QFileInfo(path("links/loop2.ini")).isSymLink());
}

}  // namespace
