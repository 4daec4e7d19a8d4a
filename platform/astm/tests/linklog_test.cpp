// The layer's log: owner-only file, a time stamp on each line, the header's password hidden.
#include "platform/astm/framecodec.h"
#include "platform/astm/linklog.h"

#include <gtest/gtest.h>

#include "platform/astm/tests/printqstring.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace platform::astm;

namespace {

TEST(LinkLog, IsOwnerOnlyTimeStampedAndHidesThePassword) {
  QTemporaryDir dir;
  const QString path = dir.filePath("lis.log");
  {
    QFile wide(path);  // a file left wider open before is narrowed too
    ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
  }
  ::chmod(path.toLocal8Bit().constData(), 0644);
  // The file was created and made 0644 beforehand, so the 0600 check below shows that setPath
  // narrows an existing file.
  LinkLog log;
  ASSERT_TRUE(log.setPath(path));
  const FrameCodec codec;
  log.frame(true, codec.frame(1, "H|\\^&|12|s3cret|VL1000\r", true), "frame 1");
  log.frame(false, codec.frame(1, "H|\\^&||lisPass|LIS\r", true), QString());
  log.frame(false, codec.frame(1, "h|\\^&||lowPass|LIS\r", true), QString());  // a header in lower case
  log.frame(true, QByteArray(1, 6), "ACK");
  log.event("reception begins");
  // The log is switched off with an empty path before the file is read back.
  ASSERT_TRUE(log.setPath(QString()));

  struct stat st {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_FALSE(text.contains("s3cret"));
  EXPECT_FALSE(text.contains("lisPass"));
  EXPECT_FALSE(text.contains("lowPass"));
  EXPECT_TRUE(text.contains("H|\\^&|12|***|VL1000<CR><ETX>")) << text.toStdString();
  const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  // Five lines are expected, four frames and one event, each under its own time stamp.
  ASSERT_EQ(lines.size(), 5);
  const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
  for (const QString& line : lines) EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
  EXPECT_TRUE(lines[4].endsWith("--- reception begins"));
}

TEST(LinkLog, APasswordCutByAnIntermediateFrameIsHiddenInBothFrames) {
  const ControlCharacters cc;
  const FrameCodec codec;
  bool continuing = false;
  char field = '|';
  // The cut at 240 falls inside the 20-character password: "H|\^&|" is 6 characters, plus 230 M's
  // and a bar gives 237, so the first frame ends with three p's and the second holds the other 17.
  const QByteArray header = "H|\\^&|" + QByteArray(230, 'M') + "|" + QByteArray(20, 'p') + "|VL1000\r";
  // continuing and field carry state between the two calls. After the cut frame continuing is
  // true, so the second frame is masked from its start up to "|VL1000".
  const QByteArray first = LinkLog::maskPassword(codec.frame(1, header.left(240), false), cc, continuing, field);
  EXPECT_TRUE(continuing);
  const QByteArray second = LinkLog::maskPassword(codec.frame(2, header.mid(240), true), cc, continuing, field);
  EXPECT_FALSE(continuing);
  EXPECT_FALSE(first.contains("ppp"));
  EXPECT_FALSE(second.contains("ppp"));
  EXPECT_TRUE(second.contains("|VL1000"));
}

TEST(LinkLog, AnUnwritablePathSwitchesTheLogOff) {
  LinkLog log;
  // A directory that does not exist makes the open fail, and the log then reports no path.
  EXPECT_FALSE(log.setPath("/nonexistent-dir/lis.log"));
  EXPECT_TRUE(log.path().isEmpty());
}

}  // namespace
