#pragma once
// The row records of the list reports, which have no stored query: callers fill a QVariantList with
// one record per row (QVariant::fromValue(udtExport{...})) and pass it to PrintReport. Text fields are
// already formatted by the caller; the report writer copies them into the report fields as they are.
// Also the holder of one ratio pair and the library's copy of the QC rule statuses.
#include <QMetaType>
#include <QString>
#include <cstdint>

#include "globals/varenluxglobals.h"

namespace docuforge {

// The library's public copy of the QC rule statuses: the shared enumeration under the library's name.
using enumRuleEvaluateStatus = globals::enumRuleEvaluateStatus;
using globals::QCR_FAILED;
using globals::QCR_FAILED_HIGH;
using globals::QCR_FAILED_LOW;
using globals::QCR_NOT_ENOUGH_DATA;
using globals::QCR_NOT_EVALUATE;
using globals::QCR_PASSED;

// One exported result (ExportReport).
struct udtExport {
  QString sTestCode;
  int16_t nKitLot = 0;
  QString sDate;
  QString sTime;
  QString sAccessionNumber;
  QString sDilution;
  QString sResult;
  int16_t nSampleCup = 0;
  QString sName;
  QString sUnit;
  QString sCPS;
  QString sFlags;   // not printed
  QString sPrefix;  // not printed; used by the text export
};

// One logged event (EventLog).
struct udtEventLog {
  int32_t lEventNumber = 0;
  QString sDate;
  QString sTime;
  QString sSeverityLevel;
  QString sEventMessage;
};

// One LIS row (LIS).
struct udtLIS {
  QString sAccessionNumber;
  QString sDilution;
  QString sPatientName;
  QString sTestCode;
  QString sResult;
  QString sStatus;
  QString sFlags;
  int16_t nSampleCup = 0;
};

// One worklist row (Worklist).
struct udtWorklist {
  QString sSampleType;
  QString sAccessionNumber;
  QString sPatientName;
  QString sTestCode;
  QString sDilution;
  int16_t nSampleCup = 0;
  QString sStatus;
  int16_t nKitLot = 0;
  QString sPendingLIS;  // empty when none
};

// One adjustment log row (AdjustorLog).
struct udtAdjustmentLog {
  QString sTestCode;
  int16_t nKitLot = 0;
  QString sDate;
  QString sTime;
  QString sError;
  QString sSlope;
  QString sIntercept;
};

// What the ratio step keeps of the pair it is printing.
struct udtRatioHolder {
  QString sTest1Dose;
  QString sTest2Dose;
  QString sTest1RptUnits;
  QString sTest2RptUnits;
  QString sRatioCalc;
  int16_t nTest1Dil = 0;
  int16_t nTest2Dil = 0;
  QString sSigDigits;
  int16_t nRatioStatus = 0;
};

}  // namespace docuforge

Q_DECLARE_METATYPE(docuforge::udtExport)
Q_DECLARE_METATYPE(docuforge::udtEventLog)
Q_DECLARE_METATYPE(docuforge::udtLIS)
Q_DECLARE_METATYPE(docuforge::udtWorklist)
Q_DECLARE_METATYPE(docuforge::udtAdjustmentLog)
