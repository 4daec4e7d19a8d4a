#pragma once
// Which result columns the walks over a query read, shared by every connection of the process to the
// same database file: a screen opening a new connection copies only those from its first open instead
// of every column of every row while it learns them again. What is kept is only a hint: a column read
// that was not learnt is still read from its table when asked (and then learnt here too), so a hint
// that is short, or from another moment, costs time and never a value. Beside them: how many rows the
// last open found and the bytes of their texts, so that a first open makes room for them at once.
//
// Kept per file (the engine's own name of the main database; temporary and in-memory databases share
// nothing), query text, kind of plan and schema version: column numbers mean the same columns only
// under one schema, and a newer schema's learning replaces an older one's.
#include <QString>
#include <cstdint>
#include <vector>

namespace platform::db {

class LearnedColumns {
 public:
  // The key of a query on a file; empty when the file shares nothing (a temporary or in-memory one).
  static QString key(const QString& file, const QString& sql, bool withKeys);
  struct Learnt {
    int64_t schemaVersion = -1;
    std::vector<int> columns;  // ascending; empty when none are known
    int rows = 0;
    size_t bytes = 0;
  };
  // What was learnt for the key under that schema version.
  static Learnt find(const QString& key, int64_t schemaVersion);
  // A walk under that schema version read the column.
  static void note(const QString& key, int64_t schemaVersion, int column);
  // An open under that schema version found that many rows with that many bytes of texts.
  static void noteSize(const QString& key, int64_t schemaVersion, int rows, size_t bytes);
};

}  // namespace platform::db
