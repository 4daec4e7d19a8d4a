/*
 * Gives every member its starting value; the constructor calls Reset, because the members have no
 * initialisers of their own.
 */
#include "platform/format/formatenginedata.h"

#include "globals/varenluxglobals.h"

namespace platform::format {

void FormatEngineData::Reset() {
  m_resultType = 0;
  m_resultValue = globals::kNoValue;
  m_resultFlag = globals::RESULT_FLAG_NONE;
  m_displayQualOnly = false;
  m_totalDilution = 1;
  // The factor starts at 1; the engine would read a 0 as 1 as well.
  m_reportingFactor = 1.0;
  m_assayMax = 0.0;
  m_assayMin = 0.0;
  m_levelHighLimit.reset();
  m_levelLowLimit.reset();
  m_formulaNumber = 0;
  m_sigDigits = 0;
  m_multiRules = false;
  m_adjustmentValid = true;
  m_temperatureOK = true;
  m_qcOutOfControl = false;
  m_decimalFormat = globals::US_DECIMAL;
  m_normalRangeHigh = 0.0;
  m_normalRangeLow = 0.0;

  m_textPart1.clear();
  m_textPart2.clear();
  m_infoCode = 0;
  m_flagCodes.clear();
  m_notReportable = false;
}

}  // namespace platform::format
