/*
 * Builds a fresh database file inside a temporary directory that lives as long as the
 * TestDatabase. It applies the shared test schema through the main connection and hands out
 * further connections to the same file on request.
 */
#include "platform/db/tests/testdatabase.h"

namespace platform::db::testing {

namespace {
const char* const kSchema = R"sql(
CREATE TABLE Samples (
  Sam_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Sam_Type INTEGER NOT NULL DEFAULT 0,
  Sam_Status INTEGER NOT NULL DEFAULT 0,
  Sam_AccessionNum TEXT COLLATE NOCASE,
  Sam_TimeCreated REAL DEFAULT (vl_now()));
CREATE TABLE PatientSamples (
  PS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  PS_SamplesID INTEGER NOT NULL DEFAULT 0,
  PS_LName TEXT COLLATE NOCASE,
  PS_FName TEXT COLLATE NOCASE);
CREATE TABLE Kits (
  Kits_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Kits_LotNum INTEGER NOT NULL DEFAULT 0,
  Kits_Active INTEGER NOT NULL DEFAULT 0);
CREATE TABLE Results (
  Res_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Res_SamplesID INTEGER NOT NULL DEFAULT 0,
  Res_KitsID INTEGER NOT NULL DEFAULT 0,
  Res_Status INTEGER NOT NULL DEFAULT 0,
  Res_CalcAnswer REAL NOT NULL DEFAULT -999,
  Res_LISSendTag INTEGER NOT NULL DEFAULT 0,
  Res_TimeAnalyzed REAL NOT NULL DEFAULT 0);
CREATE TABLE Notes (Note_Text TEXT COLLATE NOCASE);
CREATE TABLE StoredQueries (Name TEXT PRIMARY KEY COLLATE NOCASE, SqlText TEXT NOT NULL);
)sql";
}  // namespace

// The path is taken from m_dir before the open, and the open must create the file, since the
// directory starts empty. The schema runs only here, so later connections find the tables already
// in place.
TestDatabase::TestDatabase() {
  m_path = m_dir.filePath(QStringLiteral("test.db"));
  m_main = Connection::open(m_path, Connection::OpenMode::CreateIfMissing);
  m_main->executeScript(QString::fromUtf8(kSchema));
}

// Calls Connection::open again on the stored path without a create mode, relying on the file the
// constructor made.
std::shared_ptr<Connection> TestDatabase::connect() const { return Connection::open(m_path); }

}  // namespace platform::db::testing
