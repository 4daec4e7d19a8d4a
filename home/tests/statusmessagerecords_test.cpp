// Which record of a status message is handled, which raw text it names, and what is noted stored.
#include "home/statusmessagerecords.h"

#include "instrument/datatype.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace frontdesk::testing {
namespace {

using instrument::RawMessage;
using instrument::ReagentVolume;
using instrument::ResultInfo;
using instrument::ScreenInfo;
using instrument::TempInfo;

class StatusMessageRecordsTest : public ::testing::Test {
 protected:
  std::set<std::pair<QString, int32_t>> stored;
  StatusMessageRecords records{StatusMessageRecords::Store{
      [this](const QString& message, int32_t record) { return stored.count({message, record}) > 0; },
      [this](const QString& message, int32_t record) { stored.insert({message, record}); }}};

  // One delivery of a message: its raw text (none: diagnostic mode) and its records; `failing` is not
  // kept. Answers, per event, whether it was handled and the raw text it named.
  QStringList deliver(const std::optional<QString>& raw, int32_t failing = -2) {
    QStringList seen;
    std::vector<int32_t> events{ReagentVolume, ScreenInfo, TempInfo, ResultInfo};
    if (raw) events.insert(events.begin(), RawMessage);
    for (const int32_t event : events) {
      if (!records.begin(event, raw ? QVariant(*raw) : QVariant())) {
        seen << QStringLiteral("%1 refused").arg(event);
        continue;
      }
      const bool before = records.storedBefore(event);
      const bool kept = event != failing;
      if (kept && !before && (event == ScreenInfo || event == ResultInfo)) records.noteStored(event);
      seen << QStringLiteral("%1 %2%3").arg(event).arg(before ? QStringLiteral("stored before ") : QString(),
                                                          records.messageOf(event));
      records.end(event, kept);
    }
    return seen;
  }
};

TEST_F(StatusMessageRecordsTest, EachRecordNamesItsOwnMessageAndAMessageSentAgainMeetsWhatOfItIsStored) {
  const QString a = QStringLiteral("CD01 a"), b = QStringLiteral("CD02 b");
  const struct {
    const char* name;
    std::optional<QString> raw;
    int32_t failing;
    QStringList expected;
  } steps[] = {
      {"a message kept whole", a, -2, {"6 ", "0 ", "1 CD01 a", "2 ", "3 CD01 a"}},
      {"the same message again: both stored records met", a, -2,
       {"6 ", "0 ", "1 stored before CD01 a", "2 ", "3 stored before CD01 a"}},
      {"its temperatures fail: the result is not handled", b, TempInfo, {"6 ", "0 ", "1 CD02 b", "2 ", "3 refused"}},
      {"sent again: its tube load stored, its result not", b, -2,
       {"6 ", "0 ", "1 stored before CD02 b", "2 ", "3 CD02 b"}},
      {"its raw text not kept: no record of it handled", QStringLiteral("CD03 c"), RawMessage,
       {"6 ", "0 refused", "1 refused", "2 refused", "3 refused"}},
      {"diagnostic mode: records of no message", std::nullopt, -2, {"0 ", "1 ", "2 ", "3 "}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(deliver(step.raw, step.failing), step.expected);
  }
  // Noted once each, under the message's own text.
  EXPECT_EQ(stored, (std::set<std::pair<QString, int32_t>>{{a, ScreenInfo}, {a, ResultInfo}, {b, ScreenInfo}, {b, ResultInfo}}));
  EXPECT_TRUE(records.statusMessage().isEmpty());
}

// A message whose tube load came without a result record, then one with a result record and no tube
// load: that result belongs to no message that could come again, never to the earlier one.
TEST_F(StatusMessageRecordsTest, AResultRecordNeverNamesAnEarlierMessagesTubeLoad) {
  const QString a = QStringLiteral("CD01 a"), b = QStringLiteral("CD02 b");
  const struct {
    QString raw;
    std::vector<int32_t> records;
  } messages[] = {{a, {ReagentVolume, ScreenInfo, TempInfo}}, {b, {ReagentVolume, TempInfo, ResultInfo}}};
  QStringList named;
  for (const auto& message : messages) {
    ASSERT_TRUE(records.begin(RawMessage, message.raw));
    records.end(RawMessage, true);
    for (const int32_t record : message.records) {
      ASSERT_TRUE(records.begin(record, message.raw));
      if (record == ScreenInfo || record == ResultInfo) {
        named << QStringLiteral("%1 %2").arg(record).arg(records.messageOf(record));
        if (!records.storedBefore(record)) records.noteStored(record);
      }
      records.end(record, true);
    }
  }
  EXPECT_EQ(named, (QStringList{QStringLiteral("1 CD01 a"), QStringLiteral("3 ")}));
  EXPECT_EQ(stored, (std::set<std::pair<QString, int32_t>>{{a, ScreenInfo}}));
}

}  // namespace
}  // namespace frontdesk::testing
