#pragma once
// The export list: one row per exported result, 17 text columns in a fixed order. The paged view
// shows the first eleven; the others carry what sorting, the export file and the printed export need.
// The list is sorted as a whole on one column (ascending text order, blanks of case ignored) and keeps
// rows with equal keys in the order they were gathered.
#include <QString>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace outfeed {

enum ExportColumn : int {
  COL_CUP = 0,
  COL_TEST = 1,
  COL_ACC = 2,
  COL_NAME = 3,
  COL_RESULT = 4,
  COL_UNIT = 5,
  COL_DIL = 6,
  COL_CPS = 7,
  COL_KITLOT = 8,
  COL_DATE = 9,
  COL_TIME = 10,
  COL_DATETIME = 11,
  COL_UNFORMATTED_RESULTS = 12,
  COL_UNFORMATTED_CPS = 13,
  COL_PREFIX = 14,
  COL_FLAGS = 15,
  COL_SORT_ACCESSION = 16,
  EXPORT_COLUMN_COUNT = 17
};

struct ExportRow {
  std::array<QString, EXPORT_COLUMN_COUNT> columns;
  // The displayed result is not a formatted value (empty or a fixed text): shown in red.
  bool bResultRed = false;
  // A step of the row could not be done (its value could not be read); the row is marked wherever it
  // goes and counted, instead of passing as complete.
  bool bIncomplete = false;

  const QString& operator[](int column) const { return columns.at(static_cast<size_t>(column)); }
  QString& operator[](int column) { return columns.at(static_cast<size_t>(column)); }
};

// The sort column of the patient sort choice: 0 name, 1 accession number, anything else analysis time.
int SortColumnFor(int nSortBy);

class ExportList {
 public:
  // The rows are kept in blocks of this many, so that adding rows never moves the rows before them and
  // no list takes one large block of memory (an export's thousands of rows came to a few megabytes that
  // were moved at each growth and again by the sort, and faulted in anew at every export).
  static constexpr int kRowsPerBlock = 128;

  // The rows in the list's order, read only.
  class RowRange {
   public:
    class const_iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = ExportRow;
      using difference_type = std::ptrdiff_t;
      using pointer = const ExportRow*;
      using reference = const ExportRow&;
      const_iterator(const ExportList* list, int index) : m_list(list), m_index(index) {}
      reference operator*() const { return m_list->row(m_index); }
      pointer operator->() const { return &m_list->row(m_index); }
      const_iterator& operator++() {
        ++m_index;
        return *this;
      }
      const_iterator operator++(int) {
        const_iterator before = *this;
        ++m_index;
        return before;
      }
      bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
      bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

     private:
      const ExportList* m_list;
      int m_index;
    };
    explicit RowRange(const ExportList& list) : m_list(list) {}
    const_iterator begin() const { return {&m_list, 0}; }
    const_iterator end() const { return {&m_list, m_list.Count()}; }
    size_t size() const { return static_cast<size_t>(m_list.Count()); }
    bool empty() const { return m_list.Count() == 0; }
    const ExportRow& operator[](size_t index) const { return m_list.At(static_cast<int>(index)); }
    const ExportRow& at(size_t index) const { return m_list.At(static_cast<int>(index)); }
    const ExportRow& front() const { return m_list.At(0); }
    const ExportRow& back() const { return m_list.At(m_list.Count() - 1); }

   private:
    const ExportList& m_list;
  };

  void Clear();
  ExportRow& Add();
  // Room for this many rows in all.
  void Reserve(int count);
  RowRange Rows() const { return RowRange(*this); }
  // The row at `index`; std::out_of_range outside the list.
  ExportRow& At(int index);
  const ExportRow& At(int index) const;
  int Count() const { return m_count; }
  int IncompleteCount() const;
  // Ascending on the column's text, case ignored, equal keys in gathering order.
  void Sort(int column);

 private:
  ExportRow& row(int index) { return m_blocks[static_cast<size_t>(index / kRowsPerBlock)][index % kRowsPerBlock]; }
  const ExportRow& row(int index) const {
    return m_blocks[static_cast<size_t>(index / kRowsPerBlock)][index % kRowsPerBlock];
  }

  std::vector<std::unique_ptr<ExportRow[]>> m_blocks;
  int m_count = 0;
};

}  // namespace outfeed
