#pragma once
// The values of a recordset's rows as they were read: the same number of values in every row, each
// a type byte and eight bytes (the number itself, or where a text or blob lies in one byte store).
// Rows are kept in blocks, so reading a large member allocates once per block (never per value) and
// never copies the rows read before. A store may give room only to some columns (those a walk reads):
// the others are absent in every row. A value put into one of them gives that row alone room for every
// column (a recordset reads the row it stands on whole, and a store of many rows is not copied for it);
// past a few such rows, every row is given room for every column.
#include "platform/db/growingarray.h"
#include "platform/db/statement.h"

#include <QVariant>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace platform::db {

class RowStore {
 public:
  // Which columns have room, and where each lies in a row. Stores of one query share theirs (an open
  // of a member read over and over then makes none).
  struct Layout {
    int columns = 0;
    std::vector<int> kept;    // per place in a row, its column (ascending)
    std::vector<int> slotOf;  // per column, its place in a row (-1: none)
  };
  // Only the listed columns (ascending) have room.
  static std::shared_ptr<const Layout> layoutOf(int columns, const std::vector<int>& kept);

  // Every column has room in every row.
  explicit RowStore(int columns = 0);
  // Only the listed columns (ascending) have room; the others are absent until given a value.
  RowStore(int columns, const std::vector<int>& kept);
  // The same, the columns given by a layout; a null layout gives every one of `columns` room.
  RowStore(std::shared_ptr<const Layout> layout, int columns);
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

  // Appends a row holding the statement's current row: each column that has room takes the result
  // column of its own number.
  void appendRow(sqlite3_stmt* stmt);
  // Appends a row holding the statement's current row when it shows the columns that have room, in
  // their order, as its first result columns.
  void appendKeptRow(sqlite3_stmt* stmt);
  // Appends a row of Nulls (in the columns that have room; the others are absent).
  void appendNullRow();
  // Puts the statement's result columns 0, 1, ... into the given columns of a row; a column without
  // room stays absent.
  void setColumns(int row, const std::vector<int>& columns, sqlite3_stmt* stmt);
  // Like setColumns, but only into columns that are absent, and making room for them.
  void setAbsentColumns(int row, const std::vector<int>& columns, sqlite3_stmt* stmt);
  void setNull(int row, int column);
  void set(int row, int column, const Statement::BoundValue& value);

  // Null is the variant holding nullptr; integers come back as int when they fit 32 bits.
  QVariant value(int row, int column) const;
  // A column of the row that was never read (absent values read as Null).
  bool isAbsent(int row, int column) const {
    const int slot = slotOf(column);
    if (slot < 0) return wideAbsent(row, column);
    return this->row(row).type[slot] == Absent;
  }
  // The value as it is bound to a statement (absent values as Null).
  Statement::BoundValue bound(int row, int column) const;
  // An integer value itself; 0 for any other value.
  int64_t integer(int row, int column) const {
    const int slot = slotOf(column);
    if (slot < 0) return wideInteger(row, column);
    const Row source = this->row(row);
    return source.type[slot] == Integer ? static_cast<int64_t>(source.payload[slot]) : 0;
  }
  // A number or Null as read, without making a variant: false for texts, blobs and absent values.
  // Integers are given as doubles, as the runtime's conversions take them.
  bool number(int row, int column, bool& null, double& number) const { return view(row).number(column, null, number); }
  // One row, for reading many of its columns in turn: valid until a row is added or a value put in.
  class RowView {
   public:
    bool number(int column, bool& null, double& number) const {
      const int slot = m_store->slotOf(column);
      if (slot < 0) return m_store->wideNumber(m_index, column, null, number);
      switch (m_row.type[slot]) {
        case Null: null = true; return true;
        case Integer: null = false; number = static_cast<double>(static_cast<int64_t>(m_row.payload[slot])); return true;
        case Real: null = false; number = std::bit_cast<double>(m_row.payload[slot]); return true;
        default: return false;
      }
    }

   private:
    friend class RowStore;
    struct Cells {
      uint64_t* payload;
      uint8_t* type;
    };
    RowView(const RowStore* store, int index, Cells row) : m_store(store), m_index(index), m_row(row) {}
    const RowStore* m_store;
    int m_index;
    Cells m_row;
  };
  RowView view(int row) const {
    const Row cells = this->row(row);
    return RowView(this, row, {cells.payload, cells.type});
  }
  // A text as read, without making a variant: false for any other value.
  bool text(int row, int column, QString& text) const {
    const int slot = slotOf(column);
    if (slot < 0) return wideText(row, column, text);
    const Row source = this->row(row);
    if (source.type[slot] != Text) return false;
    qsizetype length = 0;
    const char* data = bytesAt(source.payload[slot], length);
    text = QString::fromUtf8(data, length);
    return true;
  }
  // The column has room in every row.
  bool hasRoom(int column) const { return slotOf(column) >= 0; }
  // Rows given room for every column of their own (see above); past this many, every row is.
  static constexpr size_t kMostWideRows = 32;
  size_t wideRowCount() const { return m_wideRows.size(); }
  // The layout it was made with (null: every column has room).
  const std::shared_ptr<const Layout>& layout() const { return m_layout; }

 private:
  enum Type : uint8_t { Null, Integer, Real, Text, Blob, Absent };
  using Length = uint32_t;  // kept before each text or blob; the engine keeps none longer than 2 GB
  // The bytes of a text or blob kept at `payload`, and their length.
  const char* bytesAt(uint64_t payload, qsizetype& length) const {
    Length kept = 0;
    std::memcpy(&kept, m_bytes.data() + payload, sizeof kept);
    length = static_cast<qsizetype>(kept);
    return m_bytes.data() + payload + sizeof kept;
  }
  // One row's values: the eight bytes of each, and its type.
  struct Row {
    uint64_t* payload;
    uint8_t* type;
  };

  Row row(int index) const {
    uint64_t* block = m_blocks[static_cast<size_t>(index >> m_blockShift)].get();
    const size_t first = static_cast<size_t>(index & ((1 << m_blockShift) - 1)) * static_cast<size_t>(m_width);
    return Row{block + first, reinterpret_cast<uint8_t*>(block + m_blockCells) + first};
  }
  // Where a column's value lies in a row; -1: the column has no room.
  int slotOf(int column) const { return m_slotOf ? m_slotOf[column] : column; }
  // Where a column of a row is given a value: this store's row, or (for a column without room here)
  // the row's own row of the wide store, made on first use; or this store's row again after room
  // was made for every column.
  struct Place {
    RowStore* store;
    int row;
  };
  Place placeFor(int row, int column);
  void makeRoomForEveryColumn();
  // The row of the wide store holding this row's columns without room; -1: none.
  int wideRowOf(int row) const;
  bool wideAbsent(int row, int column) const;
  int64_t wideInteger(int row, int column) const;
  bool wideNumber(int row, int column, bool& null, double& number) const;
  bool wideText(int row, int column, QString& text) const;
  // Puts a value into a row of this store, the column having room here.
  void put(int row, int column, const Statement::BoundValue& value);
  void putNull(int row, int column);
  Row newRow();
  QVariant decode(Row source, int slot) const;
  void store(Row target, int slot, sqlite3_value* value);
  // A text or blob goes into the byte store behind its length; the answer is where.
  uint64_t keepBytes(const char* data, size_t length);
  // The bytes of a value that is replaced are no longer needed.
  void release(Row target, int slot);
  // Hands the blocks to this thread's spare blocks, as far as those take them.
  void releaseBlocks();
  // Texts read again leave their old bytes behind; a recordset walked for days must not grow for it.
  void compactWhenWasteful();

  int m_columns;
  int m_width;                             // values in a row: the columns that have room
  std::shared_ptr<const Layout> m_layout;  // null when every column has room
  const int* m_slotOf = nullptr;           // m_layout's, read on every value
  int m_rows = 0;
  int m_blockShift;     // rows per block: 1 << m_blockShift
  size_t m_blockCells;  // values per block
  // Each block: the eight bytes of its values, then their type bytes.
  std::vector<std::unique_ptr<uint64_t[]>> m_blocks;
  GrowingArray<char> m_bytes;
  size_t m_unusedBytes = 0;
  // The rows given room for every column of their own: their row in m_wide (every column has room
  // there; only the columns without room here are read from it), ascending by row.
  std::unique_ptr<RowStore> m_wide;
  std::vector<std::pair<int, int>> m_wideRows;
};

}  // namespace platform::db
