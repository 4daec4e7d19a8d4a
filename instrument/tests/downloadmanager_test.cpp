/*
 * Tests two static helpers of DownloadManager: progressAfter, which decides when a download's
 * percentage is published, and readProgramLines, which reads a program file into lines without
 * their line ends and throws when the file cannot be read.
 */
#include "instrument/downloadmanager.h"

#include "platform/core/error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using instrument::DownloadManager;

namespace {
// Replays a download line by line, feeding the last published percentage back in; a negative
// answer means nothing is published for that line.
QList<int> publishedPercentages(int lineCount, int lines) {
  QList<int> published;
  int16_t last = 0;
  for (int line = 1; line <= lines; ++line) {
    const int16_t percent = DownloadManager::progressAfter(line, lineCount, last);
    if (percent >= 0) {
      last = percent;
      published.append(percent);
    }
  }
  return published;
}
}  // namespace

TEST(DownloadProgress, IsPublishedWhenItsWholePartMoves) {
  // Eight lines move the whole percentage on every line, so each line publishes.
  EXPECT_EQ(publishedPercentages(8, 8), (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
  // 0.78 publishes nothing, 1.56 publishes 2, 2.34 nothing (whole part 2 was published), 3.125 gives 3.
  EXPECT_EQ(publishedPercentages(128, 4), (QList<int>{2, 3}));
  // A one-line file jumps straight to 100.
  EXPECT_EQ(publishedPercentages(1, 1), (QList<int>{100}));
}

TEST(DownloadProgramLines, AreReadWithoutTheirLineEnds) {
  QTemporaryDir dir;
  // Covers CRLF and LF ends, a last line without an end, a kept empty middle line, a trailing end
  // that adds no empty line, an empty file with no lines, and bytes above 127 read as Latin-1.
  const struct {
    QByteArray content;
    QStringList lines;
  } cases[] = {
      {":10000000\r\n:00000001FF\r\n", {":10000000", ":00000001FF"}},
      {"one\ntwo", {"one", "two"}},
      {"one\n\nthree\n", {"one", "", "three"}},
      {"", {}},
      {"\xe9\xff\n", {QString::fromLatin1("\xe9\xff")}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case writes its own numbered file in the temporary directory.
    const QString path = dir.filePath(QString::number(++n));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();
    EXPECT_EQ(DownloadManager::readProgramLines(path), c.lines) << c.content.constData();
  }
  // A path that does not exist raises platform::Error rather than answering an empty list.
  EXPECT_THROW(DownloadManager::readProgramLines(dir.filePath(QStringLiteral("absent"))), platform::Error);
}
