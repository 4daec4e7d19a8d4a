// Every reader of a row's fields meets every kind of stored value: Null is the field's unset value, a
// number or text is taken as it is stored, a number held as text is converted, and a text that is no
// number is refused with a type mismatch.
#include "platform/db/rowfields.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <optional>

namespace platform::db {
namespace {

class Row {
 public:
  explicit Row(const char* expression) {
    sqlite3_open(":memory:", &m_db);
    m_statement.emplace(m_db, QStringLiteral("SELECT %1").arg(QString::fromUtf8(expression)));
    EXPECT_TRUE(m_statement->step()) << expression;
  }
  ~Row() {
    m_statement.reset();
    sqlite3_close(m_db);
  }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  const Statement& operator*() const { return *m_statement; }

 private:
  sqlite3* m_db = nullptr;
  std::optional<Statement> m_statement;
};

TEST(RowFields, ReadEveryKindOfStoredValue) {
  const struct {
    const char* column;
    int32_t asLong;
    int16_t asInteger;
    double asDouble;
    QString asText;
    bool asBoolean;
    bool null;
  } cases[] = {
      {"NULL", 0, 0, 0.0, "", false, true},
      {"42", 42, 42, 42.0, "42", true, false},
      {"-1", -1, -1, -1.0, "-1", true, false},
      {"0", 0, 0, 0.0, "0", false, false},
      {"2.5", 2, 2, 2.5, "2.5", true, false},  // rounded half to even, as the runtime rounded
      {"3.5", 4, 4, 3.5, "3.5", true, false},
      {"'17'", 17, 17, 17.0, "17", true, false},
      {"' 8.25 '", 8, 8, 8.25, " 8.25 ", true, false},
      {"'Müller'", 0, 0, 0.0, "Müller", false, false},  // the numbers of a text: see the next test
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const Row row(c.column);
    EXPECT_EQ(RowFields::textOf(*row, 0), c.asText);
    EXPECT_EQ(RowFields::isNull(*row, 0), c.null);
    if (QString::fromUtf8(c.column).contains(QStringLiteral("Müller"))) continue;
    EXPECT_EQ(RowFields::longOf(*row, 0), c.asLong);
    EXPECT_EQ(RowFields::integerOf(*row, 0), c.asInteger);
    EXPECT_DOUBLE_EQ(RowFields::doubleOf(*row, 0), c.asDouble);
    EXPECT_EQ(RowFields::booleanOf(*row, 0), c.asBoolean);
  }
}

TEST(RowFields, RefuseATextThatIsNoNumberAndANumberTooLargeForTheField) {
  const Row text("'Müller'");
  for (const auto& read : std::initializer_list<std::function<void()>>{
           [&] { RowFields::longOf(*text, 0); }, [&] { RowFields::integerOf(*text, 0); },
           [&] { RowFields::doubleOf(*text, 0); }, [&] { RowFields::booleanOf(*text, 0); }})
    EXPECT_EQ(testing::expectedError(read).number(), RuntimeError::TypeMismatch);
  const Row large("40000");
  EXPECT_EQ(RowFields::longOf(*large, 0), 40000);
  EXPECT_EQ(testing::expectedError([&] { RowFields::integerOf(*large, 0); }).number(),
            RuntimeError::Overflow);
}

}  // namespace
}  // namespace platform::db
