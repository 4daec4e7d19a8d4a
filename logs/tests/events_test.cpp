// The event log reader: the stored query of each choice and the severities it returns, the number
// conversion and the number range (exactly the events shown under those numbers), message texts by
// language with their fall-backs, severity texts, the date range's whole last second, the formats, the
// text server, and the failures with their trail.
#include "logs/events.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/db/connection.h"
#include "schema/testing/queryplansteps.h"

#include <gtest/gtest.h>

using chronicler::Events;
using docuforge::udtEventLog;
using platform::OleDate;
using strongbox::testsupport::StrongboxTestDatabase;

namespace {

// The same offset as Events::kEventNumberBase: kBase + n is logged and shows as n.
constexpr int32_t kBase = static_cast<int32_t>(0x80040200u);
constexpr double kSecond = 1.0 / 86400.0;

// SetUp points the settings at the test's errors and languages databases, which Events reads. It
// adds message 40000, with English text only (German NULL), and message 40001, with both texts.
class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_LANGDB"), db.languagesPath());
    errors = platform::db::Connection::open(db.errorsPath());
    languages = platform::db::Connection::open(db.languagesPath());
    languages->Execute(QStringLiteral("INSERT INTO Errors (ID, Severity, English, German) VALUES (40000, 1, 'Only English', NULL)"));
    languages->Execute(QStringLiteral("INSERT INTO Errors (ID, Severity, English, German) VALUES (40001, 1, 'In English', 'Auf Deutsch')"));
  }
  // Adds one row to the event log. `when` is an OLE date, and `additional` may be null.
  void log(int32_t number, int severity, double when, const QVariant& additional = QString()) {
    errors->Execute(QStringLiteral("INSERT INTO ZEPErrors (UserID, Source, Number, AdditionalString, SeverityLevel, DateAndTime) "
                                   "VALUES ('u', 's', ?, ?, ?, ?)"),
                    {number, additional, severity, when});
  }
  static std::vector<udtEventLog> records(const QVariantList& collection) {
    std::vector<udtEventLog> list;
    for (const QVariant& item : collection) list.push_back(item.value<udtEventLog>());
    return list;
  }
  static std::vector<int32_t> numbers(const QVariantList& collection) {
    std::vector<int32_t> list;
    for (const udtEventLog& record : records(collection)) list.push_back(record.lEventNumber);
    return list;
  }
  // The fixture's whole day, with number range 0 and 0 (every event), detail rows included by
  // default.
  QVariantList all(Events& events, int32_t severity = chronicler::ALL_EVENTS, bool detail = true) {
    return events.GetData(day, day + 1, 0, 0, severity, detail);
  }

  StrongboxTestDatabase db;
  std::shared_ptr<platform::db::Connection> errors;
  std::shared_ptr<platform::db::Connection> languages;
  const double day = OleDate::fromParts(2031, 3, 4);
};

// Each choice is checked three ways: GetData, the first page of a loaded collection, and GetAll of
// that collection. Choice 7 is taken as all events but still leaves out detail rows.
TEST_F(EventLog, EachChoiceListsItsLevelsAndDetailRowsOnlyInTheDetailedView) {
  struct Case {
    int32_t severity;
    bool detail;
    std::vector<int32_t> levels;
  };
  const Case cases[] = {
      {chronicler::ALL_EVENTS, true, {1, 2, 3, 11, 12, 13}}, {chronicler::ALL_EVENTS, false, {1, 2, 3}},
      {chronicler::WARNINGS_ONLY, true, {1, 11}},            {chronicler::WARNINGS_ONLY, false, {1}},
      {chronicler::ERRORS_ONLY, true, {2, 12}},              {chronicler::ERRORS_ONLY, false, {2}},
      {chronicler::SEVERE_ONLY, true, {3, 13}},              {chronicler::SEVERE_ONLY, false, {3}},
      {7, true, {1, 2, 3}},
  };
  // The event number tells the level it was logged with.
  for (int level : {1, 2, 3, 11, 12, 13}) log(kBase + level, level, day + level * kSecond);
  Events events;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.severity << (c.detail ? " detailed" : " normal"));
    EXPECT_EQ(numbers(all(events, c.severity, c.detail)), c.levels);
    const Events::Selection selection{day, day + 1, 0, 0, c.severity, c.detail, false};
    const chronicler::EventCollection collection = Events::LoadCollection(db.errorsPath(), selection);
    EXPECT_EQ(collection.size(), static_cast<int64_t>(c.levels.size()));
    EXPECT_EQ(numbers(events.GetRows(collection, 0, 20)), c.levels);
    EXPECT_EQ(numbers(events.GetAll(collection)), c.levels);
  }
}

// Twelve rows arrive in pairs that share a second. Row 4 (shown 99999) is a detail row, so the
// non-detail selection leaves it out. The rows of day - 1 s and day + 2 fall outside the day.
TEST_F(EventLog, APageIsTheSliceOfTheWholeListInEitherOrder) {
  // Numbers that sort differently as texts and as times, some at the same moment, a detail row, and
  // events outside the day and the number range.
  const int32_t shown[] = {7, 120, 33, 7, 99999, 5, 120, 40001, 8, 123456, 61, 7};
  for (int i = 0; i < 12; ++i) {
    // 123456 is logged as a plain number, which is not negative and therefore shows unchanged.
    // Every other row is logged as kBase + shown.
    const int32_t number = shown[i] == 123456 ? 123456 : kBase + shown[i];
    log(number, i == 4 ? 12 : 1 + i % 3, day + (i / 2) * kSecond, QStringLiteral("e%1").arg(i));
  }
  log(kBase + 9, 1, day - kSecond);
  log(kBase + 9, 1, day + 2);
  Events events;
  for (const bool byNumber : {false, true}) {
    // The range 7 to 120 keeps 7, 120, 33, 7, 120, 8, 61 and 7, which is eight rows. The range 0
    // and 0 keeps all eleven of the day's non-detail rows.
    for (const auto& [from, to] : {std::pair<int32_t, int32_t>{0, 0}, {7, 120}}) {
      SCOPED_TRACE(testing::Message() << byNumber << " " << from << "-" << to);
      const Events::Selection selection{day, day + 1, from, to, chronicler::ALL_EVENTS, false, byNumber};
      std::vector<udtEventLog> whole = records(events.GetData(day, day + 1, from, to, chronicler::ALL_EVENTS, false));
      if (byNumber) {
        // As the list sorted the rows it read: by the number's text, highest first, ties as read.
        std::stable_sort(whole.begin(), whole.end(), [](const udtEventLog& a, const udtEventLog& b) {
          return QStringLiteral("%1").arg(a.lEventNumber, 5, 10, QLatin1Char('0')) >
                 QStringLiteral("%1").arg(b.lEventNumber, 5, 10, QLatin1Char('0'));
        });
      }
      const chronicler::EventCollection collection = Events::LoadCollection(db.errorsPath(), selection);
      ASSERT_EQ(collection.size(), static_cast<int64_t>(whole.size()));
      ASSERT_GE(whole.size(), 5u);
      // Pages start at 0, 3, 6 and so on, up to the size itself. The last page may be short, and a
      // start equal to the size must give an empty page.
      for (int64_t first = 0; first <= static_cast<int64_t>(whole.size()); first += 3) {
        const std::vector<udtEventLog> page = records(events.GetRows(collection, first, 3));
        const auto begin = whole.begin() + first;
        const std::vector<udtEventLog> expected(begin, begin + std::min<int64_t>(3, whole.end() - begin));
        ASSERT_EQ(page.size(), expected.size()) << first;
        for (size_t i = 0; i < page.size(); ++i) {
          EXPECT_EQ(page[i].lEventNumber, expected[i].lEventNumber) << first + i;
          EXPECT_EQ(page[i].sEventMessage, expected[i].sEventMessage) << first + i;
          EXPECT_EQ(page[i].sTime, expected[i].sTime) << first + i;
        }
      }
    }
  }
}

// Both queries are checked with the by-number flag set. The plan must still be the one index
// search with no sort, so the by-number order is not done by either query.
TEST_F(EventLog, ADaysRowsAreFoundThroughTheTimeIndexInItsOrder) {
  // The load's query and GetData's: the day's rows by the time index, in its order (no sort of the day),
  // whichever order the list takes.
  log(kBase + 1, 1, day);
  for (int32_t severity : {chronicler::ALL_EVENTS, chronicler::WARNINGS_ONLY}) {
    for (const auto& [from, to] : {std::pair<int32_t, int32_t>{0, 0}, {5, 200}}) {
      QVariantList keyValues;
      QVariantList rowValues;
      const Events::Selection selection{day, day + 1, from, to, severity, false, true};
      // Each query appends its own values, so the two lists are kept apart.
      for (const QString& query : {Events::keysQuery(selection, keyValues), Events::rowsQuery(selection, rowValues)})
        EXPECT_EQ(schema::testing::queryPlanSteps(*errors, query),
                  QStringList{"SEARCH ZEPErrors USING INDEX ZEPErrors_DateAndTime (DateAndTime>? AND DateAndTime<?)"})
            << query.toStdString();
    }
  }
}

// The text server is given through Init. Levels 11 to 13 share the texts of 1 to 3, and any other
// level, including 0, 10 and 255, gives empty text.
TEST_F(EventLog, ShowsSeverityTextsForBothFormsOfALevel) {
  Events events;
  events.Init(std::make_shared<platform::TextServer>(0));
  const std::pair<int, const char*> cases[] = {{1, "Warning"}, {11, "Warning"}, {2, "Error"},  {12, "Error"},
                                               {3, "Severe"},  {13, "Severe"},  {0, ""}, {4, ""},
                                               {10, ""}, {255, ""}};
  for (const auto& [level, text] : cases) {
    SCOPED_TRACE(level);
    EXPECT_EQ(events.FormatSeverityLevel(static_cast<uint8_t>(level)), QString::fromLatin1(text));
  }
}

TEST_F(EventLog, TurnsLoggedNumbersIntoEventNumbersAndMessages) {
  // 0x80047BE0 - kBase = 0x79E0 = 31200. The message is that number's text followed by the
  // additional string.
  log(static_cast<int32_t>(0x80047BE0u), 3, day + 1 * kSecond, QStringLiteral("channel refused"));
  log(6, 2, day + 2 * kSecond);
  // A null additional string and a number with no stored text give "Unknown event".
  log(kBase + 39999, 2, day + 3 * kSecond, QVariant::fromValue(nullptr));
  log(kBase + 40000, 1, day + 4 * kSecond);
  Events events;
  const std::vector<udtEventLog> list = records(all(events));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].lEventNumber, 31200);
  EXPECT_EQ(list[0].sEventMessage, QStringLiteral("An error event could not be published: channel refused"));
  EXPECT_EQ(list[0].sSeverityLevel, QStringLiteral("Severe"));
  EXPECT_EQ(list[1].lEventNumber, 6);
  EXPECT_EQ(list[1].sEventMessage, QStringLiteral("System error"));
  EXPECT_EQ(list[2].lEventNumber, 39999);
  EXPECT_EQ(list[2].sEventMessage, QStringLiteral("Unknown event"));
  EXPECT_EQ(list[3].sEventMessage, QStringLiteral("Only English"));
}

TEST_F(EventLog, TakesTheConfiguredLanguageAndFallsBackToEnglish) {
  // With language 2, message 40000 has no German text and falls back to English, while 40001 uses
  // its German text. Formats 2 show 4 March 2031 as 04/03/2031 and 14:00:05 in 24-hour time.
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = 2, IC_DateFormat = 2, IC_TimeFormat = 2"));
  log(kBase + 40000, 1, day + 13 * 3600 * kSecond);
  log(kBase + 40001, 1, day + 14 * 3600 * kSecond + 5 * kSecond);
  Events events;
  EXPECT_EQ(events.DateFormat(), 2);
  EXPECT_EQ(events.TimeFormat(), 2);
  const std::vector<udtEventLog> list = records(all(events));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].sEventMessage, QStringLiteral("Only English"));
  EXPECT_EQ(list[1].sEventMessage, QStringLiteral("Auf Deutsch"));
  EXPECT_EQ(list[1].sDate, QStringLiteral("04/03/2031"));
  EXPECT_EQ(list[1].sTime, QStringLiteral("14:00:05"));
}

TEST_F(EventLog, WorksWithoutAConfigurationRowInFormatsZero) {
  // With no configuration row, the formats and language read as 0. That gives English texts,
  // month-first dates (03/04/2031) and 12-hour times (01:00:00 PM).
  db.execute(QStringLiteral("DELETE FROM VarenluxConfiguration"));
  log(kBase + 40001, 1, day + 13 * 3600 * kSecond);
  Events events;
  EXPECT_EQ(events.DateFormat(), 0);
  EXPECT_EQ(events.Language(), 0);
  const std::vector<udtEventLog> list = records(all(events));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].sEventMessage, QStringLiteral("In English"));
  EXPECT_EQ(list[0].sDate, QStringLiteral("03/04/2031"));
  EXPECT_EQ(list[0].sTime, QStringLiteral("01:00:00 PM"));
}

TEST_F(EventLog, TheNumberRangeSelectsExactlyTheEventsShownUnderThoseNumbers) {
  for (int32_t shown : {4, 5, 6, 7, 8}) log(kBase + shown, 1, day + shown * kSecond);
  // The plain 6 is shown as 6, so the range 5 to 7 lists it after kBase + 5, 6 and 7, in time
  // order.
  log(6, 2, day + 20 * kSecond);                                     // a plain number shown as 6
  log(99, 2, day + 21 * kSecond);                                    // a plain number outside
  // This one falls in no range above 0, but it is listed when the range is 0 and 0.
  log(static_cast<int32_t>(0x80004005u), 2, day + 22 * kSecond);     // an error from outside the system
  Events events;
  EXPECT_EQ(numbers(events.GetData(day, day + 1, 5, 7, chronicler::ALL_EVENTS, true)), (std::vector<int32_t>{5, 6, 7, 6}));
  // An end of 0 leaves the range open above, so 7 to 0 takes 7, 8 and the plain 99.
  EXPECT_EQ(numbers(events.GetData(day, day + 1, 7, 0, chronicler::ALL_EVENTS, true)), (std::vector<int32_t>{7, 8, 99}));
  EXPECT_EQ(numbers(events.GetData(day, day + 1, 0, 0, chronicler::ALL_EVENTS, true)).size(), 8u);
}

// The collection is what the load saw: rows logged afterwards change neither its pages nor its print,
// in either order; a row purged since is left out, also when a later row took its row number.
TEST_F(EventLog, TheCollectionKeepsTheRowsItLoaded) {
  // Six rows at seconds 1 to 6 that show 10 to 60, so time order and number order are opposite.
  for (int n = 1; n <= 6; ++n) log(kBase + 10 * n, 1, day + n * kSecond, QStringLiteral("e%1").arg(n));
  Events events;
  for (const bool byNumber : {false, true}) {
    SCOPED_TRACE(byNumber);
    const Events::Selection selection{day, day + 1, 0, 0, chronicler::ALL_EVENTS, false, byNumber};
    const chronicler::EventCollection collection = Events::LoadCollection(db.errorsPath(), selection);
    // The pages hold four rows and two rows. By number, "00060" is the highest text, so that page
    // starts 60, 50, 40, 30.
    const std::vector<int32_t> firstPage = numbers(events.GetRows(collection, 0, 4));
    const std::vector<int32_t> lastPage = numbers(events.GetRows(collection, 4, 4));
    const std::vector<int32_t> printed = numbers(events.GetAll(collection));
    EXPECT_EQ(printed, (std::vector<int32_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(firstPage, byNumber ? (std::vector<int32_t>{60, 50, 40, 30}) : (std::vector<int32_t>{10, 20, 30, 40}));
    // Logged since: before, between and after the rows loaded, with numbers that sort first and last.
    log(kBase + 99, 1, day + 0.5 * kSecond);
    log(kBase + 1, 1, day + 3.5 * kSecond);
    log(kBase + 98, 1, day + 9 * kSecond);
    EXPECT_EQ(numbers(events.GetRows(collection, 0, 4)), firstPage);
    EXPECT_EQ(numbers(events.GetRows(collection, 4, 4)), lastPage);
    EXPECT_EQ(numbers(events.GetAll(collection)), printed);
    // These rows are removed so that the next pass loads only the original six.
    errors->Execute(QStringLiteral("DELETE FROM ZEPErrors WHERE Number IN (?, ?, ?)"), {kBase + 99, kBase + 1, kBase + 98});
  }
  const Events::Selection selection{day, day + 1, 0, 0, chronicler::ALL_EVENTS, false, false};
  const chronicler::EventCollection collection = Events::LoadCollection(db.errorsPath(), selection);
  // The log purged and logged again: the new rows take the row numbers of those loaded.
  errors->Execute(QStringLiteral("DELETE FROM ZEPErrors"));
  for (int n = 1; n <= 6; ++n) log(kBase + 70, 1, day + (n + 0.5) * kSecond);
  EXPECT_TRUE(events.GetRows(collection, 0, 4).isEmpty());
  EXPECT_TRUE(events.GetAll(collection).isEmpty());
}

// The list's order by number: the five-digit text, highest first; rows of one number keep their order.
TEST(EventCollectionOrder, SortsByTheNumbersTextHighestFirstKeepingTheOrderOfEqualNumbers) {
  const std::vector<int32_t> shown = {7, 120, 33, 7, 99999, 5, 123456, 61, 7, -1};
  // "99999" > "123456" > "00120" > "00061" > "00033" > "00007" (three times) > "00005" > "-0001"
  EXPECT_EQ(chronicler::EventCollection::byNumberText(shown), (std::vector<uint32_t>{4, 6, 1, 7, 2, 0, 3, 8, 5, 9}));
  EXPECT_TRUE(chronicler::EventCollection::byNumberText({}).empty());
}

TEST_F(EventLog, TheDateRangeTakesInTheWholeLastSecond) {
  // The end is 23:59:59. A row at end + 0.5 s is inside the range, and rows at end + 1 s and at
  // day - 0.001 s are outside.
  const double end = day + 86399 * kSecond;
  log(kBase + 1, 1, day);
  log(kBase + 2, 1, end + 0.5 * kSecond);
  log(kBase + 3, 1, end + 1.0 * kSecond);
  log(kBase + 4, 1, day - 0.001 * kSecond);
  Events events;
  EXPECT_EQ(numbers(events.GetData(day, end, 0, 0, chronicler::ALL_EVENTS, true)), (std::vector<int32_t>{1, 2}));
}

TEST_F(EventLog, AnEmptyLogGivesAnEmptyCollection) {
  Events events;
  EXPECT_TRUE(all(events).isEmpty());
  // A number range from 3 that is open above on an empty log also gives an empty result.
  EXPECT_TRUE(events.GetData(day, day + 1, 3, 0, chronicler::ALL_EVENTS, false).isEmpty());
}

// There is no text server until the first read makes one. A later Init replaces it with the given
// one.
TEST_F(EventLog, MakesItsTextServerWhenNoneWasGivenAndTakesALaterOne) {
  Events events;
  EXPECT_EQ(events.textServer(), nullptr);
  all(events);
  ASSERT_NE(events.textServer(), nullptr);
  auto given = std::make_shared<platform::TextServer>(0);
  events.Init(given);
  EXPECT_EQ(events.textServer(), given);
}

TEST_F(EventLog, TakesTheSessionStartFromTheLogOrTheClock) {
  {
    Events events;
    // With an empty log, the session start is the test database's fixed clock. Once a row at `day`
    // is logged, it is `day`.
    EXPECT_DOUBLE_EQ(events.SessionStarted(), StrongboxTestDatabase::kFixedNow);
  }
  log(kBase + 1, 1, day);
  Events events;
  EXPECT_DOUBLE_EQ(events.SessionStarted(), day);
}

TEST_F(EventLog, RaisesFailuresWithTheirTrail) {
  Events events;
  try {
    // A start of -262144 is accepted, but one lower raises Overflow with the GetData trail.
    events.GetData(day, day + 1, -262145, 0, chronicler::ALL_EVENTS, true);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), platform::RuntimeError::Overflow);
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Events::GetData")));
  }
  EXPECT_NO_THROW(events.GetData(day, day + 1, -262144, 0, chronicler::ALL_EVENTS, true));
  // A logged level of 300 is beyond the 0 to 255 of a uint8_t level, and the read fails with
  // Overflow.
  log(kBase + 1, 300, day);
  try {
    all(events);
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.number(), platform::RuntimeError::Overflow);
  }
  // With the languages path pointing at a missing file, the constructor fails, and its trail names
  // BuildErrorStringsRS.
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_LANGDB"), db.languagesPath() + "-none");
  try {
    Events missing;
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_TRUE(error.source().endsWith(QStringLiteral("|Events::BuildErrorStringsRS"))) << error.source().toStdString();
  }
}

}  // namespace
