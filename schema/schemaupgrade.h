#pragma once
// Brings a database made by an earlier build up to this build's schema. Each database carries the
// number of its schema (PRAGMA user_version; 0 for files made before the schema was numbered); the
// upgrade steps are ordered by the number they bring a database to, and each runs in one transaction
// together with the new number, so a file is either at the old number with its old tables or at the new
// one with all of the step's changes. Column positions never move: a step only appends columns.
#include "platform/core/error.h"
#include "schema/databasecreator.h"

#include <QString>
#include <QStringList>

namespace platform::db {
class Connection;
}

namespace schema {

class SchemaUpgrade {
 public:
  // A file that names a later schema than this build knows: it is left as it is and not used.
  static constexpr int32_t SchemaTooNew = platform::objectError(0x80048100u);
  // A table whose columns are neither the earlier nor this build's layout: the step cannot be made.
  static constexpr int32_t UnknownLayout = platform::objectError(0x80048101u);

  // The schema number this build gives a new database of the kind.
  static int currentVersion(DatabaseKind kind);
  // How many steps bring a file of schema number `version` to this build's.
  static int stepsAfter(DatabaseKind kind, int version);
  // The schema number the file carries.
  static int versionOf(platform::db::Connection& database);

  // Runs, on each existing database whose path is given, the steps it has not had yet; answers one line
  // per step made (nothing when every database is current). Raises SchemaTooNew or UnknownLayout naming
  // the file; a failed step leaves its database as it was.
  static QStringList run(const DatabasePaths& paths);
  // The same for one open database.
  static QStringList run(DatabaseKind kind, platform::db::Connection& database);
};

}  // namespace schema
