#include "platform/db/queryshape.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace platform::db {
namespace {

// Each source as "table alias" with a "?" for the outer side of a LEFT JOIN.
QStringList sourcesOf(const QueryShape& shape) {
  QStringList out;
  for (const auto& source : shape.sources())
    out << source.table + QLatin1Char(' ') + source.alias + (source.optional ? QStringLiteral("?") : QString());
  return out;
}

TEST(QueryShape, NamesEachTableOfTheFromClauseByItsAlias) {
  struct Case {
    const char* name;
    const char* sql;
    QStringList sources;
  };
  const Case cases[] = {
      {"comma list", "SELECT * FROM Results, Kits, Samples WHERE Results.Res_KitsID = Kits.Kits_ID",
       {"Results Results", "Kits Kits", "Samples Samples"}},
      {"self-join with aliases", "SELECT T.a, U.a FROM T INNER JOIN T AS U ON T.p = U.id", {"T T", "T U"}},
      {"alias without AS, quoted names", "SELECT x.a FROM \"My Table\" x LEFT JOIN Other ON x.id = Other.id",
       {"My Table x", "Other Other?"}},
      {"bracketed joins", "SELECT * FROM (Samples INNER JOIN (Kits INNER JOIN Results ON Kits.Kits_ID = "
                          "Results.Res_KitsID) ON Samples.Sam_ID = Results.Res_SamplesID) LEFT JOIN LISTests ON "
                          "Results.Res_ID = LISTests.LISTst_ResultsID ORDER BY 1",
       {"Samples Samples", "Kits Kits", "Results Results", "LISTests LISTests?"}},
      {"left join of a bracketed join", "SELECT * FROM A LEFT JOIN (B INNER JOIN C ON B.id = C.id) ON A.id = B.id",
       {"A A", "B B?", "C C?"}},
      {"sub-query", "SELECT s.x FROM (SELECT x FROM T) AS s, T", {" s", "T T"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto shape = QueryShape::parse(test.sql);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(sourcesOf(*shape), test.sources);
  }
}

TEST(QueryShape, ReadsTheSelectListAndTheJoinEqualities) {
  const auto shape = QueryShape::parse(
      "SELECT *, T.*, U.a AS b, U.c d, a + 1, count FROM T, T AS U WHERE T.p = U.id AND (U.q = T.r)");
  ASSERT_TRUE(shape.has_value());
  ASSERT_EQ(shape->items().size(), 6u);
  const auto& items = shape->items();
  EXPECT_TRUE(items[0].star && items[0].qualifier.isEmpty());
  EXPECT_TRUE(items[1].star && items[1].qualifier == "T");
  EXPECT_TRUE(!items[2].star && items[2].qualifier == "U");
  EXPECT_TRUE(!items[3].star && items[3].qualifier == "U");
  EXPECT_TRUE(items[4].qualifier.isEmpty() && items[5].qualifier.isEmpty());
  // Columns as they stand, told from expressions (whose result the engine may still give an origin).
  EXPECT_TRUE(items[2].column && items[3].column && items[5].column);
  EXPECT_FALSE(items[0].column || items[4].column);
  ASSERT_EQ(shape->equalities().size(), 2u);
  EXPECT_EQ(shape->equalities()[1].leftQualifier, "U");
  EXPECT_EQ(shape->equalities()[1].rightColumn, "r");
  EXPECT_EQ(shape->sourceByName("u"), 1);
}

TEST(QueryShape, RefusesQueriesWhoseRowsAreNoTableRows) {
  for (const char* sql : {"SELECT DISTINCT a FROM T", "SELECT a, count(*) FROM T GROUP BY a", "SELECT a FROM T UNION "
                          "SELECT a FROM U", "SELECT * FROM T RIGHT JOIN U ON T.id = U.id", "PRAGMA data_version",
                          "SELECT 1"}) {
    EXPECT_FALSE(QueryShape::parse(sql).has_value()) << sql;
  }
}

TEST(QueryShape, TellsAnItemThatIsAColumnFromAnExpression) {
  struct Case {
    const char* item;
    bool column;
  };
  const Case cases[] = {
      {"Res_ID", true},
      {"R.Res_ID", true},
      {"R.Res_ID AS Id", true},
      {"Res_ID Id", true},
      {"(SELECT Res_ID FROM Results ORDER BY Res_ID DESC LIMIT 1) AS LastId", false},
      {"(SELECT S2.Sam_ID FROM Samples S2 WHERE S2.Sam_AccessionNum = R.Res_ID) Twin", false},
      {"R.Res_ID + 0", false},
      {"max(R.Res_ID)", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.item);
    const auto shape = QueryShape::parse(QStringLiteral("SELECT %1 FROM Results R").arg(test.item));
    ASSERT_TRUE(shape.has_value());
    ASSERT_EQ(shape->items().size(), 1u);
    EXPECT_EQ(shape->items()[0].column, test.column);
  }
}

TEST(QueryShape, SeesAnOrderOrALimitOfTheQueryItselfOnly) {
  struct Case {
    const char* sql;
    bool ordered, limited;
  };
  const Case cases[] = {
      {"SELECT * FROM Samples", false, false},
      {"SELECT * FROM Samples ORDER BY 1", true, false},
      {"SELECT * FROM Samples LIMIT 2", false, true},
      {"SELECT * FROM Samples limit 2 offset 1", false, true},
      {"SELECT * FROM Samples ORDER BY Sam_ID LIMIT 2", true, true},
      {"SELECT * FROM Samples WHERE Sam_ID IN (SELECT Res_SamplesID FROM Results ORDER BY Res_ID LIMIT 3)", false,
       false},
      {"SELECT * FROM Samples WHERE Sam_AccessionNum = 'ORDER BY LIMIT'", false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.sql);
    const auto shape = QueryShape::parse(test.sql);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->ordered(), test.ordered);
    EXPECT_EQ(shape->limited(), test.limited);
  }
}

}  // namespace
}  // namespace platform::db
