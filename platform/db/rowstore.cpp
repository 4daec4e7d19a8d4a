/*
 * Holds a recordset's rows as cells, each a 64-bit payload and a type byte, kept in blocks of 8192
 * cells; a wider row gets a block of its own size. Texts and blobs go into one byte arena behind a
 * length prefix, and the payload holds their offset. With a Layout only the kept columns have a
 * slot. A column without one is written into that row's own full-width row in a second store
 * (m_wide). Past kMostWideRows such rows the whole store is widened so that every column has a
 * slot. Replaced texts leave dead bytes that compactWhenWasteful reclaims. Blocks let go of go to
 * a per-thread pool for the next store.
 */
#include "platform/db/rowstore.h"

#include "platform/core/variantconvert.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace platform::db {

namespace {
constexpr unsigned kValuesPerBlock = 8192;  // 72 KB a block
constexpr size_t kWasteBeforeCompacting = 1024 * 1024;
// 8192 payload words and 8192 type bytes, which take 1024 more words: 9216 words, 73728 bytes.
constexpr size_t kBlockWords = kValuesPerBlock + kValuesPerBlock / 8;

// Blocks that stores of this thread let go, kept for the next store: a member read again (or the next
// large one) finds its memory ready instead of having the system hand out and clear fresh pages.
struct SpareBlocks {
  static constexpr size_t kMost = 256;  // 18 MB
  std::vector<std::unique_ptr<uint64_t[]>> blocks;
  // The emptied lists of blocks too: a store of a few rows would otherwise make one on every open.
  static constexpr size_t kMostLists = 64;
  std::vector<std::vector<std::unique_ptr<uint64_t[]>>> lists;
  ~SpareBlocks() { gone = true; }
  // Stores that outlive this thread's spare blocks (static ones at exit) free their blocks.
  static thread_local bool gone;
};
thread_local bool SpareBlocks::gone = false;
thread_local SpareBlocks spare;
}  // namespace

// Example: 5 columns with kept {0, 3} give slotOf {0, -1, -1, 1, -1}; -1 marks a column with no
// slot of its own.
std::shared_ptr<const RowStore::Layout> RowStore::layoutOf(int columns, const std::vector<int>& kept) {
  auto layout = std::make_shared<Layout>();
  layout->columns = columns;
  layout->kept = kept;
  layout->slotOf.assign(static_cast<size_t>(columns), -1);
  for (size_t slot = 0; slot < kept.size(); ++slot) layout->slotOf[static_cast<size_t>(kept[slot])] = static_cast<int>(slot);
  return layout;
}

RowStore::RowStore(int columns) : m_columns(columns), m_width(columns) {
  // As many rows to a block as fit in a block's values, a power of two; at least one.
  const auto valuesPerRow = static_cast<unsigned>(std::max(m_width, 1));
  // Rows per block is the largest power of two not above 8192 / width. Width 10 gives 819,
  // bit_width 10, shift 9, so 512 rows and 5120 cells. A row wider than 8192 values gets shift 0,
  // one row per block and blockCells above kValuesPerBlock.
  m_blockShift = valuesPerRow > kValuesPerBlock ? 0 : std::bit_width(kValuesPerBlock / valuesPerRow) - 1;
  m_blockCells = static_cast<size_t>(m_width) << m_blockShift;
}

RowStore::RowStore(int columns, const std::vector<int>& kept) : RowStore(layoutOf(columns, kept), columns) {}

RowStore::RowStore(std::shared_ptr<const Layout> layout, int columns)
    : RowStore(layout ? static_cast<int>(layout->kept.size()) : columns) {
  // The width is the count of kept columns, while m_columns stays the full count that wide rows
  // and widening use.
  m_columns = columns;
  if (!layout) return;
  m_layout = std::move(layout);
  // The slot map points into the shared layout, which m_layout keeps alive.
  m_slotOf = m_layout->slotOf.data();
}

RowStore::~RowStore() { releaseBlocks(); }

// Starting as an empty store with no block capacity makes the release in the assignment do
// nothing.
RowStore::RowStore(RowStore&& other) noexcept : RowStore(0) { *this = std::move(other); }

RowStore& RowStore::operator=(RowStore&& other) noexcept {
  if (this == &other) return *this;
  // This store's own blocks go to the thread's pool before the other's take their place.
  releaseBlocks();
  m_columns = other.m_columns;
  m_width = other.m_width;
  m_layout = std::move(other.m_layout);
  m_slotOf = other.m_slotOf;
  m_rows = other.m_rows;
  m_blockShift = other.m_blockShift;
  m_blockCells = other.m_blockCells;
  m_blocks = std::move(other.m_blocks);
  m_bytes = std::move(other.m_bytes);
  m_unusedBytes = other.m_unusedBytes;
  m_wide = std::move(other.m_wide);
  m_wideRows = std::move(other.m_wideRows);
  // The other is left with no rows, blocks, wide rows or slot map, so its destructor gives nothing
  // back.
  other.m_wideRows.clear();
  other.m_slotOf = nullptr;
  other.m_blocks.clear();
  other.m_rows = 0;
  return *this;
}

void RowStore::releaseBlocks() {
  if (m_blocks.capacity() == 0) return;  // the usual case of a store moved from or never filled
  // Only standard-size blocks are pooled, at most 256; oversized ones and those past the limit are
  // freed by the clear below.
  if (!SpareBlocks::gone && m_blockCells <= kValuesPerBlock)
    for (auto& block : m_blocks)
      if (spare.blocks.size() < SpareBlocks::kMost) spare.blocks.push_back(std::move(block));
  m_blocks.clear();
  if (!SpareBlocks::gone && m_blocks.capacity() > 0 && spare.lists.size() < SpareBlocks::kMostLists)
    spare.lists.push_back(std::move(m_blocks));
  m_blocks.clear();  // a moved-from list is valid but unspecified
}

RowStore::Row RowStore::newRow() {
  // A row needs a new block when its index is a multiple of the rows per block. With shift 9, row
  // 512 asks for block 1 while only block 0 exists.
  if ((m_rows >> m_blockShift) == static_cast<int>(m_blocks.size())) {
    // A store with no list capacity yet first takes a pooled empty list.
    if (m_blocks.capacity() == 0 && !SpareBlocks::gone && !spare.lists.empty()) {
      m_blocks = std::move(spare.lists.back());
      spare.lists.pop_back();
    }
    // Every block has room for the most values a block holds, so that any store can take a spare
    // one; only a row wider than that makes a block of its own size.
    if (m_blockCells > kValuesPerBlock) {
      // m_blockCells payload words, plus one type byte per cell rounded up to whole words.
      m_blocks.push_back(std::make_unique_for_overwrite<uint64_t[]>(m_blockCells + (m_blockCells + 7) / 8));
    } else if (!SpareBlocks::gone && !spare.blocks.empty()) {
      m_blocks.push_back(std::move(spare.blocks.back()));
      spare.blocks.pop_back();
    } else {
      // make_unique_for_overwrite leaves the words unset; every caller of newRow here writes the
      // row's type bytes itself.
      m_blocks.push_back(std::make_unique_for_overwrite<uint64_t[]>(kBlockWords));
    }
  }
  return row(m_rows++);
}

uint64_t RowStore::keepBytes(const char* data, size_t length) {
  // The payload is this offset into the arena rather than a pointer, so it stays valid as the
  // arena grows.
  const uint64_t offset = m_bytes.size();
  const auto prefix = static_cast<Length>(length);
  char* target = m_bytes.extend(sizeof prefix + length);
  std::memcpy(target, &prefix, sizeof prefix);
  // An empty text or blob keeps only its prefix; the copy is skipped, since the engine may hand a
  // null pointer for zero bytes.
  if (length > 0) std::memcpy(target + sizeof prefix, data, length);
  return offset;
}

inline void RowStore::store(Row target, int slot, sqlite3_value* value) {
  uint64_t& payload = target.payload[slot];
  uint8_t& type = target.type[slot];
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      type = Integer;
      payload = static_cast<uint64_t>(sqlite3_value_int64(value));
      return;
    case SQLITE_FLOAT:
      type = Real;
      payload = std::bit_cast<uint64_t>(sqlite3_value_double(value));
      return;
    case SQLITE_TEXT: {
      // The text is asked for before its byte count, the order SQLite needs so that the count
      // matches the UTF-8 text returned.
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      type = Text;
      payload = keepBytes(text, static_cast<size_t>(sqlite3_value_bytes(value)));
      return;
    }
    case SQLITE_BLOB: {
      const char* data = static_cast<const char*>(sqlite3_value_blob(value));
      type = Blob;
      payload = keepBytes(data, static_cast<size_t>(sqlite3_value_bytes(value)));
      return;
    }
    // SQLITE_NULL lands here; the payload is left as it was.
    default: type = Null;
  }
}

void RowStore::appendRow(sqlite3_stmt* stmt) {
  const Row target = newRow();
  // One call into the engine's statement per column; the value accessors after it are cheap.
  if (!m_layout) {
    // Without a layout, slot and statement column are the same.
    for (int c = 0; c < m_width; ++c) store(target, c, sqlite3_column_value(stmt, c));
  } else {
    const int* kept = m_layout->kept.data();
    // Slot k takes statement column kept[k], so kept {0, 3} copies columns 0 and 3 into slots 0
    // and 1.
    for (int slot = 0; slot < m_width; ++slot) store(target, slot, sqlite3_column_value(stmt, kept[slot]));
  }
}

void RowStore::appendKeptRow(sqlite3_stmt* stmt) {
  const Row target = newRow();
  // The statement already selects only the kept columns, in slot order.
  for (int slot = 0; slot < m_width; ++slot) store(target, slot, sqlite3_column_value(stmt, slot));
}

void RowStore::appendNullRow() {
  const Row target = newRow();
  // Only the types are written; the payload of a Null cell has no meaning.
  std::fill_n(target.type, m_width, static_cast<uint8_t>(Null));
}

void RowStore::setColumns(int index, const std::vector<int>& columns, sqlite3_stmt* stmt) {
  const Row target = row(index);
  // The row's wide row is looked up once for all the columns.
  const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
  for (size_t k = 0; k < columns.size(); ++k) {
    const int slot = slotOf(columns[k]);
    // A column without a slot is written only when this row already has a wide row; otherwise its
    // value is skipped.
    if (slot < 0 && wide < 0) continue;
    RowStore& into = slot < 0 ? *m_wide : *this;
    const Row cells = slot < 0 ? m_wide->row(wide) : target;
    // The wide store has no layout, so there each column is its own slot.
    const int at = slot < 0 ? columns[k] : slot;
    // release counts the old text's bytes as dead before store replaces the offset.
    into.release(cells, at);
    into.store(cells, at, sqlite3_column_value(stmt, static_cast<int>(k)));
  }
  compactWhenWasteful();
  // The wide store keeps its own arena, so it is compacted on its own.
  if (wide >= 0) m_wide->compactWhenWasteful();
}

void RowStore::setAbsentColumns(int index, const std::vector<int>& columns, sqlite3_stmt* stmt) {
  for (size_t k = 0; k < columns.size(); ++k) {
    // Unlike setColumns, placeFor makes room for a column without a slot, creating a wide row or
    // widening the whole store.
    const Place place = placeFor(index, columns[k]);
    const int slot = place.store->slotOf(columns[k]);
    const Row target = place.store->row(place.row);
    // Only cells still Absent are filled, so a value already on the row is kept.
    if (target.type[slot] == Absent) place.store->store(target, slot, sqlite3_column_value(stmt, static_cast<int>(k)));
  }
}

int RowStore::wideRowOf(int index) const {
  // m_wideRows is sorted by row index; no pair for that index sorts below (index, 0), so
  // lower_bound lands on it when it is there.
  const auto at = std::lower_bound(m_wideRows.begin(), m_wideRows.end(), std::pair(index, 0));
  return at != m_wideRows.end() && at->first == index ? at->second : -1;
}

bool RowStore::wideAbsent(int index, int column) const {
  const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
  // With no wide row the column counts as absent.
  return wide < 0 || m_wide->row(wide).type[column] == Absent;
}

int64_t RowStore::wideInteger(int index, int column) const {
  const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
  return wide < 0 ? 0 : m_wide->integer(wide, column);
}

bool RowStore::wideNumber(int index, int column, bool& null, double& number) const {
  const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
  return wide >= 0 && m_wide->number(wide, column, null, number);
}

bool RowStore::wideText(int index, int column, QString& text) const {
  const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
  return wide >= 0 && m_wide->text(wide, column, text);
}

RowStore::Place RowStore::placeFor(int index, int column) {
  // A column with a slot is always placed here, even when the row also has a wide row.
  if (slotOf(column) >= 0) return {this, index};
  const int wide = wideRowOf(index);
  if (wide >= 0) return {m_wide.get(), wide};
  // At kMostWideRows wide rows, one full-width store takes the place of adding more of them.
  if (m_wideRows.size() >= kMostWideRows) {
    makeRoomForEveryColumn();
    return {this, index};
  }
  // The wide store is created on first need, full width and without a layout.
  if (!m_wide) m_wide = std::make_unique<RowStore>(m_columns);
  const Row added = m_wide->newRow();
  // A fresh wide row starts all Absent, so setAbsentColumns fills it and wideAbsent reports its
  // columns as not read.
  std::fill_n(added.type, m_columns, static_cast<uint8_t>(Absent));
  const int row = m_wide->m_rows - 1;
  // Inserted at its sorted place, which the binary search in wideRowOf relies on.
  m_wideRows.insert(std::lower_bound(m_wideRows.begin(), m_wideRows.end(), std::pair(index, 0)), {index, row});
  return {m_wide.get(), row};
}

void RowStore::makeRoomForEveryColumn() {
  RowStore wide(m_columns);
  // The arena moves as a whole, so offsets copied from kept slots stay valid, and its dead-byte
  // count goes with it.
  wide.m_bytes = std::move(m_bytes);
  wide.m_unusedBytes = m_unusedBytes;
  for (int index = 0; index < m_rows; ++index) {
    const Row from = row(index);
    const Row to = wide.newRow();
    // Columns this store had no slot for start Absent.
    std::fill_n(to.type, m_columns, static_cast<uint8_t>(Absent));
    for (int slot = 0; slot < m_width; ++slot) {
      const auto column = static_cast<size_t>(m_layout->kept[static_cast<size_t>(slot)]);
      to.payload[column] = from.payload[slot];
      to.type[column] = from.type[slot];
    }
  }
  // The rows that had room of their own bring the values of the columns that had none here.
  for (const auto& [index, own] : m_wideRows) {
    const Row from = m_wide->row(own);
    const Row to = wide.row(index);
    for (int column = 0; column < m_columns; ++column) {
      if (slotOf(column) >= 0) continue;
      to.type[column] = from.type[column];
      to.payload[column] = from.payload[column];
      // A wide row's texts point into the wide store's arena, so they are copied into the new
      // arena and get new offsets.
      if (from.type[column] == Text || from.type[column] == Blob) {
        qsizetype length = 0;
        const char* data = m_wide->bytesAt(from.payload[column], length);
        to.payload[column] = wide.keepBytes(data, static_cast<size_t>(length));
      }
    }
  }
  *this = std::move(wide);
}

void RowStore::setNull(int index, int column) {
  const Place place = placeFor(index, column);
  place.store->putNull(place.row, column);
}

void RowStore::putNull(int index, int column) {
  const int slot = slotOf(column);
  const Row target = row(index);
  // The old text, if there is one, becomes dead bytes; a Null keeps none.
  release(target, slot);
  target.type[slot] = Null;
}

void RowStore::set(int index, int column, const Statement::BoundValue& value) {
  const Place place = placeFor(index, column);
  place.store->put(place.row, column, value);
}

void RowStore::put(int index, int column, const Statement::BoundValue& value) {
  using Bound = Statement::BoundValue;
  const int slot = slotOf(column);
  const Row target = row(index);
  release(target, slot);
  uint64_t& payload = target.payload[slot];
  uint8_t& type = target.type[slot];
  switch (value.kind) {
    case Bound::Null: type = Null; break;
    case Bound::Integer:
      type = Integer;
      payload = static_cast<uint64_t>(value.integer);
      break;
    case Bound::Real:
      type = Real;
      payload = std::bit_cast<uint64_t>(value.real);
      break;
    case Bound::Text:
    case Bound::Blob:
      type = value.kind == Bound::Text ? Text : Blob;
      // Text and blob are both kept as raw bytes; the type byte tells them apart when decoded.
      payload = keepBytes(value.bytes.constData(), static_cast<size_t>(value.bytes.size()));
      break;
  }
  compactWhenWasteful();
}

QVariant RowStore::value(int index, int column) const {
  const int slot = slotOf(column);
  if (slot < 0) {
    const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
    // A column with neither a slot nor a wide row reads as Null.
    return wide < 0 ? VariantConvert::null() : m_wide->value(wide, column);
  }
  return decode(row(index), slot);
}

QVariant RowStore::decode(Row source, int slot) const {
  const uint64_t payload = source.payload[slot];
  switch (source.type[slot]) {
    case Integer: {
      const auto integer = static_cast<int64_t>(payload);
      // A value that fits in int comes back as int, a larger one as qlonglong: 3000000000 gives a
      // qlonglong.
      if (integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max())
        return QVariant(static_cast<int>(integer));
      return QVariant(static_cast<qlonglong>(integer));
    }
    case Real: return QVariant(std::bit_cast<double>(payload));
    case Text:
    case Blob: {
      qsizetype length = 0;
      const char* data = bytesAt(payload, length);
      if (source.type[slot] == Text) return QVariant(QString::fromUtf8(data, length));
      return QVariant(QByteArray(data, length));
    }
    // Null and any other type, an Absent cell among them, decode as Null.
    default: break;
  }
  return VariantConvert::null();
}

Statement::BoundValue RowStore::bound(int index, int column) const {
  using Bound = Statement::BoundValue;
  Bound value;
  const int slot = slotOf(column);
  if (slot < 0) {
    const int wide = m_wideRows.empty() ? -1 : wideRowOf(index);
    // With no wide row the answer is a default-constructed BoundValue.
    return wide < 0 ? value : m_wide->bound(wide, column);
  }
  const Row source = row(index);
  const uint64_t payload = source.payload[slot];
  switch (source.type[slot]) {
    case Integer:
      value.kind = Bound::Integer;
      value.integer = static_cast<int64_t>(payload);
      break;
    case Real:
      value.kind = Bound::Real;
      value.real = std::bit_cast<double>(payload);
      break;
    case Text:
    case Blob: {
      qsizetype length = 0;
      const char* data = bytesAt(payload, length);
      value.kind = source.type[slot] == Text ? Bound::Text : Bound::Blob;
      // The bytes are copied into the BoundValue, so it stays valid after the arena changes.
      value.bytes = QByteArray(data, length);
      break;
    }
    default: break;
  }
  return value;
}

void RowStore::release(Row target, int slot) {
  // Only texts and blobs hold bytes; the dead ones stay in the arena, counted, until a compaction.
  if (target.type[slot] != Text && target.type[slot] != Blob) return;
  qsizetype length = 0;
  bytesAt(target.payload[slot], length);
  m_unusedBytes += sizeof(Length) + static_cast<size_t>(length);
}

void RowStore::compactWhenWasteful() {
  // Compacts only when over 1 MB is dead and that is more than half the arena: 1.2 MB dead of 2 MB
  // compacts, 1.2 MB of 3 MB waits.
  if (m_unusedBytes <= kWasteBeforeCompacting || m_unusedBytes <= m_bytes.size() / 2) return;
  GrowingArray<char> kept;
  kept.reserve(m_bytes.size() - m_unusedBytes);
  // Live texts are copied in row order into a fresh arena and each payload gets its new offset;
  // dead bytes are left behind.
  for (int index = 0; index < m_rows; ++index) {
    const Row values = row(index);
    for (int c = 0; c < m_width; ++c) {
      if (values.type[c] != Text && values.type[c] != Blob) continue;
      Length length = 0;
      // The prefix is read with memcpy, since an offset need not be aligned.
      std::memcpy(&length, m_bytes.data() + values.payload[c], sizeof length);
      const uint64_t offset = kept.size();
      kept.append(m_bytes.data() + values.payload[c], sizeof length + length);
      values.payload[c] = offset;
    }
  }
  m_bytes.swap(kept);
  m_unusedBytes = 0;
}

}  // namespace platform::db
