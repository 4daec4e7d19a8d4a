#pragma once
// The keys a database has handed out, table by table, and a database put back from a copy made to go on
// after them. An AUTOINCREMENT table's key is never handed out twice: the engine gives the next row the
// larger of its sequence (sqlite_sequence) and its highest key, plus one, and the data layer reserves a
// key before a save by writing it into that sequence (Recordset). A copy put back in the place of a
// database that went on after the copy was made would hand out again the keys given out since, which
// reports, run logs and the LIS already carry for other data: its sequences are raised to what the
// database it replaces handed out. Tables without AUTOINCREMENT (the event log's rows, a one-row table,
// tables keyed by text) hand out no key of the data layer's and keep no sequence.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace platform::db {

class DatabaseHandle;

class KeySequences {
 public:
  // The highest key each AUTOINCREMENT table of the database has handed out: its sequence or its highest
  // row, whichever is higher (0 for none yet), by table name.
  static std::map<QString, int64_t> handedOut(const DatabaseHandle& db);
  // Raises each AUTOINCREMENT table's sequence in the database at `restored` (a file no one else has
  // open) to what that table of the database at `earlier` (read only) handed out, where it handed out
  // more, in one transaction; answers one line per table raised ("Samples: 12 -> 18"). Raises the
  // engine's error naming the file.
  static QStringList raise(const QString& restored, const QString& earlier);
};

}  // namespace platform::db
