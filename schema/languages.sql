-- Languages database of the VARENLUX 1000 workstation: the message text of every error number.
--
-- Errors: ID is the error number less 0x80040200, Severity the message's severity, then one text column
-- per language in the order of the language setting (0 English ... 9 Russian); the event log reader takes
-- the text of language L from column L + 2, and the host names the column by its language name.
-- ID is AUTOINCREMENT so that a row entered without a number never gets the number of a row deleted
-- before (schema version 1 of this file makes it so in a file made before).
--
-- Blocks that start with a "-- query: <name>" line are stored queries, as in the main database.

CREATE TABLE StoredQueries (
  Name TEXT PRIMARY KEY COLLATE NOCASE,
  SqlText TEXT NOT NULL
);

CREATE TABLE Errors (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Severity SMALLINT DEFAULT 0,
  English TEXT COLLATE NOCASE,
  French TEXT COLLATE NOCASE,
  German TEXT COLLATE NOCASE,
  Italian TEXT COLLATE NOCASE,
  Portuguese TEXT COLLATE NOCASE,
  Spanish TEXT COLLATE NOCASE,
  Polish TEXT COLLATE NOCASE,
  Turkish TEXT COLLATE NOCASE,
  SimplifiedChinese TEXT COLLATE NOCASE,
  Russian TEXT COLLATE NOCASE
);

-- query: qryGetError
SELECT * FROM Errors WHERE ID = :ID
