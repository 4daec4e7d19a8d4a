#pragma once
// The plain-sqlite3 side of a benchmark: a fixed list of statements prepared once and run in order,
// each given as many of the values ?1, ?2, ... as it has parameters.
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace benchsupport {

class PlainStatements {
 public:
  PlainStatements(sqlite3* db, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, text, -1, &statement, nullptr);
      m_statements.push_back(statement);
    }
  }
  ~PlainStatements() {
    for (sqlite3_stmt* statement : m_statements) sqlite3_finalize(statement);
  }
  PlainStatements(const PlainStatements&) = delete;
  PlainStatements& operator=(const PlainStatements&) = delete;

  // Runs every statement to its end (reading the rows of a query) with the values bound.
  void run(std::initializer_list<int64_t> values) {
    for (sqlite3_stmt* statement : m_statements) {
      const int parameters = sqlite3_bind_parameter_count(statement);
      int index = 1;
      for (int64_t value : values)
        if (index <= parameters) sqlite3_bind_int64(statement, index++, value);
      while (sqlite3_step(statement) == SQLITE_ROW) {
      }
      sqlite3_reset(statement);
    }
  }

 private:
  std::vector<sqlite3_stmt*> m_statements;
};

}  // namespace benchsupport
