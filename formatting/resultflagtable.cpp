#include "formatting/resultflagtable.h"

#include <array>

namespace typesetter {

namespace {
constexpr std::array<ResultFlag, 15> kFlags{{
    {8, 1, "ERR", 1228},     {5, 2, "TMP", 1236},     {3, 3, "ADJ", 1227},    {4, 4, "QC", 1235},
    {98, 4, "QCNE", 1442},   {0, 5, "NEG", 1232},     {1, 5, "POS", 1234},    {2, 5, "IND", 1230},
    {11, 6, "OUT", 1233},    {6, 7, "LOW", 1231},     {7, 7, "HI", 1229},     {9, 8, "REVLOW", 1238},
    {10, 8, "REVHIGH", 1237}, {31, 9, "EXP", 1248},   {99, 10, "HADJ", 1406},
}};
}  // namespace

std::optional<ResultFlag> ResultFlagTable::find(int32_t code) {
  for (const ResultFlag& flag : kFlags)
    if (flag.code == code) return flag;
  return std::nullopt;
}

std::vector<int32_t> ResultFlagTable::sorted(const std::vector<int32_t>& codes, std::optional<int32_t> qcCode) {
  std::array<std::optional<int32_t>, kPositions> positions;
  for (int32_t code : codes) {
    const auto flag = find(code);
    if (!flag || flag->position == kQCPosition) continue;
    positions[static_cast<size_t>(flag->position - 1)] = code;
  }
  positions[static_cast<size_t>(kQCPosition - 1)] = qcCode;
  std::vector<int32_t> inOrder;
  for (const auto& position : positions)
    if (position) inOrder.push_back(*position);
  return inOrder;
}

}  // namespace typesetter
