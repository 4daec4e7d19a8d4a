// The host's line for an event of the error channels says what kind of event it is and what its number
// means, and the event log keeps it with that severity; a demonstration's notices are not errors.
#include "host/eventlogbook.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

namespace {

TEST(EventLogBook, SaysTheKindAndMeaningOfEachNumberAndLogsItsSeverity) {
  strongbox::testsupport::StrongboxTestDatabase db;
  const host::EventLogBook book(db.errorsPath(), db.languagesPath(), QStringLiteral("lab1"));
  const struct {
    uint32_t number;
    const char* source;
    int16_t severity;
    const char* line;
  } cases[] = {
      // Texts of the languages database: notices, a warning, an error.
      {0x80047C06u, "HomeMain|RetrieveTubeData", 0, "notice 0x80047C06 HomeMain|RetrieveTubeData: Sample cup loaded [x]"},
      {0x800477B3u, "Main|AdjustKit", 0, "notice 0x800477B3 Main|AdjustKit: Kit adjustment accepted [x]"},
      {0x80047761u, "MessageHandler", 1,
       "warning 0x80047761 MessageHandler: Analyser message checksum failed; the status message is asked for again [x]"},
      {0x80047730u, "MessageHandler", 2, "error 0x80047730 MessageHandler: Analyser status byte 0 bit 0 set [x]"},
      // No text of its own: said as the line watcher says it.
      {0x80047732u, "MessageHandler", 1, "warning 0x80047732 MessageHandler: analyser status byte 0 bit 2 set [x]"},
      {6u, "Main|GetDose", 1, "warning 0x00000006 Main|GetDose: Overflow [x]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const host::LoggedEvent event = book.record(static_cast<int32_t>(c.number), QString::fromLatin1(c.source),
                                                QStringLiteral("x"));
    EXPECT_EQ(event.severity, c.severity);
    EXPECT_EQ(event.line, QString::fromLatin1(c.line));
    const auto errors = platform::db::Connection::open(db.errorsPath());
    EXPECT_EQ(errors->scalar(QStringLiteral("SELECT SeverityLevel FROM ZEPErrors WHERE Number = ? ORDER BY rowid DESC"),
                             {static_cast<int32_t>(c.number)})
                  .toInt(),
              c.severity);
  }
}

TEST(EventLogBook, CountsEventsByKind) {
  host::EventCounts counts;
  for (int16_t severity : {0, 0, 1, 2, 3, 0}) counts.add(severity);
  EXPECT_EQ(counts.total(), 6);
  EXPECT_EQ(counts.text(), QStringLiteral("notices 3, warnings 1, errors 2"));
}

}  // namespace
