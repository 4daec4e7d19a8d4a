#pragma once
// The sample ids waiting for a short patient page. A page holds four samples, or three when the first
// three have more than six test results together. Ids stay in the buffer until their page printed: a
// print that fails, or a test count that fails, keeps them for the next try, and ids that come
// meanwhile queue behind them.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace docuforge {

class PatientPageBuffer {
 public:
  // The number of test results of up to four samples (ids of 0 count nothing).
  using TestCounter = std::function<int(const std::vector<int32_t>& ids)>;

  // Adds a sample id; true when a page is full and must print now. A failing counter raises after the
  // id is kept.
  bool add(int32_t id, const TestCounter& countTests);
  bool empty() const { return m_ids.empty(); }
  int size() const { return static_cast<int>(m_ids.size()); }
  // The ids of the page to print now, in the order they came: four, three for a full page of three,
  // or what there is of a partly filled page.
  std::vector<int32_t> page() const;
  // The page printed: its ids leave the buffer.
  void pagePrinted();
  // Teardown without flush: the ids are dropped.
  void clear();

 private:
  std::deque<int32_t> m_ids;
  bool m_pageOfThree = false;
};

}  // namespace docuforge
