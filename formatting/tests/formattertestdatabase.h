#pragma once
// The demo databases with a few more tests and kits for the formatter's cases, and stored results
// written column by column, so that each case says exactly what row the formatter reads.
//
// Extra catalogue rows (ids the tests rely on):
//   Test 6 HCG   formula 26 (value and cut-off flag), 3 digits, range 1 to 1000, reporting factor 10,
//                units IU/L, normal 0 to 5; kit 7
//   Test 7 HBSAG formula 8 (qualitative), units S/CO; kit 8 (good), kit 9 (expired)
//   Test 8 IDX   formula 21 (index, undiluted only), units COI; kit 10 (expired)
//   Test 9 OLD   formula 0 (the engine knows no such formula), units U/L; kit 11
//   Test 10 NORANGE formula 1 without a range-1 row; kit 12
//   Kit 13       TSH (test 1) without an expiry date
//   Adjustment 13: kit 7, accepted (status 10) on 45938.45, like the demo's adjustment 8 of kit 1
#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/variantconvert.h"

#include <QVariant>
#include <cstdint>

namespace typesetter::testsupport {

// Day counts of the fixture: the fixed clock is 45950.25 (2025-10-20 06:00).
inline constexpr double kNow = strongbox::testsupport::StrongboxTestDatabase::kFixedNow;
inline constexpr double kAnalysed = 45950.3;
inline constexpr double kAdjustedOn = 45938.45;  // adjustments 8 (kit 1) and 13 (kit 7)
inline constexpr double kTshKitExpiry = 46295;   // kit 1

// One Results row; every column as stored. The default is a finished TSH patient result of 2.5 on
// kit 1 with its accepted adjustment, analysed after it.
struct StoredResult {
  int32_t type = 1;
  int32_t status = 20;
  int32_t kit = 1;
  QVariant dose = 2.5;
  int32_t flag = 255;
  int32_t temperature = 0;
  int32_t inControl = 0;
  QVariant adjustment = 8;
  QVariant analysed = kAnalysed;
  QVariant created = kNow;
  QVariant dilution = 1.0;
};

class FormatterTestDatabase : public strongbox::testsupport::StrongboxTestDatabase {
 public:
  FormatterTestDatabase() {
    execute(QStringLiteral(
        "INSERT INTO Tests (Tests_ID, Tests_Name, Tests_Formula, Tests_SigDigits, Tests_AssayMin, Tests_AssayMax, "
        "Tests_CalibrationFreq, Tests_AcceptCriteria, Tests_ReportingUnits, Tests_ReportingFactor) VALUES "
        "(6, 'HCG', 26, 3, 1, 1000, 28, 0, 'IU/L', 10), (7, 'HBSAG', 8, 3, 0, 0, 28, 0, 'S/CO', 1), "
        "(8, 'IDX', 21, 3, 0, 0, 28, 0, 'COI', 1), (9, 'OLD', 0, 3, 0, 100, 28, 0, 'U/L', 1), "
        "(10, 'NORANGE', 1, 3, 0, 100, 28, 0, 'ng/L', 1)"));
    execute(QStringLiteral("INSERT INTO TestRanges (TR_TestsID, TR_RangeNum, TR_Low, TR_High) VALUES "
                           "(6, 1, 0, 5), (7, 1, 0, 0), (8, 1, 0, 0), (9, 1, 0, 0), (10, 2, 0, 10)"));
    execute(QStringLiteral("INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_ExpDate) VALUES "
                           "(7, 6, 2406, 46295), (8, 7, 2407, 46295), (9, 7, 2307, 45747), (10, 8, 2308, 45747), "
                           "(11, 9, 2409, 46295), (12, 10, 2410, 46295), (13, 1, 2411, NULL)"));
    execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, "
                           "AdjHist_CalibrationDate) VALUES (13, 7, 10, ?)"),
            {kAdjustedOn});
  }

  int32_t store(const StoredResult& r) {
    execute(QStringLiteral("INSERT INTO Results (Res_Type, Res_Status, Res_KitsID, Res_CalcAnswer, Res_RatioFlag, "
                           "Res_TempStatus, Res_InControl, Res_AdjustmentHistoriesID, Res_TimeAnalyzed, "
                           "Res_TimeCreated, Res_TotalDilution) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {r.type, r.status, r.kit, r.dose, r.flag, r.temperature, r.inControl, r.adjustment, r.analysed, r.created,
             r.dilution});
    return scalar(QStringLiteral("SELECT MAX(Res_ID) FROM Results")).toInt();
  }

  // The control level row of a control result.
  void linkLevel(int32_t resultId, const QVariant& levelId) {
    execute(QStringLiteral("INSERT INTO ControlLevelResults (CLR_ResultsID, CLR_LevelsID) VALUES (?, ?)"),
            {resultId, levelId});
  }

  void setConfiguration(const QString& column, int value) {
    execute(QStringLiteral("UPDATE VarenluxConfiguration SET %1 = ?").arg(column), {value});
  }
};

inline QVariant null() { return platform::VariantConvert::null(); }

}  // namespace typesetter::testsupport
