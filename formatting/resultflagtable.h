#pragma once
// The flags a formatted result can carry: each flag code has one mnemonic (its key in the formatter's
// Flags), one text number of the text server and one display position from 1 to 10; codes that share
// a position exclude one another. Position 4 (QC, QCNE) is decided by the formatter from the result's
// stored QC state; EXP and HADJ are the formatter's own; all other codes come from the format engine.
//
//   | position | code | mnemonic | text |      | position | code | mnemonic | text |
//   |----------|------|----------|------|      |----------|------|----------|------|
//   | 1        | 8    | ERR      | 1228 |      | 6        | 11   | OUT      | 1233 |
//   | 2        | 5    | TMP      | 1236 |      | 7        | 6    | LOW      | 1231 |
//   | 3        | 3    | ADJ      | 1227 |      | 7        | 7    | HI       | 1229 |
//   | 4        | 4    | QC       | 1235 |      | 8        | 9    | REVLOW   | 1238 |
//   | 4        | 98   | QCNE     | 1442 |      | 8        | 10   | REVHIGH  | 1237 |
//   | 5        | 0    | NEG      | 1232 |      | 9        | 31   | EXP      | 1248 |
//   | 5        | 1    | POS      | 1234 |      | 10       | 99   | HADJ     | 1406 |
//   | 5        | 2    | IND      | 1230 |      |          |      |          |      |
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace typesetter {

struct ResultFlag {
  int32_t code;
  int32_t position;
  const char* mnemonic;
  int32_t textNumber;
};

class ResultFlagTable {
 public:
  static constexpr int32_t kPositions = 10;
  static constexpr int32_t kQCPosition = 4;
  // The formatter's own codes.
  static constexpr int32_t kQCFailed = 4;
  static constexpr int32_t kQCNotEvaluated = 98;
  static constexpr int32_t kKitExpired = 31;
  static constexpr int32_t kAdjustmentAfterAnalysis = 99;

  // The table's row of a code; nothing for a code the table lacks.
  static std::optional<ResultFlag> find(int32_t code);
  // The codes in display order, at most one per position: a later code of a position replaces an
  // earlier one, codes the table lacks are dropped, and position 4 holds `qcCode` (4 or 98) or
  // nothing, whatever the codes held there.
  static std::vector<int32_t> sorted(const std::vector<int32_t>& codes, std::optional<int32_t> qcCode);
};

}  // namespace typesetter
