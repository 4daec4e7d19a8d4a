/*
 * Checks how SqlScript splits a script into definitions and stored queries. The text before the
 * first "-- query:" line stays as definitions, comments included. Each such line opens a stored
 * query named by the rest of the line, trimmed, and its SQL runs to the next marker. Blocks
 * without a name or without SQL, and a name repeated in any case, are refused with
 * InvalidProcedureCall.
 */
#include "schema/sqlscript.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::testing::expectedError;
using schema::SqlScript;

TEST(SqlScript, SplitsDefinitionsFromStoredQueries) {
  // The comment line under the marker and the closing semicolon are left out of the SQL, and "
  // qrySecond  " is trimmed. The line break and indentation inside "SELECT x\n  FROM A" are kept.
  const SqlScript script(QStringLiteral("CREATE TABLE A (x INTEGER);\n"
                                        "-- a comment of the definitions\n"
                                        "-- query: qryFirst\n"
                                        "-- what it does\n"
                                        "SELECT x\n"
                                        "  FROM A;\n"
                                        "\n"
                                        "-- query:   qrySecond  \n"
                                        "DELETE FROM A WHERE x = :Value\n"));
  EXPECT_TRUE(script.definitions().contains(QLatin1String("CREATE TABLE A")));
  EXPECT_TRUE(script.definitions().contains(QLatin1String("a comment of the definitions")));
  EXPECT_FALSE(script.definitions().contains(QLatin1String("SELECT")));
  ASSERT_EQ(script.storedQueries().size(), 2);
  EXPECT_EQ(script.storedQueries()[0].name, QStringLiteral("qryFirst"));
  EXPECT_EQ(script.storedQueries()[0].sql, QStringLiteral("SELECT x\n  FROM A"));
  EXPECT_EQ(script.storedQueries()[1].name, QStringLiteral("qrySecond"));
  EXPECT_EQ(script.storedQueries()[1].sql, QStringLiteral("DELETE FROM A WHERE x = :Value"));
}

TEST(SqlScript, TextWithoutQueriesIsAllDefinitions) {
  // Without a colon after "query" the line is an ordinary comment, so the whole text comes back
  // unchanged as definitions.
  const QString text = QStringLiteral("CREATE TABLE A (x INTEGER);\n-- query mentioned in passing: no block\n");
  const SqlScript script(text);
  EXPECT_EQ(script.definitions(), text);
  EXPECT_TRUE(script.storedQueries().isEmpty());
}

TEST(SqlScript, RefusesMalformedBlocks) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"block without a name", "-- query:\nSELECT 1\n"},
      {"block without SQL", "-- query: qryEmpty\n-- only a comment\n;\n"},
      {"name used twice, whatever the case", "-- query: qryA\nSELECT 1\n-- query: QRYa\nSELECT 2\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expectedError([&] { SqlScript script{QString::fromLatin1(c.text)}; }, std::string(c.what) + ": accepted")
                  .number(),
              platform::RuntimeError::InvalidProcedureCall)
        << c.what;
  }
}

}  // namespace
