#pragma once
// Statements the engine starts on a connection while the counter lives, with their texts as prepared.
#include "platform/db/connection.h"

#include <QStringList>
#include <sqlite3.h>

namespace platform::db::testing {

class StatementCounter {
 public:
  explicit StatementCounter(Connection& c) : m_db(c.handle()) {
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementCounter::count, this);
  }
  ~StatementCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
  StatementCounter(const StatementCounter&) = delete;
  StatementCounter& operator=(const StatementCounter&) = delete;
  int started = 0;
  QStringList texts;

 private:
  static int count(unsigned, void* counter, void*, void* text) {
    auto* self = static_cast<StatementCounter*>(counter);
    ++self->started;
    self->texts << QString::fromUtf8(static_cast<const char*>(text));
    return 0;
  }
  sqlite3* m_db;
};

}  // namespace platform::db::testing
