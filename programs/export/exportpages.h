#pragma once
// The pages of the paged export view: 19 rows a page, the page shown, and what First, Previous, Next
// and Last do. Page numbers are 16-bit as the view counts them: a list that needs more than 32767
// pages raises Overflow (6).
#include <cstdint>

namespace outfeed {

class ExportPages {
 public:
  static constexpr int kRowsPerPage = 19;

  // The page count for the rows (computed when the view is activated); the page shown stays.
  void Activate(int rowCount);
  void First() { m_current = 1; }
  void Previous();
  void Next();
  void Last() { m_current = m_pageCount; }

  int16_t CurrentPage() const { return m_current; }
  int16_t PageCount() const { return m_pageCount; }
  // 1-based rows of the page shown; an empty range (first > last) without rows.
  int FirstRowShown() const;
  int LastRowShown() const;

 private:
  int m_rowCount = 0;
  int16_t m_pageCount = 0;
  int16_t m_current = 1;
};

}  // namespace outfeed
