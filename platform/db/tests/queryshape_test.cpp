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

}  // namespace
}  // namespace platform::db
