/*
 * Page arithmetic of the paged view; Previous and Next stop at the first and last page.
 */
#include "programs/export/exportpages.h"

#include "platform/core/error.h"

#include <algorithm>

namespace outfeed {

void ExportPages::Activate(int rowCount) {
  // Rounds up: 20 rows give (20 + 18) / 19 = 2 pages, and 0 rows give 0 pages with the page shown
  // held at 1.
  const int pages = (rowCount + kRowsPerPage - 1) / kRowsPerPage;
  if (pages > 32767) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  m_rowCount = rowCount;
  m_pageCount = static_cast<int16_t>(pages);
  m_current = static_cast<int16_t>(std::clamp<int>(m_current, 1, std::max<int>(1, pages)));
}

void ExportPages::Previous() {
  if (m_current > 1) --m_current;
}

void ExportPages::Next() {
  if (m_current < m_pageCount) ++m_current;
}

int ExportPages::FirstRowShown() const { return (m_current - 1) * kRowsPerPage + 1; }

int ExportPages::LastRowShown() const { return std::min(m_current * kRowsPerPage, m_rowCount); }

}  // namespace outfeed
