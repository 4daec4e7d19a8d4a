-- Demo catalogue of the main database: an invented, self-consistent set of tests, kits, adjustors,
-- controls and the configuration row, for the demo installation and for tests that need a catalogue.
-- No samples, results or QC runs: those are what the system makes. Dates are day counts (45936 is
-- 2025-10-06); every kit expires after 2026-06-01 except the retired one.
--
-- Ids that fixtures may rely on:
--   Tests      1 TSH  (formula 1, two adjustor levels, multirules, 2 controls)
--              2 FT4  (formula 2, two adjustor levels, multirules with the Nx rules, 2 controls)
--              3 TPSA (formula 1, two adjustor levels, multirules, 2 controls)
--              4 FPSA (formula 1, two adjustor levels, multirules, 2 controls)
--              5 CORT (formula 3, one adjustor level 0, no QC: acceptance criteria 0)
--   Kits       1 TSH lot 2401, 2 FT4 lot 2402, 3 TPSA lot 2403, 4 FPSA lot 2404, 5 CORT lot 2405
--              (all active; test unit lots 11 to 15, reagent lots 21 to 25 in the same order)
--              6 TSH lot 2302, inactive and expired (test unit lot 10, reagent lot 20)
--              Kits_P1 to Kits_P4 in the order the kit's labels carry them (docs/limits.md):
--                formula 1: y = P2 + (P1 - P2) / (1 + (dose / P3)^P4)
--                formula 2 (FT4, competitive): y = P1 + P2 / (1 + e^-(P3 + P4 ln dose))
--                formula 3 (CORT, competitive): count / zero calibrator = P2 + (1 - P2) / (1 + (dose / P3)^P4),
--                  P1 the zero calibrator's count (adjustor 9's default count)
--   Adjustors  kit 1: 1 (level 1), 2 (level 2); kit 2: 3, 4; kit 3: 5, 6; kit 4: 7, 8;
--              kit 5: 9 (level 0); kit 6: 10, 11. Each gold count is the kit's curve at the adjustor's
--              dose (FT4: 7 and 80 pmol/L)
--   Adjustment histories
--              1 kit 6 added (status 0), 2 kit 6 accepted (status 10, slope 0.97)
--              3 to 7 kits 1 to 5 added (status 0, slope 1)
--              8 to 12 kits 1 to 5 accepted (status 10; slopes 1.04, 0.96, 1.02, 0.99, 1.01)
--   Controls   1 "Thyroid Control" lot TC2411 (active), 2 "Tumour Marker Control" lot TM2410 (active),
--              3 "Thyroid Control" lot TC2305 (inactive)
--   TestsControls 1 TSH-control 1, 2 FT4-control 1, 3 TPSA-control 2, 4 FPSA-control 2
--   Levels     1/2 TSH level 1/2, 3/4 FT4, 5/6 TPSA, 7/8 FPSA (limits are mean +- 3 SD, all used for QC)
--   TestRanges range 1 for every test; TSH and CORT also a range 2
--   DilutionFactors (ids as the analyser reports them: 255 less the control byte's dilution bits)
--              254 -> 2, 253 -> 5, 252 -> 10, 251 -> 20, 250 -> 50, 249 -> 100
--   TestVolumes parts 0, 1 and 2 of every test
--   Ratio definition 1 "FPSA/TPSA" (test 4 over test 3, active, no dilution allowed); ratio tests 1 and 2
--   Label configurations 1 to 3
--   Configuration: one row (ISO dates, US decimals, 24-hour time, English, long patient report, LIS off)

INSERT INTO Tests (Tests_ID, Tests_Name, Tests_FullName, Tests_RptUnits, Tests_DefUnits, Tests_AltUnits,
                   Tests_ConvertUnitMultiplier, Tests_Color, Tests_Cycles, Tests_NumOfReplicates,
                   Tests_NumOfCalibrators, Tests_Formula, Tests_P5, Tests_P6, Tests_SigDigits, Tests_AssayMax,
                   Tests_CalibrationFreq, Tests_MaxSlope, Tests_MinSlope, Tests_MaxIntercept, Tests_AssayMin,
                   Tests_CVLow, Tests_CVHigh, Tests_DiluentReq, Tests_DiluentID, Tests_DiluteControl,
                   Tests_NumOfRepeatTests, Tests_NumControls, Tests_InControl, Tests_AcceptCriteria,
                   Tests_ReportingUnits, Tests_ReportingFactor)
VALUES
  (1, 'TSH', 'Thyroid stimulating hormone', 0, 'mIU/L', 'uIU/mL', 1.0, 255, 4, 3,
   2, 1, 0, 0, 3, 100.0, 14, 1.30, 0.70, 2000, 0.01, 5.0, 10.0, 0, 0, 0, 0, 2, 0, 2, 'mIU/L', 1.0),
  (2, 'FT4', 'Free thyroxine', 0, 'pmol/L', 'ng/dL', 0.0777, 65280, 3, 3,
   2, 2, 0, 0, 3, 100.0, 14, 1.25, 0.75, 40000, 1.0, 5.0, 10.0, 0, 0, 0, 0, 2, 0, 3, 'pmol/L', 1.0),
  (3, 'TPSA', 'Prostate specific antigen, total', 0, 'ug/L', 'ng/mL', 1.0, 16711680, 4, 3,
   2, 1, 0, 0, 3, 150.0, 28, 1.30, 0.70, 2000, 0.02, 5.0, 12.0, 0, 0, 0, 0, 2, 0, 2, 'ug/L', 1.0),
  (4, 'FPSA', 'Prostate specific antigen, free', 0, 'ug/L', 'ng/mL', 1.0, 16776960, 4, 3,
   2, 1, 0, 0, 3, 50.0, 28, 1.30, 0.70, 2000, 0.02, 5.0, 12.0, 0, 0, 0, 0, 2, 0, 2, 'ug/L', 1.0),
  (5, 'CORT', 'Cortisol', 0, 'nmol/L', 'ug/dL', 0.03625, 8421504, 3, 2,
   1, 3, 0, 0, 3, 1750.0, 28, 1.20, 0.80, 0, 5.5, 5.0, 8.0, 0, 0, 0, 0, 0, 0, 0, 'nmol/L', 1.0);

INSERT INTO Kits (Kits_ID, Kits_TestsID, Kits_LotNum, Kits_TestUnitLotNum, Kits_ReagentLotNum, Kits_ExpDate,
                  Kits_P1, Kits_P2, Kits_P3, Kits_P4, Kits_Active)
VALUES
  (1, 1, 2401, 11, 21, 46295, 1200.0, 2400000.0, 18.5, 1.12, -1),
  (2, 2, 2402, 12, 22, 46203, 1800000.0, -1775000.0, -2.609, 1.05, -1),
  (3, 3, 2403, 13, 23, 46356, 900.0, 2600000.0, 45.0, 1.08, -1),
  (4, 4, 2404, 14, 24, 46356, 800.0, 2200000.0, 15.0, 1.10, -1),
  (5, 5, 2405, 15, 25, 46387, 260000.0, 0.02, 250.0, 1.0, -1),
  (6, 1, 2302, 10, 20, 45747, 1150.0, 2350000.0, 19.0, 1.10, 0);

INSERT INTO Adjustors (Adj_ID, Adj_KitsID, Adj_DefaultCPS, Adj_LotNum, Adj_Level, Adj_GoldCount)
VALUES
  (1, 1, 4200, 5101, 1, 4150),
  (2, 1, 610000, 5101, 2, 605000),
  (3, 2, 1150000, 5102, 1, 1157081),
  (4, 2, 240000, 5102, 2, 238057),
  (5, 3, 3600, 5103, 1, 3550),
  (6, 3, 720000, 5103, 2, 715000),
  (7, 4, 2900, 5104, 1, 2880),
  (8, 4, 540000, 5104, 2, 536000),
  (9, 5, 260000, 5105, 0, 258000),
  (10, 6, 4100, 5001, 1, 4080),
  (11, 6, 600000, 5001, 2, 598000);

INSERT INTO AdjustmentHistories (AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate,
                                 AdjHist_Slope, AdjHist_Intercept, AdjHist_AdjustorCPS, AdjHist_InterceptGuideline,
                                 AdjHist_TimeCreated)
VALUES
  (1, 6, 0, 45384.375, 1.0, 0.0, 0, 0, 45384.375),
  (2, 6, 10, 45385.4375, 0.97, 95.0, 0, 1224.0, 45385.4375),
  (3, 1, 0, 45936.375, 1.0, 0.0, 0, 0, 45936.375),
  (4, 2, 0, 45936.375, 1.0, 0.0, 0, 0, 45936.375),
  (5, 3, 0, 45936.375, 1.0, 0.0, 0, 0, 45936.375),
  (6, 4, 0, 45936.375, 1.0, 0.0, 0, 0, 45936.375),
  (7, 5, 0, 45936.375, 1.0, 0.0, 260000, 0, 45936.375),
  (8, 1, 10, 45938.45, 1.04, 120.0, 0, 1245.0, 45938.45),
  (9, 2, 10, 45938.45, 0.96, -800.0, 0, 36000.0, 45938.45),
  (10, 3, 10, 45938.45, 1.02, 60.0, 0, 1065.0, 45938.45),
  (11, 4, 10, 45938.45, 0.99, 45.0, 0, 864.0, 45938.45),
  (12, 5, 10, 45938.45, 1.01, 0.0, 262500, 0, 45938.45);

INSERT INTO Controls (Ctl_ID, Ctl_Name, Ctl_Source, Ctl_LotNum, Ctl_ExpDate, Ctl_Active)
VALUES
  (1, 'Thyroid Control', 'Demo controls supplier', 'TC2411', 46203, -1),
  (2, 'Tumour Marker Control', 'Demo controls supplier', 'TM2410', 46295, -1),
  (3, 'Thyroid Control', 'Demo controls supplier', 'TC2305', 45747, 0);

INSERT INTO TestsControls (TstCtl_ID, TstCtl_TestsID, TstCtl_ControlsID)
VALUES (1, 1, 1), (2, 2, 1), (3, 3, 2), (4, 4, 2);

INSERT INTO Levels (Lev_ID, Lev_TestsControlsID, Lev_Level, Lev_LowLimit, Lev_HighLimit, Lev_Mean, Lev_SD,
                    Lev_UsedForQC)
VALUES
  (1, 1, 1, 0.38, 0.62, 0.50, 0.04, -1),
  (2, 1, 2, 6.5, 9.5, 8.0, 0.5, -1),
  (3, 2, 1, 6.2, 9.8, 8.0, 0.6, -1),
  (4, 2, 2, 32.5, 47.5, 40.0, 2.5, -1),
  (5, 3, 1, 0.76, 1.24, 1.00, 0.08, -1),
  (6, 3, 2, 16.4, 23.6, 20.0, 1.2, -1),
  (7, 4, 1, 0.225, 0.375, 0.30, 0.025, -1),
  (8, 4, 2, 3.95, 6.05, 5.00, 0.35, -1);

INSERT INTO TestRanges (TR_TestsID, TR_RangeNum, TR_Low, TR_High, TR_Desc, TR_LowOperator, TR_HighOperator)
VALUES
  (1, 1, 0.40, 4.00, 'Adults', 0, 0),
  (1, 2, 0.70, 6.40, 'Children 1 to 6 years', 0, 0),
  (2, 1, 10.0, 22.0, 'Adults', 0, 0),
  (3, 1, 0.0, 4.0, 'Men', 0, 0),
  (4, 1, 0.0, 1.0, 'Men', 0, 0),
  (5, 1, 140.0, 690.0, 'Morning (7 to 10 h)', 0, 0),
  (5, 2, 80.0, 480.0, 'Afternoon (16 to 20 h)', 0, 0);

INSERT INTO DilutionFactors (DIL_ID, Dil_Factor)
VALUES (254, 2.0), (253, 5.0), (252, 10.0), (251, 20.0), (250, 50.0), (249, 100.0);

INSERT INTO TestVolumes (TV_TestsID, TV_Part, TV_ReagentVol)
VALUES
  (1, 0, 50), (1, 1, 100), (1, 2, 50),
  (2, 0, 50), (2, 1, 75), (2, 2, 50),
  (3, 0, 50), (3, 1, 100), (3, 2, 50),
  (4, 0, 50), (4, 1, 100), (4, 2, 50),
  (5, 0, 25), (5, 1, 50), (5, 2, 25);

INSERT INTO RatioDefConfiguration (RDC_ID, RDC_Name, RDC_Test1, RDC_Test2, RDC_Active, RDC_DilAllowed, RDC_Edit,
                                   RDC_Visible)
VALUES (1, 'FPSA/TPSA', 4, 3, -1, 0, -1, -1);

INSERT INTO RatioTests (RT_ID, RT_RatioDefConfigID, RT_TestCode, RT_FormulaPosition)
VALUES (1, 1, 4, 1), (2, 1, 3, 2);

INSERT INTO LabelConfigurations (LblConf_ID, LblConf_Current)
VALUES (1, 'Ward'), (2, 'Requested by'), (3, 'Draw time');

INSERT INTO VarenluxConfiguration (
  IC_CompName, IC_InstrumentName, IC_SerialNum, IC_SoftwareVersion, IC_SoundsEnabled,
  IC_AutoPrintAdj, IC_AutoPrintCtl, IC_AutoPrintPat, IC_ZEPModeOn, IC_AutoPrintVer, IC_AutoPrintQC,
  IC_AutoprintWaitTimer, IC_DateFormat, IC_DecimalFormat, IC_TimeFormat, IC_Language, IC_AutoSampleNumber,
  IC_PrintMean, IC_PrintCV, IC_TestModeOn, IC_LISActive, IC_LISDiagnostics, IC_LISHideSent, IC_LISMode,
  IC_LISPassword, IC_LISSenderID, IC_LISReceiverID, IC_LISConnStr, IC_LISBaudRate, IC_LISComPort,
  IC_LISAutoSendPat, IC_LISAutoSendCtl, IC_LISAutoSendAdj, IC_LISAutoSendVer, IC_LISAutoSendInvalidCtl,
  IC_LISAutoSendInvalidAdj, IC_LISDisplayPat, IC_LISDisplayCtl, IC_LISDisplayAdj, IC_LISDisplayVer,
  IC_LISQualOnlySend, IC_LISQualOnlyDisplay, IC_LISHepQualOnlySend, IC_ReportFormat, IC_LISHepQualRatioDisplay,
  IC_ZEPAddress, IC_SkipName, IC_SkipDemographics, IC_ZEPPhone, IC_MinCPS, IC_LowTestIndicator,
  IC_HardwareFactor, IC_AttenFactor, IC_DarkCntLimit, IC_DarkCntMeanLimit, IC_PrintQualOnly, IC_PMTMultiplier)
VALUES (
  'Demo Laboratory', 'VARENLUX 1000', 'VX1000-0001', '1.0.0', -1,
  -1, -1, -1, 0, -1, 0,
  10, 3, 1, 2, 0, -1,
  -1, -1, 0, 0, 0, 0, 0,
  '', 'VARENLUX1000', 'LIS', 'N81', 9600, 1,
  0, 0, 0, 0, 0,
  0, -1, -1, -1, -1,
  0, 0, 0, 1, 0,
  'Demo Laboratory, 1 Sample Street', 0, 0, '+00 000 000 000', 50, 10,
  1, 16, 500, 200, 0, 1.0);
