-- Errors database of the VARENLUX 1000 workstation: the event log.
--
-- ZEPErrors keeps its six columns in this order and no other: the report writer appends rows with a
-- positional INSERT. Severity levels 1, 2 and 3 are warnings, errors and severe errors; 11, 12 and 13 are
-- the same severities logged as detail, which only the detailed view shows; 0 is an event without
-- severity (the report writer's rows). Numbers are signed 32-bit: the system's own errors are negative.
--
-- Blocks that start with a "-- query: <name>" line are stored queries, as in the main database.

CREATE TABLE StoredQueries (
  Name TEXT PRIMARY KEY COLLATE NOCASE,
  SqlText TEXT NOT NULL
);

CREATE TABLE ZEPErrors (
  UserID TEXT COLLATE NOCASE,
  Source TEXT COLLATE NOCASE,
  Number INTEGER DEFAULT 0,
  AdditionalString TEXT COLLATE NOCASE,
  SeverityLevel SMALLINT DEFAULT 0,
  DateAndTime DATETIME REAL DEFAULT (vl_now())
);
CREATE INDEX ZEPErrors_DateAndTime ON ZEPErrors (DateAndTime);
CREATE INDEX ZEPErrors_Number ON ZEPErrors (Number);

-- query: qryLogError
INSERT INTO ZEPErrors (UserID, Source, Number, AdditionalString, SeverityLevel, DateAndTime)
VALUES (:UserID, :Source, :Number, :AdditionalString, :SeverityLevel, :DateAndTime)

-- query: qryAllDetailed
SELECT * FROM ZEPErrors
 WHERE Number BETWEEN :StartNumber AND :EndNumber
   AND DateAndTime BETWEEN :StartDate AND :EndDate
 ORDER BY DateAndTime, rowid

-- query: qryAllNormal
-- Everything but the detail rows (11 to 13).
SELECT * FROM ZEPErrors
 WHERE Number BETWEEN :StartNumber AND :EndNumber
   AND DateAndTime BETWEEN :StartDate AND :EndDate
   AND SeverityLevel < 10
 ORDER BY DateAndTime, rowid

-- The queries of one severity are not the detailed view: they leave the detail rows out.
-- query: qryWarningsOnly
SELECT * FROM ZEPErrors
 WHERE Number BETWEEN :StartNumber AND :EndNumber
   AND DateAndTime BETWEEN :StartDate AND :EndDate
   AND SeverityLevel = 1
 ORDER BY DateAndTime, rowid

-- query: qryErrorsOnly
SELECT * FROM ZEPErrors
 WHERE Number BETWEEN :StartNumber AND :EndNumber
   AND DateAndTime BETWEEN :StartDate AND :EndDate
   AND SeverityLevel = 2
 ORDER BY DateAndTime, rowid

-- query: qrySevereOnly
SELECT * FROM ZEPErrors
 WHERE Number BETWEEN :StartNumber AND :EndNumber
   AND DateAndTime BETWEEN :StartDate AND :EndDate
   AND SeverityLevel = 3
 ORDER BY DateAndTime, rowid

-- query: qryMaxErrNum
SELECT MAX(Number) AS MaxOfNumber FROM ZEPErrors

-- query: qrySessionStart
-- The log's records since it was last purged form the session: its start is the oldest record.
SELECT MIN(DateAndTime) AS SessionStart FROM ZEPErrors
