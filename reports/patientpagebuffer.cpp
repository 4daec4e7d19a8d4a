/*
 * Keeps the waiting sample ids in arrival order and decides when a short patient page is full. add
 * counts tests once three ids wait, page takes the ids at the front, and pagePrinted removes them.
 */
#include "reports/patientpagebuffer.h"

#include <algorithm>

namespace docuforge {

namespace {
constexpr size_t kPageSize = 4;
constexpr size_t kShortPageSize = 3;
constexpr int kTestsOnAShortPage = 6;
}  // namespace

bool PatientPageBuffer::add(int32_t id, const TestCounter& countTests) {
  m_ids.push_back(id);
  if (m_ids.size() >= kPageSize || m_pageOfThree) return true;
  if (m_ids.size() < kShortPageSize) return false;
  const std::vector<int32_t> firstThree{m_ids[0], m_ids[1], m_ids[2], 0};
  // The first three ids go to the counter padded with a 0. For example, 7 tests give a page of
  // three, while 6 wait for a fourth id.
  m_pageOfThree = countTests(firstThree) > kTestsOnAShortPage;
  return m_pageOfThree;
}

std::vector<int32_t> PatientPageBuffer::page() const {
  const size_t size = std::min(m_ids.size(), m_pageOfThree ? kShortPageSize : kPageSize);
  return {m_ids.begin(), m_ids.begin() + static_cast<std::ptrdiff_t>(size)};
}

void PatientPageBuffer::pagePrinted() {
  const size_t printed = page().size();
  m_ids.erase(m_ids.begin(), m_ids.begin() + static_cast<std::ptrdiff_t>(printed));
  m_pageOfThree = false;
}

void PatientPageBuffer::clear() {
  m_ids.clear();
  m_pageOfThree = false;
}

}  // namespace docuforge
