/*
 * Holds the loaded keys in time order and, when the list is sorted by number, a permutation of
 * positions over them. listed clamps the page and maps each list position through that
 * permutation. byNumberText builds the permutation with a counting sort over the ranks of the
 * distinct number texts.
 */
#include "logs/eventcollection.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace chronicler {

EventCollection::EventCollection(std::vector<Key> timeOrder, const std::vector<int32_t>& shownNumbers)
    : m_keys(std::move(timeOrder)) {
  if (!shownNumbers.empty()) m_byNumber = byNumberText(shownNumbers);
}

std::vector<EventCollection::Key> EventCollection::listed(int64_t first, int64_t count) const {
  std::vector<Key> keys;
  const int64_t begin = std::clamp<int64_t>(first, 0, size());
  // Both ends are clamped to the keys held. With 10 keys, first 8 and count 5 give positions 8 and
  // 9, and a negative first starts at 0.
  const int64_t end = begin + std::clamp<int64_t>(count, 0, size() - begin);
  keys.reserve(static_cast<size_t>(end - begin));
  for (int64_t index = begin; index < end; ++index)
    keys.push_back(m_keys[m_byNumber.empty() ? static_cast<size_t>(index) : m_byNumber[static_cast<size_t>(index)]]);
  return keys;
}

std::vector<uint32_t> EventCollection::byNumberText(const std::vector<int32_t>& shownNumbers) {
  // A log holds few distinct numbers: their texts are ranked once, and the rows are then placed by rank
  // (highest text first) in one stable pass.
  std::vector<int32_t> distinct(shownNumbers);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const auto text = [](int32_t number) {
    char buffer[16];
    // Texts compare as strings, not numbers. "100000" ranks below "99999", and a negative number
    // such as -12 gives "-0012", which ranks below every non-negative text.
    std::snprintf(buffer, sizeof buffer, "%05d", number);
    return std::string(buffer);
  };
  std::vector<std::pair<std::string, int32_t>> texts;
  texts.reserve(distinct.size());
  for (const int32_t number : distinct) texts.emplace_back(text(number), number);
  // Highest text first, so rank 0 is the largest text.
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::unordered_map<int32_t, uint32_t> rank;
  rank.reserve(texts.size());
  for (size_t place = 0; place < texts.size(); ++place) rank.emplace(texts[place].second, static_cast<uint32_t>(place));

  std::vector<uint32_t> ranks(shownNumbers.size());
  std::vector<size_t> start(texts.size() + 1, 0);
  for (size_t row = 0; row < shownNumbers.size(); ++row) {
    ranks[row] = rank.at(shownNumbers[row]);
    // Each rank is counted one slot ahead, so the prefix sums below leave start[r] at the first
    // position for rank r.
    ++start[ranks[row] + 1];
  }
  for (size_t place = 1; place < start.size(); ++place) start[place] += start[place - 1];
  std::vector<uint32_t> order(shownNumbers.size());
  // Rows are visited in their given order, which keeps equal numbers stable. For numbers {5, 7,
  // 5}: ranks {1, 0, 1}, start becomes {0, 1, 3}, and the order is {1, 0, 2}.
  for (size_t row = 0; row < shownNumbers.size(); ++row) order[start[ranks[row]]++] = static_cast<uint32_t>(row);
  return order;
}

}  // namespace chronicler
