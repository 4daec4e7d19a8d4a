// The runtime folder the programs name for Qt when the session names none: made for this account alone,
// brought back to its access when wider, refused when it is a link, and never chosen over one named.
#include "platform/core/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0;
}

// TMPDIR pointed into a folder of the test, XDG_RUNTIME_DIR unset, both restored afterwards.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    restore("TMPDIR", tmpdir);
    restore("XDG_RUNTIME_DIR", runtime);
  }
  static void restore(const char* name, const QByteArray& value) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }

  QByteArray tmpdir = qgetenv("TMPDIR");
  QByteArray runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? qgetenv("XDG_RUNTIME_DIR") : QByteArray();
  QTemporaryDir temp;
};

}  // namespace

TEST_F(RuntimeFolderTest, TakesTheFolderQtWouldTakeForThisAccountAlone) {
  const QString expected = temp.path() + QStringLiteral("/runtime-");
  const struct {
    const char* name;
    std::function<void(const QString& path)> before;  // what is there before the call
    bool named;
  } cases[] = {
      {"missing: made", [](const QString&) {}, true},
      {"open to others: narrowed",
       [](const QString& path) {
         QDir().mkpath(path);
         ::chmod(QFile::encodeName(path).constData(), 0755);
       },
       true},
      {"a link to a folder: refused",
       [this](const QString& path) {
         QDir().mkpath(temp.filePath("elsewhere"));
         QFile::link(temp.filePath("elsewhere"), path);
       },
       false},
      {"a file: refused", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = platform::RuntimeFolder::defaultPath();
    ASSERT_TRUE(path.startsWith(expected)) << path.toStdString();
    QFile::remove(path);
    QDir(path).removeRecursively();
    c.before(path);
    qunsetenv("XDG_RUNTIME_DIR");
    const QString named = platform::RuntimeFolder::prepare();
    if (c.named) {
      EXPECT_EQ(named, path);
      EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), path);
      EXPECT_EQ(modeOf(path), 0700u);
    } else {
      EXPECT_TRUE(named.isEmpty());
      EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    }
  }
}

TEST_F(RuntimeFolderTest, LeavesAFolderTheSessionNamedAsItIs) {
  qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
  EXPECT_TRUE(platform::RuntimeFolder::prepare().isEmpty());
  EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/4242"));
  EXPECT_FALSE(QFileInfo::exists(platform::RuntimeFolder::defaultPath()));
}
