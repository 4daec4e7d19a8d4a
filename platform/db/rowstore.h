#pragma once
// The values of a recordset's rows as they were read: the same number of values in every row, each
// a type byte and eight bytes (the number itself, or where a text or blob lies in one byte store).
// Rows are kept in blocks, so reading a large member allocates once per block (never per value) and
// never copies the rows read before.
#include "platform/db/statement.h"

#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace platform::db {

class RowStore {
 public:
  explicit RowStore(int columns = 0);
  ~RowStore();
  RowStore(RowStore&& other) noexcept;
  RowStore& operator=(RowStore&& other) noexcept;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  int columnCount() const { return m_columns; }
  int rowCount() const { return m_rows; }
  // The bytes its texts and blobs take.
  size_t textBytes() const { return m_bytes.size(); }
  void reserveTextBytes(size_t bytes) { m_bytes.reserve(bytes); }

  // Appends a row holding the first columnCount() result columns of the statement's current row.
  void appendRow(sqlite3_stmt* stmt);
  // Appends a row holding the listed result columns (ascending) of the statement's current row; the
  // others are absent until set.
  void appendRow(sqlite3_stmt* stmt, const std::vector<int>& columns);
  // Appends a row of Nulls.
  void appendNullRow();
  // Puts the statement's result columns 0, 1, ... into the given columns of a row.
  void setColumns(int row, const std::vector<int>& columns, sqlite3_stmt* stmt);
  // Like setColumns, but only into columns that are absent.
  void setAbsentColumns(int row, const std::vector<int>& columns, sqlite3_stmt* stmt);
  void setNull(int row, int column);
  void set(int row, int column, const Statement::BoundValue& value);

  // Null is the variant holding nullptr; integers come back as int when they fit 32 bits.
  QVariant value(int row, int column) const;
  // A column of the row that was never read (absent values read as Null).
  bool isAbsent(int row, int column) const { return this->row(row).type[column] == Absent; }
  // The value as it is bound to a statement (absent values as Null).
  Statement::BoundValue bound(int row, int column) const;
  // An integer value itself; 0 for any other value.
  int64_t integer(int row, int column) const;

 private:
  enum Type : uint8_t { Null, Integer, Real, Text, Blob, Absent };
  // One row's values: the eight bytes of each, and its type.
  struct Row {
    uint64_t* payload;
    uint8_t* type;
  };

  Row row(int index) const;
  Row newRow();
  void store(Row target, int column, sqlite3_value* value);
  // A text or blob goes into the byte store behind its length; the answer is where.
  uint64_t keepBytes(const char* data, size_t length);
  // The bytes of a value that is replaced are no longer needed.
  void release(Row target, int column);
  // Hands the blocks to this thread's spare blocks, as far as those take them.
  void releaseBlocks();
  // Texts read again leave their old bytes behind; a recordset walked for days must not grow for it.
  void compactWhenWasteful();

  int m_columns;
  int m_rows = 0;
  int m_blockShift;     // rows per block: 1 << m_blockShift
  size_t m_blockCells;  // values per block
  // Each block: the eight bytes of its values, then their type bytes.
  std::vector<std::unique_ptr<uint64_t[]>> m_blocks;
  std::string m_bytes;
  size_t m_unusedBytes = 0;
};

}  // namespace platform::db
