// The text rules of an export row, each from a table of cases.
#include <gtest/gtest.h>

#include "programs/export/exportrow.h"
#include "programs/export/exportrowrules.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace outfeed {
namespace {


TEST(ExportRowRules, CupNumbersAreThreeDigitsAndCupZeroIsEmpty) {
  const struct { int cup; const char* text; } cases[] = {{0, ""}, {7, "007"}, {42, "042"}, {123, "123"}, {1234, "1234"}, {-5, "-005"}, {-1234, "-1234"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cup);
    EXPECT_EQ(CupText(c.cup), QString::fromLatin1(c.text));
  }
}

TEST(ExportRowRules, PatientNamesJoinWithACommaOnlyWhenBothPartsAreThere) {
  const struct { const char* last; const char* first; const char* name; } cases[] = {
      {"DOE", "JOHN", "DOE, JOHN"}, {"DOE", "", "DOE"}, {"DOE", "   ", "DOE"}, {"", "JOHN", "JOHN"}, {" ", " ", ""},
      {"O'Brien", "Ann", "O'Brien, Ann"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PatientName(QString::fromLatin1(c.last), QString::fromLatin1(c.first)), QString::fromLatin1(c.name));
  }
}

TEST(ExportRowRules, FlagsAreFittedIntoFourteenCharactersByWholeFlags) {
  const struct { const char* result; const char* flags; const char* shown; } cases[] = {
      {"45.2", "HI,QC,EXP", "45.2-HI,QC,EXP"},      // the whole list needs exactly the room
      {"1234.56", "HI,QC,EXP", "1234.56-HI,QC"},    // cut at the last comma that fits
      {"123456.7", "HI,QC,EXP", "123456.7-HI,QC"},  // room 6: the cut at the last comma just fits
      {"1234567.8", "HI,QC,EXP", "1234567.8-HI"},   // room 5: the cut moves to the comma before
      {"12345678.9", "HI,QC", "12345678.9-HI"},     // room 4, the least room that takes flags
      {"12345678901", "HI", "12345678901"},         // 11 characters: room 3, below 4
      {"1.5", "", "1.5"},                           // no flags
      {"123456789", "HIGH", "123456789-HIGH"},      // no comma, fits exactly
      {"1234567890", "HIGH", "1234567890"},         // no comma, does not fit
      {"1234567890", "VERYLONG,HI", "1234567890"},  // no cut fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.result) + " " + c.flags);
    EXPECT_EQ(FitFlags(QString::fromLatin1(c.result), QString::fromLatin1(c.flags)), QString::fromLatin1(c.shown));
  }
}

TEST(ExportRowRules, PrefixAndDecimalConventionOfTheUnformattedResult) {
  const struct { const char* text; globals::enumDecimalFormat format; const char* prefix; const char* value; } cases[] = {
      {"<0.10", globals::US_DECIMAL, "<", "0.10"},
      {">100", globals::US_DECIMAL, ">", "100"},
      {"12.5", globals::US_DECIMAL, "", "12.5"},
      {"1234,5", globals::EUROPEAN_DECIMAL, "", "1234.5"},
      {"<0,10", globals::EUROPEAN_DECIMAL, "<", "0.10"},
      {"Not reportable", globals::US_DECIMAL, "", "Not reportable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SplitResult split = SplitPrefix(QString::fromLatin1(c.text));
    EXPECT_EQ(split.sPrefix, QString::fromLatin1(c.prefix));
    EXPECT_EQ(UnformattedResult(split.sValue, c.format), QString::fromLatin1(c.value));
  }
}

TEST(ExportRowRules, GroupingSeparatorsDependOnTheNumberFormat) {
  EXPECT_EQ(RemoveGroupingSeparators(QStringLiteral("1.234,5"), globals::EUROPEAN_DECIMAL), QStringLiteral("1234,5"));
  EXPECT_EQ(RemoveGroupingSeparators(QStringLiteral("1,234.5"), globals::US_DECIMAL), QStringLiteral("1234.5"));
}

TEST(ExportList, SortsAscendingWithCaseIgnoredAndKeepsEqualKeysInGatheringOrder) {
  const struct {
    const char* what;
    QStringList keys;  // each row's key; the row's own text in another column tells the rows apart
    QStringList order;
  } cases[] = {
      {"ASCII names", {"smith", "Brown", "SMITH", "brown", "Ann", "b", "", "Smith, Al"},
       {"", "Ann", "b", "Brown", "brown", "smith", "SMITH", "Smith, Al"}},
      // Signs between the upper and the lower case letters go before the letters: case folds to lower.
      {"signs between the cases", {"a_b", "A1", "a[", "aZ", "a", "A"}, {"a", "A", "A1", "a[", "a_b", "aZ"}},
      {"the same with a letter beyond ASCII", {"a_b", "A1", "a[", "aZ", "a", "A", "a\u00e0"},
       {"a", "A", "A1", "a[", "a_b", "aZ", "a\u00e0"}},
      {"dates and times", {"2026/03/14 10:00:05", "2026/03/13 23:59:59", "2026/03/14 10:00:05", "2026/03/14 09:59:59"},
       {"2026/03/13 23:59:59", "2026/03/14 09:59:59", "2026/03/14 10:00:05", "2026/03/14 10:00:05"}},
      {"letters beyond ASCII", {"\u00e9clair", "zed", "\u00c9CLAIR", "apple", "Zed", "\u00c5s"},
       {"apple", "zed", "Zed", "\u00c5s", "\u00e9clair", "\u00c9CLAIR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportList list;
    for (qsizetype i = 0; i < c.keys.size(); ++i) {
      ExportRow& row = list.Add();
      row[COL_NAME] = c.keys[i];
      row[COL_CPS] = QString::number(i);
    }
    list.Sort(COL_NAME);
    QStringList keys, places;
    for (const ExportRow& row : list.Rows()) {
      keys << row[COL_NAME];
      places << row[COL_CPS];
    }
    EXPECT_EQ(keys, c.order);
    // Equal keys (case ignored) keep their gathering order, and every row stays whole.
    for (qsizetype i = 0; i < keys.size(); ++i) EXPECT_EQ(c.keys.at(places[i].toInt()), keys[i]);
    for (qsizetype i = 1; i < keys.size(); ++i)
      if (QString::compare(keys[i - 1], keys[i], Qt::CaseInsensitive) == 0) {
        EXPECT_LT(places[i - 1].toInt(), places[i].toInt());
      }
  }
}

// A list of several blocks of rows, sorted: each row lands in the place a stable sort of its key gives it,
// whole (its other texts with it), whichever block it stood in and goes to; rows past the end are none.
TEST(ExportList, SortsRowsAcrossItsBlocksAsAStableSortWould) {
  const struct {
    const char* what;
    int rows;
    bool ascii;
  } cases[] = {{"none", 0, true},
               {"one block, part filled", ExportList::kRowsPerBlock - 1, true},
               {"exactly two blocks", 2 * ExportList::kRowsPerBlock, true},
               {"three blocks and a part", 3 * ExportList::kRowsPerBlock + 5, true},
               {"three blocks and a part, a key beyond ASCII", 3 * ExportList::kRowsPerBlock + 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportList list;
    std::vector<std::pair<QString, int>> expected;
    for (int i = 0; i < c.rows; ++i) {
      // Keys repeat with their case changed and in a scrambled order, so that equal keys stand in
      // different blocks and most rows move.
      const int k = (i * 37) % 53;
      QString key = QStringLiteral("%1name%2").arg(i % 2 ? QStringLiteral("N") : QStringLiteral("n")).arg(k, 2, 10, QLatin1Char('0'));
      if (!c.ascii && i == c.rows / 2) key += QChar(0x00e9);
      ExportRow& row = list.Add();
      row[COL_NAME] = key;
      row[COL_CPS] = QString::number(i);
      row.bIncomplete = i % 3 == 0;
      expected.emplace_back(key, i);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    list.Sort(COL_NAME);
    ASSERT_EQ(list.Count(), c.rows);
    int place = 0;
    for (const ExportRow& row : list.Rows()) {
      ASSERT_LT(place, c.rows);
      const auto& [key, from] = expected[static_cast<size_t>(place)];
      EXPECT_EQ(row[COL_NAME], key) << "place " << place;
      EXPECT_EQ(row[COL_CPS], QString::number(from)) << "place " << place;
      EXPECT_EQ(row.bIncomplete, from % 3 == 0) << "place " << place;
      ++place;
    }
    EXPECT_EQ(place, c.rows);
    EXPECT_THROW(list.At(c.rows), std::out_of_range);
    EXPECT_THROW(list.At(-1), std::out_of_range);
  }
}

TEST(ExportList, ClearedListTakesNewRowsFromTheStart) {
  ExportList list;
  for (int i = 0; i < ExportList::kRowsPerBlock + 3; ++i) list.Add()[COL_CPS] = QString::number(i);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Rows().empty());
  ExportRow& fresh = list.Add();
  EXPECT_TRUE(fresh[COL_CPS].isEmpty());
  EXPECT_FALSE(fresh.bIncomplete);
  EXPECT_EQ(&list.At(0), &fresh);
  EXPECT_EQ(list.Rows().size(), 1u);
}

}  // namespace
}  // namespace outfeed
