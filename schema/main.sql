-- Main database of the VARENLUX 1000 workstation: samples, results, tests, kits, adjustments, QC runs,
-- configuration and raw instrument messages.
--
-- Conventions of every table:
--   * AutoNumber keys are INTEGER PRIMARY KEY AUTOINCREMENT, so a deleted key is never handed out again.
--     The catalogue tables, whose keys are mostly given by whoever maintains them outside the workstation,
--     are AUTOINCREMENT too: a row entered there without a key never gets the number of a row deleted
--     before, which a recordset still holding that number would take for the row it read (schema
--     version 3 makes them so in a database made before).
--   * A condition in double braces (the name and the row, as ResultToJudge NEW) is one of the conditions
--     kept in one place (schema/dueconditions.h) over that row's columns, expanded as this text is read.
--   * A table whose rows have no key of their own gets one as its last column (an AUTOINCREMENT *_ID):
--     a recordset knows a row by it, and a row deleted elsewhere is never taken for a newcomer that the
--     engine would otherwise have given the same row number. Appended last, it moves no bound column.
--     DatabaseCreator::upgrade adds it to a database made before (schema version 1).
--   * Declared types name the column types the clients expect: INTEGER (32-bit), SMALLINT (16-bit), TINYINT (byte),
--     DOUBLE, TEXT, BOOLEAN (Yes/No: True is -1, False 0) and DATETIME REAL (a day count from 1899-12-30 with
--     the time of day as fraction; the word REAL keeps a midnight value a real number).
--   * Text compares without regard to case (COLLATE NOCASE).
--   * Column order is part of the contract: several clients bind by position. Columns named *_ReservedNN
--     only hold a position (NN is the position) and carry no data.
--   * Numbers default to 0 and Yes/No to False; creation times default to vl_now(), the current time of the
--     workstation's clock, which the database layer registers on every connection, as it does vl_utc_now(),
--     the same clock in seconds since the epoch (UTC).
--   * Links are plain columns without foreign keys: orphaned rows are removed by the clean-up queries below
--     and by the backup program, never by cascades.
--
-- After the tables, every block that starts with a "-- query: <name>" line is one stored query: its SQL is
-- kept in the StoredQueries table, named parameters are bound by position in order of first appearance,
-- and a parameterless SELECT is also created as a view of the same name.

CREATE TABLE StoredQueries (
  Name TEXT PRIMARY KEY COLLATE NOCASE,
  SqlText TEXT NOT NULL
);

CREATE TABLE Samples (
  Sam_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Sam_Type SMALLINT DEFAULT 0,
  Sam_Status SMALLINT DEFAULT 0,
  -- A sample whose dilution was never set is undiluted: 0 would void every dose and ratio computed from it.
  Sam_ManualDilution DOUBLE DEFAULT 1,
  Sam_SeqNum SMALLINT DEFAULT 0,
  Sam_CupNum SMALLINT DEFAULT 0,
  Sam_DilutionCupNum SMALLINT DEFAULT 0,
  Sam_AccessionNum TEXT COLLATE NOCASE,
  Sam_CreatedBy TINYINT DEFAULT 0,
  Sam_TimeCreated DATETIME REAL DEFAULT (vl_now()),
  Sam_LinkToSampleID INTEGER DEFAULT 0
);
CREATE INDEX Samples_Status ON Samples (Sam_Status);
CREATE INDEX Samples_CupNum ON Samples (Sam_CupNum);
-- Result intake finds the sample of a tube by its sequence number, cup and status.
CREATE INDEX Samples_SeqCupStatus ON Samples (Sam_SeqNum, Sam_CupNum, Sam_Status);
-- The review screens, the export and the reports select samples by the day they were made.
CREATE INDEX Samples_TimeCreated ON Samples (Sam_TimeCreated);
-- A sample is looked up by its accession number (worklist entry, search).
CREATE INDEX Samples_AccessionNum ON Samples (Sam_AccessionNum);

-- The finished samples whose automatic print step has run (their report printed, or none was due): a
-- finished sample missing here is printed at the host's next start, as a stop left it unprinted.
CREATE TABLE SampleAutoPrints (
  SAP_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SAP_SamplesID INTEGER DEFAULT 0,
  SAP_TimePrinted DATETIME REAL DEFAULT (vl_now())
);
CREATE INDEX SampleAutoPrints_Sample ON SampleAutoPrints (SAP_SamplesID);
-- The finished samples whose automatic print step has not run yet, so that a start reads what a stop
-- left unprinted instead of every sample stored. The engine keeps it, whichever program writes: a sample
-- is added as it becomes finished (status 20) without a record above, and leaves as its record is made.
-- SAPD_PrintFailure: why its automatic print failed during the run (NULL while none was tried or none
-- failed), so that a later print says it came late for that and not for a stop.
CREATE TABLE SampleAutoPrintsDue (
  SAPD_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SAPD_SamplesID INTEGER DEFAULT 0,
  SAPD_PrintFailure TEXT COLLATE NOCASE
);
CREATE INDEX SampleAutoPrintsDue_Sample ON SampleAutoPrintsDue (SAPD_SamplesID);
CREATE TRIGGER SampleAutoPrintsDue_Added AFTER INSERT ON Samples
WHEN {{SampleOwedPrint NEW}}
BEGIN
  INSERT INTO SampleAutoPrintsDue (SAPD_SamplesID) VALUES (NEW.Sam_ID);
END;
CREATE TRIGGER SampleAutoPrintsDue_Finished AFTER UPDATE OF Sam_Status ON Samples
WHEN {{SampleOwedPrint NEW}}
  AND NOT EXISTS (SELECT 1 FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = NEW.Sam_ID)
BEGIN
  INSERT INTO SampleAutoPrintsDue (SAPD_SamplesID) VALUES (NEW.Sam_ID);
END;
CREATE TRIGGER SampleAutoPrintsDue_Done AFTER INSERT ON SampleAutoPrints
BEGIN
  DELETE FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = NEW.SAP_SamplesID;
END;

CREATE TABLE PatientSamples (
  PS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  PS_SamplesID INTEGER DEFAULT 0,
  PS_LName TEXT COLLATE NOCASE,
  PS_FName TEXT COLLATE NOCASE,
  PS_Identifier TEXT COLLATE NOCASE,
  PS_Sex SMALLINT DEFAULT 0,
  PS_DOB DATETIME REAL DEFAULT 0,
  PS_Physician TEXT COLLATE NOCASE,
  PS_Comments TEXT COLLATE NOCASE,
  PS_MedRecNum TEXT COLLATE NOCASE,
  PS_Reserved10 TEXT COLLATE NOCASE
);
CREATE INDEX PatientSamples_Sample ON PatientSamples (PS_SamplesID);

CREATE TABLE ControlLevelSamples (
  CLS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CLS_SamplesID INTEGER DEFAULT 0,
  CLS_ControlsID INTEGER DEFAULT 0,
  CLS_LevelNum TINYINT DEFAULT 0,
  CLS_Reserved4 TEXT COLLATE NOCASE
);
CREATE INDEX ControlLevelSamples_Sample ON ControlLevelSamples (CLS_SamplesID);
CREATE INDEX ControlLevelSamples_Control ON ControlLevelSamples (CLS_ControlsID);

CREATE TABLE AdjustorSamples (
  AS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AS_SamplesID INTEGER DEFAULT 0,
  AS_AdjustorsID INTEGER DEFAULT 0,
  AS_Mean DOUBLE DEFAULT 0,
  AS_DroppedIndex TINYINT DEFAULT 0,
  AS_Status INTEGER DEFAULT 0,
  AS_CV DOUBLE DEFAULT 0,
  AS_AdjustmentHistoriesID INTEGER DEFAULT 0,
  AS_Reserved8 TEXT COLLATE NOCASE
);
CREATE INDEX AdjustorSamples_Sample ON AdjustorSamples (AS_SamplesID);
CREATE INDEX AdjustorSamples_Adjustment ON AdjustorSamples (AS_AdjustmentHistoriesID);

CREATE TABLE VerifierSamples (
  VS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  VS_SamplesID INTEGER DEFAULT 0,
  VS_LotNum TEXT COLLATE NOCASE,
  VS_Level TINYINT DEFAULT 0,
  VS_LowRange DOUBLE DEFAULT 0,
  VS_HighRange DOUBLE DEFAULT 0,
  VS_Reserved6 TEXT COLLATE NOCASE
);
CREATE INDEX VerifierSamples_Sample ON VerifierSamples (VS_SamplesID);

-- The sample keys that link rows (the four tables above) may name without their sample, so that the
-- toolbar's clean-up looks at those keys instead of every link row stored. The engine keeps it, whichever
-- program writes: a key is added as a sample that link rows name goes (or takes another key) and as a
-- link row is made or moved onto a key that names no sample; the clean-up empties it once it has
-- deleted the link rows left without their sample.
CREATE TABLE SampleLinksToCheck (
  SLTC_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SLTC_SamplesID INTEGER DEFAULT 0
);
CREATE TRIGGER SampleLinksToCheck_SampleGone AFTER DELETE ON Samples
WHEN EXISTS (SELECT 1 FROM PatientSamples WHERE PS_SamplesID = OLD.Sam_ID)
  OR EXISTS (SELECT 1 FROM VerifierSamples WHERE VS_SamplesID = OLD.Sam_ID)
  OR EXISTS (SELECT 1 FROM ControlLevelSamples WHERE CLS_SamplesID = OLD.Sam_ID)
  OR EXISTS (SELECT 1 FROM AdjustorSamples WHERE AS_SamplesID = OLD.Sam_ID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (OLD.Sam_ID);
END;
CREATE TRIGGER SampleLinksToCheck_SampleRekeyed AFTER UPDATE OF Sam_ID ON Samples
WHEN OLD.Sam_ID IS NOT NEW.Sam_ID
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (OLD.Sam_ID);
END;
CREATE TRIGGER SampleLinksToCheck_PSAdded AFTER INSERT ON PatientSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.PS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.PS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_PSMoved AFTER UPDATE OF PS_SamplesID ON PatientSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.PS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.PS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_VSAdded AFTER INSERT ON VerifierSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.VS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.VS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_VSMoved AFTER UPDATE OF VS_SamplesID ON VerifierSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.VS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.VS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_CLSAdded AFTER INSERT ON ControlLevelSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.CLS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.CLS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_CLSMoved AFTER UPDATE OF CLS_SamplesID ON ControlLevelSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.CLS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.CLS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_ASAdded AFTER INSERT ON AdjustorSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.AS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.AS_SamplesID);
END;
CREATE TRIGGER SampleLinksToCheck_ASMoved AFTER UPDATE OF AS_SamplesID ON AdjustorSamples
WHEN NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = NEW.AS_SamplesID)
BEGIN
  INSERT INTO SampleLinksToCheck (SLTC_SamplesID) VALUES (NEW.AS_SamplesID);
END;

-- 22 columns: joined after Tests and Kits, Res_ID lands on 61 and the control-level row's CLR_LevelsID on 90.
CREATE TABLE Results (
  Res_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Res_SamplesID INTEGER DEFAULT 0,
  Res_KitsID INTEGER DEFAULT 0,
  Res_Type TINYINT DEFAULT 0,
  Res_Status TINYINT DEFAULT 0,
  -- -999 and 255 mean "no dose yet" and "no flag yet": a dose is computed only on a row that still holds them.
  Res_CalcAnswer DOUBLE DEFAULT -999,
  Res_CorrectedCPS INTEGER DEFAULT 0,
  Res_TimeAnalyzed DATETIME REAL DEFAULT 0,
  Res_RatioFlag TINYINT DEFAULT 255,
  Res_TempStatus INTEGER DEFAULT 0,
  Res_ReplicateNum TINYINT DEFAULT 0,
  Res_ReagentLot SMALLINT DEFAULT 0,
  Res_TestUnitLot SMALLINT DEFAULT 0,
  Res_RatioResult BOOLEAN DEFAULT 0 CHECK (Res_RatioResult IN (0, -1)),
  Res_AdjustmentHistoriesID INTEGER DEFAULT 0,
  Res_TimeCreated DATETIME REAL DEFAULT (vl_now()),
  Res_LISSendTag BOOLEAN DEFAULT 0 CHECK (Res_LISSendTag IN (0, -1)),
  Res_TotalDilution DOUBLE DEFAULT 0,
  Res_LISSendCount SMALLINT DEFAULT 0,
  Res_ClearedFromLIS BOOLEAN DEFAULT 0 CHECK (Res_ClearedFromLIS IN (0, -1)),
  Res_InControl INTEGER DEFAULT 0,
  Res_UserID TEXT COLLATE NOCASE
);
-- Result calculation filters by sample and kit for every instrument result.
CREATE INDEX Results_SampleKit ON Results (Res_SamplesID, Res_KitsID);
CREATE INDEX Results_Kit ON Results (Res_KitsID);
CREATE INDEX Results_Status ON Results (Res_Status);
CREATE INDEX Results_TimeCreated ON Results (Res_TimeCreated);
CREATE INDEX Results_TimeAnalyzed ON Results (Res_TimeAnalyzed);
-- A result of an adjustment analysed before it was made: its age is not known. Only the results judged
-- with an adjustment (a key above 0) are in it, so a result's writes while it waits for one do not touch
-- it; a query reads it by stating that term itself (Res_AdjustmentHistoriesID > 0).
CREATE INDEX Results_AdjustmentAnalyzed ON Results (Res_AdjustmentHistoriesID, Res_TimeAnalyzed)
  WHERE Res_AdjustmentHistoriesID > 0;
-- The LIS send queue reads the results still to send at start, by key: a few among everything stored.
CREATE INDEX Results_LISSendTag ON Results (Res_ID) WHERE Res_LISSendTag <> 0;

-- The finished results that automatic sending has not judged yet, so that a start reads what a stop
-- left instead of every result never sent (most of them where the LIS takes only some results). The
-- engine keeps it, whichever program writes: a result is added as it is stored or becomes finished
-- (status 20 on) never sent, tagged or cleared while the lab's LIS is switched on (a result finished
-- while it is off is owed nothing, also once it is switched on again), and leaves as it is tagged, sent,
-- cleared, made unfinished or deleted; automatic sending takes off what it judged not to send.
CREATE TABLE ResultAutoSendsDue (
  RASD_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RASD_ResultsID INTEGER DEFAULT 0
);
CREATE INDEX ResultAutoSendsDue_Result ON ResultAutoSendsDue (RASD_ResultsID);
CREATE TRIGGER ResultAutoSendsDue_Added AFTER INSERT ON Results
WHEN {{ResultOwedJudgement NEW}}
BEGIN
  INSERT INTO ResultAutoSendsDue (RASD_ResultsID) VALUES (NEW.Res_ID);
END;
CREATE TRIGGER ResultAutoSendsDue_Finished AFTER UPDATE OF Res_Status ON Results
WHEN OLD.Res_Status < {{Finished}} AND {{ResultOwedJudgement NEW}}
  AND NOT EXISTS (SELECT 1 FROM ResultAutoSendsDue WHERE RASD_ResultsID = NEW.Res_ID)
BEGIN
  INSERT INTO ResultAutoSendsDue (RASD_ResultsID) VALUES (NEW.Res_ID);
END;
CREATE TRIGGER ResultAutoSendsDue_Done AFTER UPDATE OF Res_Status, Res_LISSendCount, Res_LISSendTag, Res_ClearedFromLIS ON Results
WHEN {{ResultToJudge OLD}} AND ({{ResultToJudge NEW}}) IS NOT 1
BEGIN
  DELETE FROM ResultAutoSendsDue WHERE RASD_ResultsID = NEW.Res_ID;
END;
CREATE TRIGGER ResultAutoSendsDue_Gone AFTER DELETE ON Results
BEGIN
  DELETE FROM ResultAutoSendsDue WHERE RASD_ResultsID = OLD.Res_ID;
END;

-- The results of the message to the LIS whose last frame went out and whose answer has not come yet.
-- The answer books them (sent) or takes them off (still to send); a stop in between leaves them here,
-- and the next start books them as the LIS most likely has them and says which they are.
CREATE TABLE ResultsSentUnanswered (
  RSU_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RSU_ResultsID INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX ResultsSentUnanswered_Result ON ResultsSentUnanswered (RSU_ResultsID);
CREATE TRIGGER ResultsSentUnanswered_Gone AFTER DELETE ON Results
BEGIN
  DELETE FROM ResultsSentUnanswered WHERE RSU_ResultsID = OLD.Res_ID;
END;

-- The messages the LIS sent, kept as they came (their records, each ended by CR) before the answer to
-- their last frame, and not yet handled: handling a message stores what it says and takes its row off,
-- in one transaction, so that each message takes effect once, at once or at the next start.
CREATE TABLE LisMessagesReceived (
  LMR_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  LMR_TimeReceived DATETIME REAL DEFAULT (vl_now()),
  LMR_Records BLOB NOT NULL
);

CREATE TABLE ControlLevelResults (
  CLR_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CLR_ResultsID INTEGER DEFAULT 0,
  CLR_RunID INTEGER DEFAULT 0,
  CLR_ZScore DOUBLE DEFAULT -999,
  CLR_UsedForQC BOOLEAN DEFAULT 0 CHECK (CLR_UsedForQC IN (0, -1)),
  CLR_QCRedLined INTEGER DEFAULT 0,
  CLR_FailedEvaluation BOOLEAN DEFAULT 0 CHECK (CLR_FailedEvaluation IN (0, -1)),
  CLR_LevelsID INTEGER DEFAULT 0,
  -- The stock comment the QC graph gives the point (QCComments); 0 is no comment.
  CLR_CommentID INTEGER DEFAULT 0
);
CREATE INDEX ControlLevelResults_Result ON ControlLevelResults (CLR_ResultsID);
CREATE INDEX ControlLevelResults_Run ON ControlLevelResults (CLR_RunID);
CREATE INDEX ControlLevelResults_Level ON ControlLevelResults (CLR_LevelsID);
CREATE INDEX ControlLevelResults_Comment ON ControlLevelResults (CLR_CommentID);

-- The stock comments of QC points, shown in QCCom_Order (ties by key). "No comment" is not a row: it is
-- comment 0, always listed first.
CREATE TABLE QCComments (
  QCCom_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  QCCom_Text TEXT COLLATE NOCASE,
  QCCom_Order INTEGER DEFAULT 0
);

-- 50 columns: with the 11 of Kits they fill positions 0 to 60 of a Tests-Kits join, Kits_LotNum on 52.
CREATE TABLE Tests (
  Tests_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Tests_Name TEXT COLLATE NOCASE,
  Tests_FullName TEXT COLLATE NOCASE,
  Tests_RptUnits TINYINT DEFAULT 0,
  Tests_DefUnits TEXT COLLATE NOCASE,
  Tests_AltUnits TEXT COLLATE NOCASE,
  Tests_ConvertUnitMultiplier DOUBLE DEFAULT 0,
  Tests_Color INTEGER DEFAULT 0,
  Tests_Cycles TINYINT DEFAULT 0,
  Tests_NumOfReplicates TINYINT DEFAULT 0,
  Tests_NumOfCalibrators TINYINT DEFAULT 0,
  Tests_Formula SMALLINT DEFAULT 0,
  Tests_P5 DOUBLE DEFAULT 0,
  Tests_P6 DOUBLE DEFAULT 0,
  Tests_SigDigits TINYINT DEFAULT 0,
  Tests_AssayMax DOUBLE DEFAULT 0,
  Tests_CalibrationFreq SMALLINT DEFAULT 0,
  Tests_MaxSlope DOUBLE DEFAULT 0,
  Tests_MinSlope DOUBLE DEFAULT 0,
  Tests_MaxIntercept DOUBLE DEFAULT 0,
  Tests_AssayMin DOUBLE DEFAULT 0,
  Tests_CVLow DOUBLE DEFAULT 0,
  Tests_CVHigh DOUBLE DEFAULT 0,
  Tests_DiluentReq INTEGER DEFAULT 0,
  Tests_DiluentID INTEGER DEFAULT 0,
  Tests_DiluteControl BOOLEAN DEFAULT 0 CHECK (Tests_DiluteControl IN (0, -1)),
  Tests_NumOfRepeatTests SMALLINT DEFAULT 0,
  Tests_NumControls SMALLINT DEFAULT 0,
  Tests_InControl INTEGER DEFAULT 0,
  Tests_Reserved29 INTEGER DEFAULT 0,
  Tests_Reserved30 INTEGER DEFAULT 0,
  Tests_Reserved31 INTEGER DEFAULT 0,
  Tests_AcceptCriteria INTEGER DEFAULT 0,
  Tests_Reserved33 INTEGER DEFAULT 0,
  Tests_Reserved34 INTEGER DEFAULT 0,
  Tests_Reserved35 INTEGER DEFAULT 0,
  Tests_Reserved36 INTEGER DEFAULT 0,
  Tests_Reserved37 INTEGER DEFAULT 0,
  Tests_Reserved38 INTEGER DEFAULT 0,
  Tests_Reserved39 INTEGER DEFAULT 0,
  Tests_Reserved40 INTEGER DEFAULT 0,
  Tests_Reserved41 INTEGER DEFAULT 0,
  Tests_Reserved42 INTEGER DEFAULT 0,
  Tests_Reserved43 INTEGER DEFAULT 0,
  Tests_Reserved44 INTEGER DEFAULT 0,
  Tests_Reserved45 INTEGER DEFAULT 0,
  Tests_ReportingUnits TEXT COLLATE NOCASE,
  Tests_ReportingFactor DOUBLE DEFAULT 0,
  Tests_Reserved48 INTEGER DEFAULT 0,
  Tests_Reserved49 INTEGER DEFAULT 0
);

CREATE TABLE Kits (
  Kits_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Kits_TestsID INTEGER DEFAULT 0,
  Kits_LotNum SMALLINT DEFAULT 0,
  Kits_TestUnitLotNum SMALLINT DEFAULT 0,
  Kits_ReagentLotNum SMALLINT DEFAULT 0,
  Kits_ExpDate DATETIME REAL DEFAULT 0,
  Kits_P1 DOUBLE DEFAULT 0,
  Kits_P2 DOUBLE DEFAULT 0,
  Kits_P3 DOUBLE DEFAULT 0,
  Kits_P4 DOUBLE DEFAULT 0,
  Kits_Active BOOLEAN DEFAULT 0 CHECK (Kits_Active IN (0, -1))
);
CREATE INDEX Kits_Test ON Kits (Kits_TestsID);

CREATE TABLE Adjustors (
  Adj_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Adj_KitsID INTEGER DEFAULT 0,
  Adj_DefaultCPS INTEGER DEFAULT 0,
  Adj_LotNum SMALLINT DEFAULT 0,
  Adj_Level TINYINT DEFAULT 0,
  Adj_GoldCount INTEGER DEFAULT 0
);
CREATE INDEX Adjustors_Kit ON Adjustors (Adj_KitsID);

CREATE TABLE AdjustmentHistories (
  AdjHist_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AdjHist_KitsID INTEGER DEFAULT 0,
  AdjHist_CalibrationStatus TINYINT DEFAULT 0,
  AdjHist_CalibrationDate DATETIME REAL DEFAULT 0,
  AdjHist_Slope DOUBLE DEFAULT 0,
  AdjHist_Intercept DOUBLE DEFAULT 0,
  AdjHist_AdjustorCPS DOUBLE DEFAULT 0,
  AdjHist_AvgAssaySlope DOUBLE DEFAULT 0,
  AdjHist_AvgInstrumentSlope DOUBLE DEFAULT 0,
  AdjHist_NumAssayDataPoints INTEGER DEFAULT 0,
  AdjHist_NumInstrumentDataPoints INTEGER DEFAULT 0,
  AdjHist_InterceptGuideline DOUBLE DEFAULT 0,
  AdjHist_TimeCreated DATETIME REAL DEFAULT (vl_now())
);
CREATE INDEX AdjustmentHistories_Kit ON AdjustmentHistories (AdjHist_KitsID);
-- The moments beside the local stamps that tell before from after between a kit adjustment and the rows
-- that follow it: when each adjustment began (AdjHist_TimeCreated) and ended (AdjHist_CalibrationDate),
-- and when each result was analysed (Res_TimeAnalyzed), in seconds since the epoch (UTC), which summer
-- time does not move (the local stamps repeat an hour when it ends). The stamps stay as the reports print
-- them. The engine keeps the moments, whichever program writes: a stamp's moment is the UTC clock when it
-- is written, less the time by which the stamp is earlier than the local clock then (a stamp written as
-- "now" gets now). A row made before they were kept has none and is judged by its local stamps.
-- Each side table is keyed by its owner's key, so that a look-up is one seek of the row.
CREATE TABLE AdjustmentMoments (
  AM_AdjustmentHistoriesID INTEGER PRIMARY KEY,
  AM_CreatedUTC INTEGER,
  AM_CalibratedUTC INTEGER
);
CREATE TRIGGER AdjustmentMoments_Added AFTER INSERT ON AdjustmentHistories
BEGIN
  INSERT OR REPLACE INTO AdjustmentMoments (AM_AdjustmentHistoriesID, AM_CreatedUTC, AM_CalibratedUTC)
  VALUES (NEW.AdjHist_ID,
          CASE WHEN NEW.AdjHist_TimeCreated > 0
               THEN vl_utc_now() + CAST(round((NEW.AdjHist_TimeCreated - vl_now()) * 86400) AS INTEGER) END,
          CASE WHEN NEW.AdjHist_CalibrationDate > 0
               THEN vl_utc_now() + CAST(round((NEW.AdjHist_CalibrationDate - vl_now()) * 86400) AS INTEGER) END);
END;
CREATE TRIGGER AdjustmentMoments_Stamped AFTER UPDATE OF AdjHist_TimeCreated, AdjHist_CalibrationDate ON AdjustmentHistories
WHEN NEW.AdjHist_TimeCreated IS NOT OLD.AdjHist_TimeCreated OR NEW.AdjHist_CalibrationDate IS NOT OLD.AdjHist_CalibrationDate
BEGIN
  INSERT OR IGNORE INTO AdjustmentMoments (AM_AdjustmentHistoriesID) VALUES (NEW.AdjHist_ID);
  UPDATE AdjustmentMoments
     SET AM_CreatedUTC = CASE WHEN NEW.AdjHist_TimeCreated IS OLD.AdjHist_TimeCreated THEN AM_CreatedUTC
                              WHEN NEW.AdjHist_TimeCreated > 0
                              THEN vl_utc_now() + CAST(round((NEW.AdjHist_TimeCreated - vl_now()) * 86400) AS INTEGER) END,
         AM_CalibratedUTC = CASE WHEN NEW.AdjHist_CalibrationDate IS OLD.AdjHist_CalibrationDate THEN AM_CalibratedUTC
                                 WHEN NEW.AdjHist_CalibrationDate > 0
                                 THEN vl_utc_now() + CAST(round((NEW.AdjHist_CalibrationDate - vl_now()) * 86400) AS INTEGER) END
   WHERE AM_AdjustmentHistoriesID = NEW.AdjHist_ID;
END;
CREATE TRIGGER AdjustmentMoments_Gone AFTER DELETE ON AdjustmentHistories
BEGIN
  DELETE FROM AdjustmentMoments WHERE AM_AdjustmentHistoriesID = OLD.AdjHist_ID;
END;
CREATE TABLE ResultMoments (
  RM_ResultsID INTEGER PRIMARY KEY,
  RM_AnalyzedUTC INTEGER
);
CREATE TRIGGER ResultMoments_Added AFTER INSERT ON Results
WHEN NEW.Res_TimeAnalyzed > 0
BEGIN
  INSERT OR REPLACE INTO ResultMoments (RM_ResultsID, RM_AnalyzedUTC)
  VALUES (NEW.Res_ID, vl_utc_now() + CAST(round((NEW.Res_TimeAnalyzed - vl_now()) * 86400) AS INTEGER));
END;
CREATE TRIGGER ResultMoments_Analyzed AFTER UPDATE OF Res_TimeAnalyzed ON Results
WHEN NEW.Res_TimeAnalyzed IS NOT OLD.Res_TimeAnalyzed
BEGIN
  DELETE FROM ResultMoments WHERE RM_ResultsID = NEW.Res_ID;
  INSERT INTO ResultMoments (RM_ResultsID, RM_AnalyzedUTC)
  SELECT NEW.Res_ID, vl_utc_now() + CAST(round((NEW.Res_TimeAnalyzed - vl_now()) * 86400) AS INTEGER)
   WHERE NEW.Res_TimeAnalyzed > 0;
END;
CREATE TRIGGER ResultMoments_Gone AFTER DELETE ON Results
BEGIN
  DELETE FROM ResultMoments WHERE RM_ResultsID = OLD.Res_ID;
END;
-- The finished adjustments whose automatic print step has not run yet: the host adds one as result
-- calculation announces it finished and removes it once its print step ran, so a stop in between
-- leaves it here for the next start, which reads this and not every adjustment stored.
-- AAPD_PrintFailure: why its automatic print failed during the run, as for the samples above.
CREATE TABLE AdjustmentAutoPrintsDue (
  AAPD_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AAPD_AdjustmentHistoriesID INTEGER DEFAULT 0,
  AAPD_TimeFinished DATETIME REAL DEFAULT (vl_now()),
  AAPD_PrintFailure TEXT COLLATE NOCASE
);
CREATE INDEX AdjustmentAutoPrintsDue_Adjustment ON AdjustmentAutoPrintsDue (AAPD_AdjustmentHistoriesID);
-- The automatic prints begun and not yet noted: the host writes one just before a report goes out,
-- where it goes, and removes it in the same transaction that notes the report printed. One left by a
-- stop is looked for before that report is printed again: found whole, the report is noted printed;
-- not found, it is printed.
-- APB_Kind: 0 a sample's report, 1 an adjustment's; APB_Key: the sample's or the adjustment's ID.
-- APB_Destination: 0 a print folder, 1 a printer queue; APB_Where: the folder or the queue;
-- APB_Name: the PDF file's path, or the print job's name; APB_BegunTime: when, in seconds since the
-- epoch (UTC); APB_JobID: the number the queue gave the job, written as soon as the queue gave it and
-- before its document went (empty: the queue had given none, and the report is printed again).
CREATE TABLE AutoPrintsBegun (
  APB_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  APB_Kind TINYINT DEFAULT 0,
  APB_Key INTEGER DEFAULT 0,
  APB_Destination TINYINT DEFAULT 0,
  APB_Where TEXT COLLATE NOCASE,
  APB_Name TEXT COLLATE NOCASE,
  APB_BegunTime INTEGER DEFAULT 0,
  APB_JobID INTEGER
);
CREATE INDEX AutoPrintsBegun_Report ON AutoPrintsBegun (APB_Kind, APB_Key);
-- The records of the latest status message from the analyser whose writes are stored, each noted in
-- the same transaction as its writes. A message without its acknowledgement comes again whole (to the
-- host, or to one started anew), and its records found here are not stored a second time.
-- SSR_Message: the message as it came (its digits are upper-case); SSR_Record: the record's event number.
CREATE TABLE StoredStatusRecords (
  SSR_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SSR_Message TEXT COLLATE NOCASE,
  SSR_Record INTEGER DEFAULT 0
);
-- Where the tubes stood when the latest status message's tube load was stored (load chain, incubator,
-- luminometer, the sample being loaded), written in the same transaction as that load's rows and again
-- when a temperature mark of a tube changes. A host started anew takes it up only when the analyser's
-- first message continues it (the same message, or the next number): it then knows the tubes already
-- loaded, and their results are made as in a run without a stop. One row at most.
-- STM_Message: the message the positions follow, as it came (its digits are upper-case; NULL: none that
-- could come again); STM_Model: the positions, as the host writes them (a JSON text with its own version);
-- STM_MessageTime: when that message first came, in seconds since the epoch (UTC, unmoved by a change
-- of the local clock; NULL: not known), so that a host started anew knows how many cycles passed since.
-- A row with neither message nor positions: a run command went while none were stored, and none of that
-- run's messages was stored since (a host started anew asks for the run's messages from its first).
CREATE TABLE StoredTubeModel (
  STM_ID INTEGER PRIMARY KEY CHECK (STM_ID = 1),
  STM_Message TEXT COLLATE NOCASE,
  STM_Model TEXT COLLATE NOCASE,
  STM_MessageTime INTEGER
);
-- The analyser's runs as the host tells them apart, and the sample cups each loaded, so that a tray
-- played again after a run was interrupted is known for the lab's samples it holds. A run begins with its
-- first sample cup, and when a new run is proved while samples of the run before were in process (the
-- analyser switched off and on): AR_InterruptedRunID then names that run, whose tray the new one may play
-- again (0: none). A run's samples are numbered upward from 1: a cup numbered 1 after later samples of the
-- run begins the next one. AR_BegunUTC: when it began, in seconds since the epoch (UTC).
CREATE TABLE AnalyserRuns (
  AR_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AR_InterruptedRunID INTEGER DEFAULT 0,
  AR_BegunUTC INTEGER
);
-- Each sample cup a run loaded (RC_CupNum, numbered RC_SeqNum by the analyser) and the sample it stood for:
-- the one measured from it, or, held (RC_Held True), the sample of the interrupted run whose cup the run
-- played again after that sample was measured; a held cup's readings are not stored (the event log keeps
-- them). Its rows go with the sample's.
CREATE TABLE RunCups (
  RC_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RC_AnalyserRunsID INTEGER DEFAULT 0,
  RC_SamplesID INTEGER DEFAULT 0,
  RC_CupNum SMALLINT DEFAULT 0,
  RC_SeqNum SMALLINT DEFAULT 0,
  RC_Held BOOLEAN DEFAULT 0 CHECK (RC_Held IN (0, -1))
);
CREATE INDEX RunCups_RunCup ON RunCups (RC_AnalyserRunsID, RC_CupNum);
CREATE INDEX RunCups_Sample ON RunCups (RC_SamplesID);
CREATE TRIGGER RunCups_SampleGone AFTER DELETE ON Samples
BEGIN
  DELETE FROM RunCups WHERE RC_SamplesID = OLD.Sam_ID;
END;

CREATE TABLE Controls (
  Ctl_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Ctl_Name TEXT COLLATE NOCASE,
  Ctl_Source TEXT COLLATE NOCASE,
  Ctl_LotNum TEXT COLLATE NOCASE,
  Ctl_ExpDate DATETIME REAL DEFAULT 0,
  Ctl_Reserved5 TEXT COLLATE NOCASE,
  Ctl_Active BOOLEAN DEFAULT 0 CHECK (Ctl_Active IN (0, -1))
);

CREATE TABLE TestsControls (
  TstCtl_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  TstCtl_TestsID INTEGER DEFAULT 0,
  TstCtl_ControlsID INTEGER DEFAULT 0
);

CREATE TABLE Levels (
  Lev_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Lev_TestsControlsID INTEGER DEFAULT 0,
  Lev_Level SMALLINT DEFAULT 0,
  Lev_LowLimit DOUBLE DEFAULT 0,
  Lev_HighLimit DOUBLE DEFAULT 0,
  Lev_Mean DOUBLE DEFAULT 0,
  Lev_SD DOUBLE DEFAULT 0,
  Lev_UsedForQC BOOLEAN DEFAULT 0 CHECK (Lev_UsedForQC IN (0, -1))
);
CREATE INDEX Levels_TestControl ON Levels (Lev_TestsControlsID);

CREATE TABLE QCRunHistory (
  QCRun_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  QCRun_TestsID INTEGER DEFAULT 0,
  QCRun_Status INTEGER DEFAULT 0,
  QCRun_TimeCreated DATETIME REAL DEFAULT (vl_now()),
  QCRun_TimeCompleted DATETIME REAL DEFAULT 0
);
CREATE INDEX QCRunHistory_Test ON QCRunHistory (QCRun_TestsID);

CREATE TABLE QCEvaluation (
  QCEval_RunID INTEGER DEFAULT 0,
  QCEval_ResultsID INTEGER DEFAULT 0,
  QCEval_TimeCreated DATETIME REAL DEFAULT (vl_now()),
  QCEval_SingleRule INTEGER DEFAULT 0,
  QCEval_1_3S INTEGER DEFAULT 0,
  QCEval_2_2S_Within INTEGER DEFAULT 0,
  QCEval_2_2S_Across INTEGER DEFAULT 0,
  QCEval_R_4S_Across INTEGER DEFAULT 0,
  QCEval_3_1S_Within INTEGER DEFAULT 0,
  QCEval_3_1S_Across INTEGER DEFAULT 0,
  QCEval_2OF3_2S_Within INTEGER DEFAULT 0,
  QCEval_2OF3_2S_Across INTEGER DEFAULT 0,
  QCEval_4_1S_Within INTEGER DEFAULT 0,
  QCEval_4_1S_Across INTEGER DEFAULT 0,
  QCEval_7T_Within INTEGER DEFAULT 0,
  QCEval_6X_Within INTEGER DEFAULT 0,
  QCEval_6X_Across INTEGER DEFAULT 0,
  QCEval_8X_Within INTEGER DEFAULT 0,
  QCEval_8X_Across INTEGER DEFAULT 0,
  QCEval_9X_Within INTEGER DEFAULT 0,
  QCEval_9X_Across INTEGER DEFAULT 0,
  QCEval_10X_Within INTEGER DEFAULT 0,
  QCEval_10X_Across INTEGER DEFAULT 0,
  QCEval_12X_Within INTEGER DEFAULT 0,
  QCEval_12X_Across INTEGER DEFAULT 0,
  QCEval_Status INTEGER DEFAULT 0,
  QCEval_Complete BOOLEAN DEFAULT 0 CHECK (QCEval_Complete IN (0, -1)),
  QCEval_ID INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX QCEvaluation_Run ON QCEvaluation (QCEval_RunID);
CREATE INDEX QCEvaluation_Result ON QCEvaluation (QCEval_ResultsID);

-- The LIS's order texts are kept as received.
CREATE TABLE LISTests (
  LISTst_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  LISTst_PatientID TEXT COLLATE NOCASE,
  LISTst_LastName TEXT COLLATE NOCASE,
  LISTst_FirstName TEXT COLLATE NOCASE,
  LISTst_Sex TEXT COLLATE NOCASE,
  LISTst_DOB TEXT COLLATE NOCASE,
  LISTst_AccessionNum TEXT COLLATE NOCASE,
  LISTst_TestName TEXT COLLATE NOCASE,
  LISTst_Priority TEXT COLLATE NOCASE,
  LISTst_OrderDate TEXT COLLATE NOCASE,
  LISTst_CollectTime TEXT COLLATE NOCASE,
  LISTst_Physician TEXT COLLATE NOCASE,
  LISTst_UserOne TEXT COLLATE NOCASE,
  LISTst_UserTwo TEXT COLLATE NOCASE,
  LISTst_TimeCreated DATETIME REAL DEFAULT (vl_now()),
  LISTst_SampleType SMALLINT DEFAULT 0,
  LISTst_ResultsID INTEGER DEFAULT 0
);
CREATE INDEX LISTests_Result ON LISTests (LISTst_ResultsID);
CREATE INDEX LISTests_Accession ON LISTests (LISTst_AccessionNum);

-- The single configuration row. Positions 8, 12 to 16, 23, 43, 46, 47 and 55 are bound by position.
CREATE TABLE VarenluxConfiguration (
  IC_CompName TEXT COLLATE NOCASE,
  IC_InstrumentName TEXT COLLATE NOCASE,
  IC_SerialNum TEXT COLLATE NOCASE,
  IC_SoftwareVersion TEXT COLLATE NOCASE,
  IC_SoundsEnabled BOOLEAN DEFAULT 0 CHECK (IC_SoundsEnabled IN (0, -1)),
  IC_AutoPrintAdj BOOLEAN DEFAULT 0 CHECK (IC_AutoPrintAdj IN (0, -1)),
  IC_AutoPrintCtl BOOLEAN DEFAULT 0 CHECK (IC_AutoPrintCtl IN (0, -1)),
  IC_AutoPrintPat BOOLEAN DEFAULT 0 CHECK (IC_AutoPrintPat IN (0, -1)),
  IC_ZEPModeOn BOOLEAN DEFAULT 0 CHECK (IC_ZEPModeOn IN (0, -1)),
  IC_AutoPrintVer BOOLEAN DEFAULT 0 CHECK (IC_AutoPrintVer IN (0, -1)),
  IC_AutoPrintQC BOOLEAN DEFAULT 0 CHECK (IC_AutoPrintQC IN (0, -1)),
  IC_AutoprintWaitTimer SMALLINT DEFAULT 0,
  IC_DateFormat TINYINT DEFAULT 0,
  IC_DecimalFormat TINYINT DEFAULT 0,
  IC_TimeFormat TINYINT DEFAULT 0,
  IC_Language INTEGER DEFAULT 0,
  IC_AutoSampleNumber BOOLEAN DEFAULT 0 CHECK (IC_AutoSampleNumber IN (0, -1)),
  IC_PrintMean BOOLEAN DEFAULT 0 CHECK (IC_PrintMean IN (0, -1)),
  IC_PrintCV BOOLEAN DEFAULT 0 CHECK (IC_PrintCV IN (0, -1)),
  IC_TestModeOn BOOLEAN DEFAULT 0 CHECK (IC_TestModeOn IN (0, -1)),
  IC_LISActive BOOLEAN DEFAULT 0 CHECK (IC_LISActive IN (0, -1)),
  IC_LISDiagnostics BOOLEAN DEFAULT 0 CHECK (IC_LISDiagnostics IN (0, -1)),
  IC_LISHideSent BOOLEAN DEFAULT 0 CHECK (IC_LISHideSent IN (0, -1)),
  IC_LISMode SMALLINT DEFAULT 0,
  IC_LISPassword TEXT COLLATE NOCASE,
  IC_LISSenderID TEXT COLLATE NOCASE,
  IC_LISReceiverID TEXT COLLATE NOCASE,
  IC_LISConnStr TEXT COLLATE NOCASE,
  IC_LISBaudRate INTEGER DEFAULT 0,
  IC_LISComPort INTEGER DEFAULT 0,
  IC_LISAutoSendPat BOOLEAN DEFAULT 0 CHECK (IC_LISAutoSendPat IN (0, -1)),
  IC_LISAutoSendCtl BOOLEAN DEFAULT 0 CHECK (IC_LISAutoSendCtl IN (0, -1)),
  IC_LISAutoSendAdj BOOLEAN DEFAULT 0 CHECK (IC_LISAutoSendAdj IN (0, -1)),
  IC_LISAutoSendVer BOOLEAN DEFAULT 0 CHECK (IC_LISAutoSendVer IN (0, -1)),
  IC_LISAutoSendInvalidCtl BOOLEAN DEFAULT 0 CHECK (IC_LISAutoSendInvalidCtl IN (0, -1)),
  IC_LISAutoSendInvalidAdj BOOLEAN DEFAULT 0 CHECK (IC_LISAutoSendInvalidAdj IN (0, -1)),
  IC_LISDisplayPat BOOLEAN DEFAULT 0 CHECK (IC_LISDisplayPat IN (0, -1)),
  IC_LISDisplayCtl BOOLEAN DEFAULT 0 CHECK (IC_LISDisplayCtl IN (0, -1)),
  IC_LISDisplayAdj BOOLEAN DEFAULT 0 CHECK (IC_LISDisplayAdj IN (0, -1)),
  IC_LISDisplayVer BOOLEAN DEFAULT 0 CHECK (IC_LISDisplayVer IN (0, -1)),
  IC_LISQualOnlySend BOOLEAN DEFAULT 0 CHECK (IC_LISQualOnlySend IN (0, -1)),
  IC_LISQualOnlyDisplay BOOLEAN DEFAULT 0 CHECK (IC_LISQualOnlyDisplay IN (0, -1)),
  IC_LISHepQualOnlySend BOOLEAN DEFAULT 0 CHECK (IC_LISHepQualOnlySend IN (0, -1)),
  IC_ReportFormat TINYINT DEFAULT 0,
  IC_LISHepQualRatioDisplay BOOLEAN DEFAULT 0 CHECK (IC_LISHepQualRatioDisplay IN (0, -1)),
  IC_ZEPAddress TEXT COLLATE NOCASE,
  IC_SkipName BOOLEAN DEFAULT 0 CHECK (IC_SkipName IN (0, -1)),
  IC_SkipDemographics BOOLEAN DEFAULT 0 CHECK (IC_SkipDemographics IN (0, -1)),
  IC_ZEPPhone TEXT COLLATE NOCASE,
  IC_MinCPS INTEGER DEFAULT 0,
  IC_LowTestIndicator SMALLINT DEFAULT 0,
  IC_HardwareFactor SMALLINT DEFAULT 0,
  IC_AttenFactor SMALLINT DEFAULT 0,
  IC_DarkCntLimit SMALLINT DEFAULT 0,
  IC_DarkCntMeanLimit SMALLINT DEFAULT 0,
  IC_PrintQualOnly BOOLEAN DEFAULT 0 CHECK (IC_PrintQualOnly IN (0, -1)),
  IC_PMTMultiplier DOUBLE DEFAULT 0,
  IC_ID INTEGER PRIMARY KEY AUTOINCREMENT
);

-- Each LIS configuration a lab has chosen (switched on or off by scripts/switch-lis.sh), oldest first:
-- a folder with none here never had one, and a demonstration run may switch on its own LIS there.
CREATE TABLE LISChoices (
  LISChoice_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  LISChoice_Mode SMALLINT DEFAULT 0,
  LISChoice_MadeUTC TEXT COLLATE NOCASE
);

CREATE TABLE TestRanges (
  TR_TestsID INTEGER DEFAULT 0,
  TR_RangeNum INTEGER DEFAULT 0,
  TR_Low DOUBLE DEFAULT 0,
  TR_High DOUBLE DEFAULT 0,
  TR_Desc TEXT COLLATE NOCASE,
  TR_Reserved5 TEXT COLLATE NOCASE,
  TR_LowOperator INTEGER DEFAULT 0,
  TR_HighOperator INTEGER DEFAULT 0,
  TR_ID INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX TestRanges_Test ON TestRanges (TR_TestsID, TR_RangeNum);

CREATE TABLE LabelConfigurations (
  LblConf_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  LblConf_Current TEXT COLLATE NOCASE
);

CREATE TABLE RatioDefConfiguration (
  RDC_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RDC_Name TEXT COLLATE NOCASE,
  RDC_Test1 INTEGER DEFAULT 0,
  RDC_Test2 INTEGER DEFAULT 0,
  RDC_Active BOOLEAN DEFAULT 0 CHECK (RDC_Active IN (0, -1)),
  RDC_DilAllowed BOOLEAN DEFAULT 0 CHECK (RDC_DilAllowed IN (0, -1)),
  RDC_Edit BOOLEAN DEFAULT 0 CHECK (RDC_Edit IN (0, -1)),
  RDC_Visible BOOLEAN DEFAULT 0 CHECK (RDC_Visible IN (0, -1))
);

CREATE TABLE RatioTests (
  RT_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RT_RatioDefConfigID INTEGER DEFAULT 0,
  RT_TestCode INTEGER DEFAULT 0,
  RT_FormulaPosition SMALLINT DEFAULT 0
);

-- 7 columns: with the definition's name, active and dilution marks the ratio view is exactly 10 wide.
CREATE TABLE RatioResults (
  RR_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RR_SampleID INTEGER DEFAULT 0,
  RR_RatioDefConfigID INTEGER DEFAULT 0,
  RR_Test1ResID INTEGER DEFAULT 0,
  RR_Test2ResID INTEGER DEFAULT 0,
  RR_Status SMALLINT DEFAULT 0,
  RR_TimeCreated DATETIME REAL DEFAULT (vl_now())
);
CREATE INDEX RatioResults_Sample ON RatioResults (RR_SampleID);

-- The finished patient samples whose ratio and follow-up step has not run yet: what a finished sample
-- sets off (the ratio rows of its ratio tests, the follow-up sample a repeated qualitative test asks
-- for), so that a start does what a stop left undone. The engine keeps it, whichever program writes: a
-- patient sample is added in the transaction that finishes it (status 20), with the newest ratio row and
-- sample keys of that moment (SSD_LastRatioResult, SSD_LastSample): a ratio row of the sample or a sample
-- linked to it keyed after them was made by its step, which is then not done again. The host takes it
-- off once both steps ran. A sample without a result of a test that a ratio definition names or of the
-- repeated qualitative test (46) can set nothing off and is not noted: its event alone does its steps.
CREATE TABLE SampleStepsDue (
  SSD_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SSD_SamplesID INTEGER DEFAULT 0,
  SSD_LastRatioResult INTEGER DEFAULT 0,
  SSD_LastSample INTEGER DEFAULT 0
);
CREATE INDEX SampleStepsDue_Sample ON SampleStepsDue (SSD_SamplesID);
CREATE TRIGGER SampleStepsDue_Finished AFTER UPDATE OF Sam_Status ON Samples
WHEN NEW.Sam_Status = {{Finished}} AND OLD.Sam_Status IS NOT {{Finished}} AND NEW.Sam_Type = 1
  AND EXISTS (SELECT 1 FROM Results JOIN Kits ON Kits_ID = Res_KitsID WHERE Res_SamplesID = NEW.Sam_ID
              AND (Kits_TestsID = 46 OR Kits_TestsID IN (SELECT RDC_Test1 FROM RatioDefConfiguration
                                                         UNION SELECT RDC_Test2 FROM RatioDefConfiguration)))
BEGIN
  DELETE FROM SampleStepsDue WHERE SSD_SamplesID = NEW.Sam_ID;
  INSERT INTO SampleStepsDue (SSD_SamplesID, SSD_LastRatioResult, SSD_LastSample)
  VALUES (NEW.Sam_ID, (SELECT COALESCE(MAX(RR_ID), 0) FROM RatioResults), (SELECT COALESCE(MAX(Sam_ID), 0) FROM Samples));
END;
CREATE TRIGGER SampleStepsDue_Gone AFTER DELETE ON Samples
BEGIN
  DELETE FROM SampleStepsDue WHERE SSD_SamplesID = OLD.Sam_ID;
END;

CREATE TABLE TestVolumes (
  TV_TestsID INTEGER DEFAULT 0,
  TV_Part SMALLINT DEFAULT 0,
  TV_ReagentVol INTEGER DEFAULT 0,
  TV_ID INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX TestVolumes_TestPart ON TestVolumes (TV_TestsID, TV_Part);

CREATE TABLE DilutionFactors (
  DIL_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Dil_Factor DOUBLE DEFAULT 0
);

CREATE TABLE RawData (
  Data TEXT COLLATE NOCASE,
  TimeCreated DATETIME REAL DEFAULT (vl_now()),
  RawData_ID INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX RawData_TimeCreated ON RawData (TimeCreated);

-- The result rows of the patient reports: finished results of patient samples with their test and kit.
-- The long and short patient reports, their test count and test list all read from here, so they agree.
CREATE VIEW vwPatientReportRows AS
SELECT PatientSamples.PS_SamplesID,
       PatientSamples.PS_Identifier,
       Samples.Sam_AccessionNum,
       CASE
         WHEN COALESCE(PatientSamples.PS_LName, '') = '' THEN COALESCE(PatientSamples.PS_FName, '')
         WHEN COALESCE(PatientSamples.PS_FName, '') = '' THEN PatientSamples.PS_LName
         ELSE PatientSamples.PS_LName || ', ' || PatientSamples.PS_FName
       END AS PatientName,
       PatientSamples.PS_Sex,
       PatientSamples.PS_DOB,
       PatientSamples.PS_Physician,
       PatientSamples.PS_Comments,
       PatientSamples.PS_MedRecNum,
       Samples.Sam_TimeCreated AS PS_TimeCreated,
       CAST(CAST(Samples.Sam_TimeCreated AS INTEGER) AS REAL) AS PS_DateCreated,
       Samples.Sam_CupNum,
       Samples.Sam_ManualDilution,
       Tests.Tests_ID,
       Tests.Tests_Name,
       Tests.Tests_FullName,
       Tests.Tests_DefUnits,
       Tests.Tests_AltUnits,
       Tests.Tests_RptUnits,
       Tests.Tests_SigDigits,
       Kits.Kits_LotNum,
       Results.Res_ID,
       Results.Res_CalcAnswer,
       Results.Res_CorrectedCPS,
       Results.Res_TotalDilution,
       Results.Res_RatioFlag,
       Results.Res_Status,
       Results.Res_TimeAnalyzed,
       Results.Res_ReplicateNum
  FROM PatientSamples
 INNER JOIN Samples ON Samples.Sam_ID = PatientSamples.PS_SamplesID
 INNER JOIN Results ON Results.Res_SamplesID = Samples.Sam_ID
 INNER JOIN Kits ON Kits.Kits_ID = Results.Res_KitsID
 INNER JOIN Tests ON Tests.Tests_ID = Kits.Kits_TestsID
 WHERE Results.Res_Status >= {{Finished}};

-- query: qryAllFirstSlopes
-- One row per kit: the slope of the kit's first accepted adjustment. The kit's very first row is the
-- placeholder written when the kit is added, always with slope 1.0; averaging those would give 1.0
-- whatever the analyser measured, so the placeholders (and failed adjustments) are left out.
SELECT AdjustmentHistories.AdjHist_KitsID,
       AdjustmentHistories.AdjHist_Slope AS FirstOfAdjHist_Slope
  FROM AdjustmentHistories
 WHERE AdjustmentHistories.AdjHist_ID =
       (SELECT MIN(Earliest.AdjHist_ID)
          FROM AdjustmentHistories AS Earliest
         WHERE Earliest.AdjHist_KitsID = AdjustmentHistories.AdjHist_KitsID
           AND Earliest.AdjHist_CalibrationStatus = 10)

-- query: qryKitLotNumbers
-- One row per kit of the test, active or not, with the kit's current (latest) calibration status; a kit
-- without any adjustment row reads 0, a new adjustment. The latest is the adjustment made last by the one
-- rule of strongbox::LastKitAdjustment (Among::Any): by key, the order of making, never by a stamp.
SELECT Kits.Kits_ID AS AdjHist_KitsID,
       Kits.Kits_LotNum,
       COALESCE((SELECT Latest.AdjHist_CalibrationStatus
                   FROM AdjustmentHistories AS Latest
                  WHERE Latest.AdjHist_KitsID = Kits.Kits_ID
                  ORDER BY Latest.AdjHist_ID DESC
                  LIMIT 1), 0) AS FirstOfAdjHist_CalibrationStatus
  FROM Kits
 WHERE Kits.Kits_TestsID = :TestID
 ORDER BY Kits.Kits_LotNum

-- query: qryPendingSamples
-- Samples entered on a worklist and not yet run.
SELECT Samples.Sam_ID, Samples.Sam_Type, Samples.Sam_CupNum, Samples.Sam_AccessionNum
  FROM Samples
 WHERE Samples.Sam_Status = 0

-- query: qryResultsInProgress
SELECT Results.Res_ID, Results.Res_SamplesID, Results.Res_Status
  FROM Results
 WHERE Results.Res_Status < {{Finished}}

-- query: qryPendingLIS
-- Orders received from the LIS that no result has been matched to yet.
SELECT LISTests.LISTst_ID, LISTests.LISTst_AccessionNum, LISTests.LISTst_TestName
  FROM LISTests
 WHERE COALESCE(LISTests.LISTst_ResultsID, 0) = 0

-- query: qryRunningSamplesWithoutResults
-- Single-table select keyed by Sam_ID, so its rows can be deleted one by one.
SELECT Samples.*
  FROM Samples
 WHERE Samples.Sam_Status BETWEEN 1 AND 19
   AND NOT EXISTS (SELECT 1 FROM Results WHERE Results.Res_SamplesID = Samples.Sam_ID)

-- query: qryDeletePendingSamples
DELETE FROM Samples WHERE Sam_Status = 0

-- query: qryDeleteNotCompleteResults
DELETE FROM Results WHERE Res_Status < {{Finished}}

-- query: qryDeletePendingLIS
DELETE FROM LISTests WHERE COALESCE(LISTst_ResultsID, 0) = 0

-- The four orphan queries: the link rows whose sample is gone. Only the keys the engine noted in
-- SampleLinksToCheck (and a missing key) can name no sample, so those are the rows looked at.
-- query: qryDeleteOrphanRecsPS
DELETE FROM PatientSamples
 WHERE (PatientSamples.PS_SamplesID IN (SELECT SLTC_SamplesID FROM SampleLinksToCheck) OR PatientSamples.PS_SamplesID IS NULL)
   AND NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = PatientSamples.PS_SamplesID)

-- query: qryDeleteOrphanRecsVS
DELETE FROM VerifierSamples
 WHERE (VerifierSamples.VS_SamplesID IN (SELECT SLTC_SamplesID FROM SampleLinksToCheck) OR VerifierSamples.VS_SamplesID IS NULL)
   AND NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = VerifierSamples.VS_SamplesID)

-- query: qryDeleteOrphanRecsCLS
DELETE FROM ControlLevelSamples
 WHERE (ControlLevelSamples.CLS_SamplesID IN (SELECT SLTC_SamplesID FROM SampleLinksToCheck) OR ControlLevelSamples.CLS_SamplesID IS NULL)
   AND NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = ControlLevelSamples.CLS_SamplesID)

-- query: qryDeleteOrphanRecsAS
DELETE FROM AdjustorSamples
 WHERE (AdjustorSamples.AS_SamplesID IN (SELECT SLTC_SamplesID FROM SampleLinksToCheck) OR AdjustorSamples.AS_SamplesID IS NULL)
   AND NOT EXISTS (SELECT 1 FROM Samples WHERE Samples.Sam_ID = AdjustorSamples.AS_SamplesID)

-- query: qryAdjRepRpt
-- Adjustor report of one adjustment: one row per replicate result of its adjustor samples.
SELECT AdjustmentHistories.*,
       Tests.Tests_ID, Tests.Tests_Name, Tests.Tests_FullName, Tests.Tests_Formula,
       Tests.Tests_NumOfCalibrators, Tests.Tests_NumOfReplicates, Tests.Tests_MinSlope, Tests.Tests_MaxSlope,
       Tests.Tests_MaxIntercept, Tests.Tests_CVLow, Tests.Tests_CVHigh,
       Kits.Kits_LotNum, Kits.Kits_ExpDate, Kits.Kits_TestUnitLotNum, Kits.Kits_ReagentLotNum,
       Adjustors.Adj_ID, Adjustors.Adj_LotNum, Adjustors.Adj_Level, Adjustors.Adj_DefaultCPS, Adjustors.Adj_GoldCount,
       AdjustorSamples.AS_ID, AdjustorSamples.AS_SamplesID, AdjustorSamples.AS_Mean, AdjustorSamples.AS_CV,
       AdjustorSamples.AS_DroppedIndex, AdjustorSamples.AS_Status,
       Samples.Sam_CupNum, Samples.Sam_AccessionNum,
       Results.Res_ID, Results.Res_ReplicateNum, Results.Res_CorrectedCPS, Results.Res_Status,
       Results.Res_TimeAnalyzed, Results.Res_TempStatus
  FROM AdjustmentHistories
 INNER JOIN Kits ON Kits.Kits_ID = AdjustmentHistories.AdjHist_KitsID
 INNER JOIN Tests ON Tests.Tests_ID = Kits.Kits_TestsID
  LEFT JOIN AdjustorSamples ON AdjustorSamples.AS_AdjustmentHistoriesID = AdjustmentHistories.AdjHist_ID
  LEFT JOIN Adjustors ON Adjustors.Adj_ID = AdjustorSamples.AS_AdjustorsID
  LEFT JOIN Samples ON Samples.Sam_ID = AdjustorSamples.AS_SamplesID
  LEFT JOIN Results ON Results.Res_SamplesID = AdjustorSamples.AS_SamplesID
 WHERE AdjustmentHistories.AdjHist_ID = :RecordID
 ORDER BY Adjustors.Adj_Level, Results.Res_ReplicateNum, Results.Res_ID

-- query: qryPatLongRpt
-- Long patient report of one sample.
SELECT *
  FROM vwPatientReportRows
 WHERE PS_SamplesID = :RecordID
 ORDER BY Tests_Name, Res_ReplicateNum, Res_ID

-- query: qryControlRpt
-- Control report of one control sample: its finished results with their QC data.
SELECT Samples.Sam_ID, Samples.Sam_AccessionNum, Samples.Sam_CupNum, Samples.Sam_TimeCreated, Samples.Sam_Status,
       ControlLevelSamples.CLS_ID, ControlLevelSamples.CLS_LevelNum,
       Controls.Ctl_ID, Controls.Ctl_Name, Controls.Ctl_LotNum, Controls.Ctl_Source, Controls.Ctl_ExpDate,
       Tests.Tests_ID, Tests.Tests_Name, Tests.Tests_DefUnits, Tests.Tests_RptUnits, Tests.Tests_SigDigits,
       Kits.Kits_LotNum,
       Results.Res_ID, Results.Res_CalcAnswer, Results.Res_CorrectedCPS, Results.Res_TotalDilution,
       Results.Res_RatioFlag, Results.Res_Status, Results.Res_TimeAnalyzed, Results.Res_ReplicateNum,
       Results.Res_InControl,
       ControlLevelResults.CLR_ZScore, ControlLevelResults.CLR_QCRedLined, ControlLevelResults.CLR_UsedForQC,
       ControlLevelResults.CLR_RunID,
       Levels.Lev_Level, Levels.Lev_Mean, Levels.Lev_SD, Levels.Lev_LowLimit, Levels.Lev_HighLimit
  FROM ControlLevelSamples
 INNER JOIN Samples ON Samples.Sam_ID = ControlLevelSamples.CLS_SamplesID
 INNER JOIN Controls ON Controls.Ctl_ID = ControlLevelSamples.CLS_ControlsID
 INNER JOIN Results ON Results.Res_SamplesID = Samples.Sam_ID
 INNER JOIN Kits ON Kits.Kits_ID = Results.Res_KitsID
 INNER JOIN Tests ON Tests.Tests_ID = Kits.Kits_TestsID
  LEFT JOIN ControlLevelResults ON ControlLevelResults.CLR_ResultsID = Results.Res_ID
  LEFT JOIN Levels ON Levels.Lev_ID = ControlLevelResults.CLR_LevelsID
 WHERE Samples.Sam_ID = :RecordID
   AND Results.Res_Status >= {{Finished}}
 ORDER BY Tests.Tests_Name, Results.Res_ReplicateNum, Results.Res_ID

-- query: qryVerifRpt
-- Verifier report of one verifier sample: its finished results against the expected range.
SELECT Samples.Sam_ID, Samples.Sam_AccessionNum, Samples.Sam_CupNum, Samples.Sam_TimeCreated, Samples.Sam_Status,
       VerifierSamples.VS_ID, VerifierSamples.VS_LotNum, VerifierSamples.VS_Level,
       VerifierSamples.VS_LowRange, VerifierSamples.VS_HighRange,
       Tests.Tests_ID, Tests.Tests_Name, Tests.Tests_DefUnits, Tests.Tests_RptUnits, Tests.Tests_SigDigits,
       Kits.Kits_LotNum,
       Results.Res_ID, Results.Res_CalcAnswer, Results.Res_CorrectedCPS, Results.Res_TotalDilution,
       Results.Res_RatioFlag, Results.Res_Status, Results.Res_TimeAnalyzed, Results.Res_ReplicateNum
  FROM VerifierSamples
 INNER JOIN Samples ON Samples.Sam_ID = VerifierSamples.VS_SamplesID
 INNER JOIN Results ON Results.Res_SamplesID = Samples.Sam_ID
 INNER JOIN Kits ON Kits.Kits_ID = Results.Res_KitsID
 INNER JOIN Tests ON Tests.Tests_ID = Kits.Kits_TestsID
 WHERE Samples.Sam_ID = :RecordID
   AND Results.Res_Status >= {{Finished}}
 ORDER BY Tests.Tests_Name, Results.Res_ReplicateNum, Results.Res_ID

-- query: qryVerdictors
-- QC rules report of one QC run: one row per control result of the run with its rule statuses.
SELECT QCRunHistory.QCRun_ID, QCRunHistory.QCRun_TestsID, QCRunHistory.QCRun_Status,
       QCRunHistory.QCRun_TimeCreated, QCRunHistory.QCRun_TimeCompleted,
       Tests.Tests_Name, Tests.Tests_DefUnits, Tests.Tests_SigDigits, Tests.Tests_AcceptCriteria,
       Controls.Ctl_Name, Controls.Ctl_LotNum, ControlLevelSamples.CLS_LevelNum,
       Levels.Lev_Level, Levels.Lev_Mean, Levels.Lev_SD, Levels.Lev_LowLimit, Levels.Lev_HighLimit,
       Results.Res_ID, Results.Res_CalcAnswer, Results.Res_TimeAnalyzed,
       Samples.Sam_CupNum, Samples.Sam_AccessionNum,
       ControlLevelResults.CLR_ZScore, ControlLevelResults.CLR_UsedForQC, ControlLevelResults.CLR_FailedEvaluation,
       QCEvaluation.*
  FROM QCRunHistory
 INNER JOIN Tests ON Tests.Tests_ID = QCRunHistory.QCRun_TestsID
  LEFT JOIN ControlLevelResults ON ControlLevelResults.CLR_RunID = QCRunHistory.QCRun_ID
  LEFT JOIN Results ON Results.Res_ID = ControlLevelResults.CLR_ResultsID
  LEFT JOIN Samples ON Samples.Sam_ID = Results.Res_SamplesID
  LEFT JOIN ControlLevelSamples ON ControlLevelSamples.CLS_SamplesID = Samples.Sam_ID
  LEFT JOIN Controls ON Controls.Ctl_ID = ControlLevelSamples.CLS_ControlsID
  LEFT JOIN Levels ON Levels.Lev_ID = ControlLevelResults.CLR_LevelsID
  LEFT JOIN QCEvaluation ON QCEvaluation.QCEval_RunID = QCRunHistory.QCRun_ID
                        AND QCEvaluation.QCEval_ResultsID = Results.Res_ID
 WHERE QCRunHistory.QCRun_ID = :RecordID
 ORDER BY ControlLevelSamples.CLS_LevelNum, Results.Res_ID

-- query: qryPatShortRpt
-- Short patient page: the finished results of up to four samples; an id of 0 matches nothing.
SELECT *
  FROM vwPatientReportRows
 WHERE PS_SamplesID IN (:RecordID1, :RecordID2, :RecordID3, :RecordID4)
 ORDER BY PS_SamplesID, Tests_Name, Res_ReplicateNum, Res_ID

-- query: qryPatientId
SELECT MIN(PatientSamples.PS_SamplesID) AS MinOfPS_SamplesID
  FROM PatientSamples

-- query: qrytestcount
-- The number of result rows the short page would print for these samples.
SELECT COUNT(PS_SamplesID) AS CountOfPS_SamplesID
  FROM vwPatientReportRows
 WHERE PS_SamplesID IN (:RecordID1, :RecordID2, :RecordID3, :RecordID4)

-- query: qryRanges
SELECT TestRanges.TR_TestsID, TestRanges.TR_RangeNum, TestRanges.TR_Low, TestRanges.TR_High, TestRanges.TR_Desc,
       TestRanges.TR_LowOperator, TestRanges.TR_HighOperator,
       Tests.Tests_Name, Tests.Tests_DefUnits, Tests.Tests_AltUnits, Tests.Tests_RptUnits
  FROM TestRanges
 INNER JOIN Tests ON Tests.Tests_ID = TestRanges.TR_TestsID
 WHERE TestRanges.TR_TestsID = :TestID
 ORDER BY TestRanges.TR_RangeNum

-- query: qryTestName
-- The tests of one sample (the parameter carries a sample id), in the order the long report prints them.
SELECT DISTINCT Tests_ID, Tests_Name
  FROM vwPatientReportRows
 WHERE PS_SamplesID = :ResultID
 ORDER BY Tests_Name

-- query: qryQCRunMessages
-- One row per evaluated control result of the run, with its control and level.
SELECT Controls.Ctl_Name, ControlLevelSamples.CLS_LevelNum, QCEvaluation.*
  FROM QCEvaluation
 INNER JOIN Results ON Results.Res_ID = QCEvaluation.QCEval_ResultsID
 INNER JOIN ControlLevelSamples ON ControlLevelSamples.CLS_SamplesID = Results.Res_SamplesID
 INNER JOIN Controls ON Controls.Ctl_ID = ControlLevelSamples.CLS_ControlsID
 WHERE QCEvaluation.QCEval_RunID = :RunID
 ORDER BY ControlLevelSamples.CLS_LevelNum, QCEvaluation.QCEval_ResultsID

-- query: qryTestPrevSlope
-- The slope of the accepted adjustment of the same kit (test name and kit lot) before the given one; one
-- row, Null when there is none. Before and last by key, the order of making, as strongbox::LastKitAdjustment
-- chooses (Among::Accepted), never by a stamp.
SELECT (SELECT AdjustmentHistories.AdjHist_Slope
          FROM AdjustmentHistories
         INNER JOIN Kits ON Kits.Kits_ID = AdjustmentHistories.AdjHist_KitsID
         INNER JOIN Tests ON Tests.Tests_ID = Kits.Kits_TestsID
         WHERE Tests.Tests_Name = :sTestName
           AND Kits.Kits_LotNum = :nKitLot
           AND AdjustmentHistories.AdjHist_ID < :nAdjID
           AND AdjustmentHistories.AdjHist_CalibrationStatus = 10
         ORDER BY AdjustmentHistories.AdjHist_ID DESC
         LIMIT 1) AS PreviousAdjustment

-- query: qryPatShort
SELECT *
  FROM vwPatientReportRows
 WHERE PS_SamplesID = :SampleID
 ORDER BY Tests_Name, Res_ReplicateNum, Res_ID

-- query: qryRatioResults
SELECT RatioResults.RR_ID, RatioResults.RR_SampleID, RatioResults.RR_RatioDefConfigID,
       RatioResults.RR_Test1ResID, RatioResults.RR_Test2ResID, RatioResults.RR_Status,
       RatioDefConfiguration.RDC_Name
  FROM RatioResults
 INNER JOIN RatioDefConfiguration ON RatioDefConfiguration.RDC_ID = RatioResults.RR_RatioDefConfigID
 WHERE RatioResults.RR_SampleID = :SampleID
 ORDER BY RatioResults.RR_ID

-- query: qryconfigdata
SELECT * FROM VarenluxConfiguration
