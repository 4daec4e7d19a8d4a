/*
 * Turns the inputs of one FormatEngineData into its outputs in a single pass. Run clears every
 * output. Then an EngineRun built on the record reads the formula class from FormulaNumber,
 * decides the outcome (not reportable, an info code or the two text parts) and appends flag codes
 * in a fixed order. The outcome step records on which side of the measuring range a number fell,
 * and only that record lets the value flags be added.
 */
#include "platform/format/formatengine.h"

#include "globals/varenluxglobals.h"
#include "platform/core/valueformatter.h"

#include <QString>
#include <cmath>
#include <optional>

namespace platform::format {

namespace {

enum class FormulaClass { None, Quantitative, Qualitative, Index, CutOff };

struct Formula {
  FormulaClass kind = FormulaClass::None;
  bool undilutedOnly = false;
};

// Maps a formula number to its class and to whether it allows only undiluted samples; an unlisted
// number gives class None, which execute turns into not reportable.
Formula formulaOf(int32_t number) {
  switch (number) {
    case 1:
    case 2:
    case 10: return {FormulaClass::Quantitative, false};
    case 3: return {FormulaClass::Quantitative, true};
    case 8:
    case 9: return {FormulaClass::Qualitative, true};
    case 21:
    case 22: return {FormulaClass::Index, true};
    case 26:
    case 27: return {FormulaClass::CutOff, false};
    default: return {};
  }
}

bool isFlagged(FormulaClass kind) {
  return kind == FormulaClass::Qualitative || kind == FormulaClass::Index || kind == FormulaClass::CutOff;
}

bool isResultType(int32_t type) { return type >= globals::SAMPLE_PATIENT && type <= globals::SAMPLE_VERIFIER; }

bool isQualitativeFlag(int32_t flag) {
  return flag == globals::RESULT_FLAG_NEGATIVE || flag == globals::RESULT_FLAG_POSITIVE ||
         flag == globals::RESULT_FLAG_INDETERMINATE;
}

int32_t infoOfFlag(int32_t flag) {
  switch (flag) {
    case globals::RESULT_FLAG_NEGATIVE: return InfoCode::Negative;
    case globals::RESULT_FLAG_POSITIVE: return InfoCode::Positive;
    default: return InfoCode::Indeterminate;
  }
}

// A value at or below kNoValue, or one that is not finite, counts as no value; a NaN fails
// isfinite before the comparison is made.
bool hasValue(double value) { return std::isfinite(value) && value > globals::kNoValue; }

// Where the value stands against the measuring range, once the outcome is a number.
enum class RangeSide { Inside, Below, Above };

class EngineRun {
 public:
  explicit EngineRun(FormatEngineData& data) : m_data(data), m_formula(formulaOf(data.FormulaNumber())) {}

  void execute() {
    if (!isResultType(m_data.ResultType()) || m_formula.kind == FormulaClass::None || !usableFactor()) {
      m_data.setNotReportable(true);
      return;
    }
    const bool error = decideOutcome();
    if (error) add(FlagCode::ERR);
    if (!m_data.TemperatureOK()) add(FlagCode::TMP);
    if (!m_data.AdjustmentValid()) add(FlagCode::ADJ);
    if (m_data.QCOutOfControl()) add(FlagCode::QC);
    if (isFlagged(m_formula.kind) && isQualitativeFlag(m_data.ResultFlag())) add(m_data.ResultFlag());
    if (m_side) addValueFlags();
  }

 private:
  bool usableFactor() const {
    const double factor = m_data.ReportingFactor();
    return std::isfinite(factor) && factor >= 0.0;
  }
  // A factor of 0 counts as 1: with factor 0 and a stored 12.5, the text is written from 12.5
  // itself.
  double factor() const { return m_data.ReportingFactor() == 0.0 ? 1.0 : m_data.ReportingFactor(); }
  // A TotalDilution of 0 or below counts as 1; with AssayMin 0.5 and TotalDilution 4, lower() is
  // 2.
  double dilution() const { return m_data.TotalDilution() < 1 ? 1.0 : double(m_data.TotalDilution()); }
  double lower() const { return m_data.AssayMin() * dilution(); }
  std::optional<double> upper() const {
    // When AssayMax is not above AssayMin, as with two unset zeros, there is no upper limit and no
    // value is ever Above.
    if (!(m_data.AssayMax() > m_data.AssayMin())) return std::nullopt;
    return m_data.AssayMax() * dilution();
  }
  QString shown(double stored) const {
    return ValueFormatter::FormatSignificant(stored * factor(), m_data.SigDigits(), m_data.DecimalFormat());
  }

  // Sets the info code or the text parts; answers whether the outcome is an error (ERR).
  bool decideOutcome() {
    const int32_t flag = m_data.ResultFlag();
    // Checked before the qualitative reading, so a diluted qualitative result gets InfoCode
    // NotReportable and ERR, while m_side stays empty and no value flag follows.
    if (m_formula.undilutedOnly && dilution() > 1.0) {
      m_data.setInfoCode(InfoCode::NotReportable);
      return true;
    }
    const bool qualitativeReading = m_formula.kind == FormulaClass::Qualitative ||
                                    (isFlagged(m_formula.kind) && m_data.DisplayQualOnly());
    if (qualitativeReading) {
      if (!isQualitativeFlag(flag)) {
        m_data.setInfoCode(InfoCode::Invalid);
        return true;
      }
      m_data.setInfoCode(infoOfFlag(flag));
      return false;
    }
    const double value = m_data.ResultValue();
    if (!hasValue(value)) {
      m_data.setInfoCode(InfoCode::NotAvailable);
      return false;
    }
    // Example: value 1.5, AssayMin 0.5, TotalDilution 4: lower is 2, so the text reads "<" and
    // shown(2), not the value itself.
    if (value < lower()) {
      m_side = RangeSide::Below;
      m_data.setTextPart1(QStringLiteral("<"));
      m_data.setTextPart2(shown(lower()));
    } else if (const auto top = upper(); top && value > *top) {
      m_side = RangeSide::Above;
      m_data.setTextPart1(QStringLiteral(">"));
      m_data.setTextPart2(shown(*top));
    } else {
      m_side = RangeSide::Inside;
      m_data.setTextPart2(shown(value));
    }
    return false;
  }

  void addValueFlags() {
    // The raw value is compared here, not the limit that is shown: a patient value of 150 with a
    // normal range of 10 to 100 gets HI and, if it is above upper, REVHIGH as well.
    const double value = m_data.ResultValue();
    if (m_data.ResultType() == globals::SAMPLE_CONTROL && m_data.LevelLowLimit() && m_data.LevelHighLimit() &&
        (value < *m_data.LevelLowLimit() || value > *m_data.LevelHighLimit()))
      add(FlagCode::OUT);
    if (m_data.ResultType() == globals::SAMPLE_PATIENT && m_data.NormalRangeHigh() > m_data.NormalRangeLow()) {
      if (value < m_data.NormalRangeLow()) add(FlagCode::LOW);
      if (value > m_data.NormalRangeHigh()) add(FlagCode::HI);
    }
    if (m_side == RangeSide::Below) add(FlagCode::REVLOW);
    if (m_side == RangeSide::Above) add(FlagCode::REVHIGH);
  }

  void add(int32_t code) { m_data.FlagCodes().push_back(code); }

  FormatEngineData& m_data;
  const Formula m_formula;
  std::optional<RangeSide> m_side;  // set when the outcome is a number
};

}  // namespace

void FormatEngine::Run(FormatEngineData& data) const {
  // Clearing first keeps a reused record from carrying the text or flag codes of the previous
  // result into this one.
  data.setTextPart1(QString());
  data.setTextPart2(QString());
  data.setInfoCode(InfoCode::None);
  data.FlagCodes().clear();
  data.setNotReportable(false);
  EngineRun(data).execute();
}

}  // namespace platform::format
