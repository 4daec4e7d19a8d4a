#pragma once
// Creates the workstation's three database files from the SQL built into the program: the main database,
// the errors database (event log) and the languages database (message texts), each with its stored
// queries and this build's schema number, and on request the demo catalogue. An existing file is never
// recreated or replaced; it only gets the upgrade steps (SchemaUpgrade) and indexes it is missing.
// Creators may run side by side on one folder: each builds its file under a name of its own and puts it
// in place only where no file is yet, so the first one made is the one kept, whole.
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>

namespace schema {

enum class DatabaseKind { Main, Errors, Languages };

struct DatabasePaths {
  QString main;
  QString errors;
  QString languages;
};

class DatabaseCreator {
 public:
  // The runtime's "File already exists".
  static constexpr int32_t FileAlreadyExists = 58;

  enum class Catalogue { Empty, Demo };
  explicit DatabaseCreator(Catalogue catalogue = Catalogue::Empty);
  // A demo main database made from now on has its catalogue dated for this day (DemoCatalogueDates), in
  // the same write as its rows; without it the catalogue keeps its fixed dates (as tests want them).
  void setDemoDay(const QDate& day) { m_demoDay = day; }

  // Creates one database at `path`. A file already at the path, or put there by another creator while
  // this one worked, raises FileAlreadyExists and stays as it is; a failure half-way leaves no file
  // behind.
  void create(DatabaseKind kind, const QString& path) const;

  // Creates each database whose path is given and holds no file yet; answers one line per database
  // saying whether it was created or kept (also when another creator made it meanwhile). All or none:
  // when one cannot be created, the ones this call created are removed again before the error goes on.
  QStringList createMissing(const DatabasePaths& paths) const;

  // Adds to each existing database whose path is given the indexes of this build it does not have yet
  // (a database made by an earlier build keeps its rows, and its look-ups stop growing with its tables).
  // Answers one line per index added, or per index that could not be added (the database stays usable,
  // only slower); nothing when every index is there.
  static QStringList addMissingIndexes(const DatabasePaths& paths);

  // Adds to an existing languages database the message texts of this build whose number it does not
  // hold (a file made by an earlier build would show a later error number without its text or its
  // severity). A text the file holds, changed by the lab or not, stays as it is. Answers one line when
  // texts were added, or when they could not be (the database stays usable); nothing otherwise.
  static QStringList addMissingTexts(const DatabasePaths& paths);

  static QString describe(DatabaseKind kind);
  // The built-in definitions (tables, indexes, views) of a kind of database, stored queries left out.
  static QString definitions(DatabaseKind kind);
  // The three kinds with their paths, in the order main, errors, languages.
  static std::array<std::pair<DatabaseKind, QString>, 3> each(const DatabasePaths& paths);

 private:
  Catalogue m_catalogue;
  QDate m_demoDay;
};

}  // namespace schema
