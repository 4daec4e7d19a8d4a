#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/reporting/spillingbuffer.h"

namespace reporting {
namespace {

// What was written reads back the same, in memory while it stays within the limit and from the
// temporary file past it: written in parts, a part written again over earlier bytes after a seek, and
// a part written past the end (the gap reads as zeros, as a file's does).
TEST(SpillingBufferTest, ReadsBackWhatWasWrittenInMemoryOrInItsFile) {
  const struct {
    const char* name;
    qint64 memoryLimit;
    bool spilled;
  } cases[] = {{"in memory", 1 << 20, false}, {"past the limit", 3000, true}, {"no memory at all", 0, true}};
  QByteArray content;
  for (int i = 0; i < 5000; ++i) content += static_cast<char>('a' + i % 26);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpillingBuffer buffer(c.memoryLimit);
    QByteArray expected = content;
    for (qsizetype at = 0; at < content.size(); at += 700) ASSERT_EQ(buffer.write(content.mid(at, 700)), content.mid(at, 700).size());
    ASSERT_TRUE(buffer.seek(1000));
    ASSERT_EQ(buffer.write("OVERWRITTEN"), 11);
    expected.replace(1000, 11, "OVERWRITTEN");
    ASSERT_TRUE(buffer.seek(buffer.size() + 2));
    ASSERT_EQ(buffer.write("END"), 3);
    expected += QByteArray(2, '\0') + "END";
    EXPECT_EQ(buffer.spilled(), c.spilled);
    EXPECT_TRUE(buffer.flush());
    EXPECT_TRUE(buffer.failure().isEmpty());
    EXPECT_EQ(buffer.size(), expected.size());
    ASSERT_TRUE(buffer.seek(0));
    EXPECT_EQ(buffer.readAll(), expected);
    ASSERT_TRUE(buffer.seek(4990));
    EXPECT_EQ(buffer.read(5), expected.mid(4990, 5));
  }
}

}  // namespace
}  // namespace reporting
