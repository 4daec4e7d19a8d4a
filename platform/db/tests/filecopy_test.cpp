// Copies of file bytes: exact by either method and at any size, a prefix when asked, the source's
// access, a synced file that replaces a leftover, into another file system, and clear errors for a
// source that is too short and a file system that is full.
#include "platform/db/filecopy.h"

#include "platform/core/testing/errorcapture.h"
#include "platform/core/testing/smalltmpfs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace platform::db {
namespace {

using platform::testing::expectedError;

// Each test works in its own temporary directory and names files inside it through path().
class FileCopies : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // The generator is seeded with the size, so every call with the same size writes the same bytes.
  // A failed write is recorded as a test failure, but the bytes are still returned.
  QByteArray write(const char* name, qsizetype size) const {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (char& byte : bytes) byte = static_cast<char>(generator.bounded(256));
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) ADD_FAILURE() << "cannot write " << name;
    return bytes;
  }
  // A missing file reads as the text "unreadable", not as empty bytes, so the empty-source cases
  // still catch a copy that was never made.
  static QByteArray read(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
  }
  QTemporaryDir dir;
};

// 4097 is one 4096-byte page plus a byte; (3 << 20) + 1 is 3,145,729 bytes, three full buffers
// plus a byte.
TEST_F(FileCopies, EachMethodCopiesEveryByteAtEverySize) {
  struct Case {
    const char* name;
    FileCopy::Method method;
    qsizetype size;
  };
  // Sizes around the plain copy's 1 MiB buffer, and none.
  const Case cases[] = {{"kernel, empty", FileCopy::Method::Kernel, 0},
                        {"kernel, one page and a byte", FileCopy::Method::Kernel, 4097},
                        {"kernel, past a buffer", FileCopy::Method::Kernel, (3 << 20) + 1},
                        {"read and write, empty", FileCopy::Method::ReadWrite, 0},
                        {"read and write, one page and a byte", FileCopy::Method::ReadWrite, 4097},
                        {"read and write, past a buffer", FileCopy::Method::ReadWrite, (3 << 20) + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = write("source", c.size);
    // Collects each progress report as a (done, total) pair.
    std::vector<std::pair<int64_t, int64_t>> told;
    FileCopy::copy(path("source"), path("copy"), [&](int64_t done, int64_t total) { told.emplace_back(done, total); },
                   c.method);
    EXPECT_EQ(read(path("copy")), bytes);
    // An empty source may produce no report, so only non-empty copies must end with a report of
    // (size, size).
    if (c.size > 0) {
      ASSERT_FALSE(told.empty());
      EXPECT_EQ(told.back(), std::make_pair(int64_t(c.size), int64_t(c.size)));
    }
  }
}

// The descriptor is left at offset 123, yet both methods must copy the file's first 8192 bytes and
// leave the offset at 123. The second method's copy replaces the first one's.
TEST_F(FileCopies, ACopyOfTheFirstBytesFromADescriptorLeavesTheDescriptorAsItWas) {
  const QByteArray bytes = write("source", 10000);
  const int fd = ::open(QFile::encodeName(path("source")).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 123, SEEK_SET), 123);
  for (FileCopy::Method method : {FileCopy::Method::Kernel, FileCopy::Method::ReadWrite}) {
    FileCopy::copy(fd, path("source"), path("copy"), 8192, {}, method);
    EXPECT_EQ(read(path("copy")), bytes.left(8192));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 123);
  }
  // The offset is 123 in a 10000-byte file, so one more byte can be read, and that read succeeding
  // shows the copy did not close the descriptor.
  char byte = 0;
  EXPECT_EQ(::read(fd, &byte, 1), 1) << "the descriptor is still open";
  ::close(fd);
}

// The source is 0644. A size of 100 rather than 5000 shows that the leftover was replaced, not
// just overwritten at its start, and the copy keeps group read while losing every permission for
// others.
TEST_F(FileCopies, TheCopyReplacesALeftoverAndTakesTheSourcesAccessClosedToOthers) {
  write("source", 100);
  ASSERT_TRUE(QFile::setPermissions(path("source"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                        QFile::ReadOther));
  write("copy", 5000);
  FileCopy::copy(path("source"), path("copy"));
  EXPECT_EQ(QFileInfo(path("copy")).size(), 100);
  EXPECT_EQ(QFile::permissions(path("copy")) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), 0);
  EXPECT_TRUE(QFile::permissions(path("copy")) & QFile::ReadGroup);
}

// Asking for 4096 bytes from a 100-byte source must fail, name the source and leave no partial
// copy; a missing source must be named in the same way.
TEST_F(FileCopies, ASourceShorterThanTheBytesAskedIsAnErrorNamingItAndLeavesNoCopy) {
  write("source", 100);
  const int fd = ::open(QFile::encodeName(path("source")).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const platform::Error error = expectedError([&] { FileCopy::copy(fd, path("source"), path("copy"), 4096); });
  ::close(fd);
  EXPECT_TRUE(error.description().contains(path("source"))) << error.description().toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("copy")));
  const platform::Error missing = expectedError([&] { FileCopy::copy(path("missing"), path("copy")); });
  EXPECT_TRUE(missing.description().contains(path("missing"))) << missing.description().toStdString();
}

// The tmpfs holds 1 MiB, so the 300 KiB file fits and the 2 MiB file cannot. The failure must name
// the copy's path and leave no partial copy behind.
TEST_F(FileCopies, IntoAnotherFileSystemTheCopyIsMadeAndAFullOneIsAnErrorNamingTheCopy) {
  // Between these file systems the kernel refuses its copy (EXDEV): the plain copy takes over.
  platform::testing::SmallTmpfs other(1 << 20);
  if (!other.mounted()) GTEST_SKIP() << other.reason().toStdString();
  const QByteArray small = write("small", 300 * 1024);
  FileCopy::copy(path("small"), other.filePath(QStringLiteral("small")));
  EXPECT_EQ(read(other.filePath(QStringLiteral("small"))), small);
  write("large", 2 << 20);
  const QString copy = other.filePath(QStringLiteral("large"));
  const platform::Error full = expectedError([&] { FileCopy::copy(path("large"), copy); });
  EXPECT_TRUE(full.description().contains(copy)) << full.description().toStdString();
  EXPECT_FALSE(QFileInfo::exists(copy));
}

}  // namespace
}  // namespace platform::db
