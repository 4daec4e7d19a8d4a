// A database put back from a copy goes on after the keys the database it replaces handed out, table by
// table: its rows, and the keys reserved or given to rows removed since (the sequence), whichever is
// higher; a table the copy is ahead in, and tables without AUTOINCREMENT, are left as they are.
#include "platform/db/connection.h"
#include "platform/db/databasemaintenance.h"
#include "platform/db/keysequences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::db::Connection;
using platform::db::DatabaseMaintenance;
using platform::db::KeySequences;

TEST(KeySequences, AKeyHandedOutBeforeTheRestoreIsNeverHandedOutAgain) {
  QTemporaryDir dir;
  const QString live = dir.filePath("main.db");
  const QString copy = dir.filePath("main.bak");
  {
    const auto db = Connection::open(live, Connection::OpenMode::CreateIfMissing);
    db->executeScript(QStringLiteral(
        "CREATE TABLE Samples (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"
        "CREATE TABLE Results (Id INTEGER PRIMARY KEY AUTOINCREMENT, Dose REAL);"
        "CREATE TABLE Kits (Id INTEGER PRIMARY KEY AUTOINCREMENT, Lot TEXT);"
        "CREATE TABLE Events (Text TEXT);"
        "INSERT INTO Samples (Name) VALUES ('a'), ('b'); INSERT INTO Results (Dose) VALUES (1), (2);"
        "INSERT INTO Kits (Lot) VALUES ('k1'); INSERT INTO Events VALUES ('e1');"));
  }
  DatabaseMaintenance::copyDatabase(live, copy);
  {
    const auto db = Connection::open(live);
    // After the copy: samples 3 and 4 (4 removed again), result 3; a kit only the copy will add.
    db->executeScript(QStringLiteral("INSERT INTO Samples (Name) VALUES ('c'), ('d'); DELETE FROM Samples WHERE Id = 4;"
                                     "INSERT INTO Results (Dose) VALUES (3); INSERT INTO Events VALUES ('e2'), ('e3');"));
  }
  {
    const auto db = Connection::open(copy);
    db->executeScript(QStringLiteral("INSERT INTO Kits (Lot) VALUES ('k2'), ('k3');"));
  }
  DatabaseMaintenance::copyDatabase(copy, copy + ".restored");

  EXPECT_EQ(KeySequences::raise(copy + ".restored", live), QStringList({"Results: 2 -> 3", "Samples: 2 -> 4"}));
  const auto restored = Connection::open(copy + ".restored");
  restored->executeScript(QStringLiteral("INSERT INTO Samples (Name) VALUES ('e'); INSERT INTO Results (Dose) VALUES (4);"
                                         "INSERT INTO Kits (Lot) VALUES ('k4');"));
  EXPECT_EQ(restored->scalar(QStringLiteral("SELECT max(Id) FROM Samples")).toInt(), 5);
  EXPECT_EQ(restored->scalar(QStringLiteral("SELECT max(Id) FROM Results")).toInt(), 4);
  EXPECT_EQ(restored->scalar(QStringLiteral("SELECT max(Id) FROM Kits")).toInt(), 4);
  EXPECT_EQ(restored->scalar(QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE name = 'Events'")).toInt(), 0);
}

}  // namespace
