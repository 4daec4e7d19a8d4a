#pragma once
// The result-format engine: from the inputs of a FormatEngineData it works out how one finished result
// reads: not reportable, an info code (a fixed text instead of a value), or a display text in two
// parts (a "<" or ">" sign and the number), and the flag codes that qualify it. It reads no database
// and keeps nothing between runs; the result formatter gathers the inputs and turns the outputs into
// texts.
//
// Terms used by the rules
//   value      ResultValue, the stored dose already rounded to SigDigits by the formatter. "No value"
//              when it is -999 or below (the stored "no dose yet" -999, which a rounding to one or two
//              digits turns into -1000) or not a finite number.
//   factor     ReportingFactor. 0, the column's default, means "no conversion" and counts as 1.
//   dilution   TotalDilution; below 1 counts as 1. The dose already includes it (result calculation
//              multiplies by it), so it only widens the measuring range.
//   lower      AssayMin x dilution, always applied.
//   upper      AssayMax x dilution, applied only when AssayMax > AssayMin (an unset 0 means no upper limit).
//   shown(x)   x x factor written with SigDigits significant digits (fewer than 1: unrounded) in
//              DecimalFormat (1 point, 2 comma; any other value point), without group separators.
//   All comparisons are made on the value and limits as stored, before the factor, with the limits
//   themselves in: a value equal to a limit is inside.
//
// Formula classes (FormulaNumber)
//   | formula        | class         | the result carries                                  | undiluted only |
//   |----------------|---------------|-----------------------------------------------------|----------------|
//   | 1, 2, 10       | quantitative  | a value                                             | no             |
//   | 3              | quantitative  | a value                                             | yes            |
//   | 8, 9           | qualitative   | a flag (ResultFlag 0 negative, 1 positive, 2 ind.)  | yes            |
//   | 21, 22         | index         | a value (the cut-off index) and a flag              | yes            |
//   | 26, 27         | cut-off       | a value and a flag                                  | no             |
//   | anything else  | (none)        | nothing the engine can read                         |                |
//   "Flagged" below means qualitative, index or cut-off.
//
// Outcome: the first row that applies decides NotReportable, InfoCode and the text parts.
//   | # | condition                                                         | outcome                           |
//   |---|-------------------------------------------------------------------|-----------------------------------|
//   | 1 | ResultType not 1 to 4, formula not in the table above, or factor  | NotReportable; nothing else set,  |
//   |   | negative or not finite                                            | no flag codes                     |
//   | 2 | undiluted-only formula with dilution above 1                      | InfoCode 2 (not reportable), ERR  |
//   | 3 | qualitative formula, or a flagged formula with DisplayQualOnly,   | InfoCode 4 / 5 / 6 (negative /    |
//   |   | ResultFlag 0 / 1 / 2                                              | positive / indeterminate)         |
//   | 4 | as 3, ResultFlag any other value (255: no flag stored)            | InfoCode 1 (invalid), ERR         |
//   | 5 | no value                                                          | InfoCode 3 (not available)        |
//   | 6 | value below lower                                                 | TextPart1 "<", TextPart2 shown(lower), REVLOW |
//   | 7 | value above upper                                                 | TextPart1 ">", TextPart2 shown(upper), REVHIGH |
//   | 8 | otherwise                                                         | TextPart1 "", TextPart2 shown(value) |
//   DisplayQualOnly is ignored for quantitative formulas: they have no qualitative reading.
//
// Flag codes, added in this order on every outcome but NotReportable (the formatter sorts them):
//   | code | mnemonic | set when                                                                    |
//   |------|----------|-----------------------------------------------------------------------------|
//   | 8    | ERR      | outcome 2 or 4                                                              |
//   | 5    | TMP      | TemperatureOK is False                                                      |
//   | 3    | ADJ      | AdjustmentValid is False                                                    |
//   | 4    | QC       | QCOutOfControl is True (the formatter decides this position from the stored |
//   |      |          | QC state itself and drops the engine's code)                                |
//   | 0/1/2| NEG/POS/IND | flagged formula and ResultFlag 0 / 1 / 2 (outcome 2 included)            |
//   | 11   | OUT      | outcomes 6 to 8, a control result (type 2) with both level limits set, and  |
//   |      |          | value below LevelLowLimit or above LevelHighLimit                           |
//   | 6    | LOW      | outcomes 6 to 8, a patient result (type 1), NormalRangeHigh > NormalRangeLow, |
//   |      |          | value below NormalRangeLow                                                  |
//   | 7    | HI       | the same, value above NormalRangeHigh                                       |
//   | 9    | REVLOW   | outcome 6                                                                   |
//   | 10   | REVHIGH  | outcome 7                                                                   |
//   The engine never sets 98 (QCNE) or 31 (EXP) or 99 (HADJ): those come from the formatter.
//   MultiRules is read by nobody here: the QC position comes from the result's stored QC state.
#include "platform/format/formatenginedata.h"

#include <cstdint>

namespace platform::format {

// Flag codes of the engine, named by their mnemonics.
namespace FlagCode {
inline constexpr int32_t NEG = 0;
inline constexpr int32_t POS = 1;
inline constexpr int32_t IND = 2;
inline constexpr int32_t ADJ = 3;
inline constexpr int32_t QC = 4;
inline constexpr int32_t TMP = 5;
inline constexpr int32_t LOW = 6;
inline constexpr int32_t HI = 7;
inline constexpr int32_t ERR = 8;
inline constexpr int32_t REVLOW = 9;
inline constexpr int32_t REVHIGH = 10;
inline constexpr int32_t OUT = 11;
}  // namespace FlagCode

// Info codes: a fixed text stands for the result.
namespace InfoCode {
inline constexpr int32_t None = 0;
inline constexpr int32_t Invalid = 1;
inline constexpr int32_t NotReportable = 2;
inline constexpr int32_t NotAvailable = 3;
inline constexpr int32_t Negative = 4;
inline constexpr int32_t Positive = 5;
inline constexpr int32_t Indeterminate = 6;
}  // namespace InfoCode

class FormatEngine {
 public:
  // Replaces the outputs of `data` with those of its inputs; never raises.
  void Run(FormatEngineData& data) const;
};

}  // namespace platform::format
