#include "schema/databasecreator.h"

#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "schema/democataloguedates.h"
#include "schema/embeddedsql.h"
#include "schema/schemaupgrade.h"
#include "schema/sqlscript.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace schema {

namespace {

using platform::db::Connection;
using platform::db::Statement;

struct DatabaseSql {
  const char* definition;
  const char* demo;   // nullptr: the database has no demo rows
  const char* texts;  // rows every copy holds (the message texts); nullptr: none
};

DatabaseSql sqlOf(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::Main: return {sql::kMain, sql::kDemoCatalogue, nullptr};
    case DatabaseKind::Errors: return {sql::kErrors, nullptr, nullptr};
    case DatabaseKind::Languages: return {sql::kLanguages, nullptr, sql::kErrorTexts};
  }
  return {nullptr, nullptr, nullptr};
}

QString quotedIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A stored query that others select FROM must exist as a view as well.
bool isParameterlessSelect(Statement& statement) {
  return statement.parameterCount() == 0 && statement.isReadOnly() && statement.columnCount() > 0;
}

void storeQueries(Connection& connection, const SqlScript& script) {
  Statement insert(connection.handle(), QStringLiteral("INSERT INTO StoredQueries (Name, SqlText) VALUES (?, ?)"));
  for (const SqlScript::StoredQuery& query : script.storedQueries()) {
    insert.bindAll({query.name, query.sql});
    insert.step();
    insert.reset();
    bool asView = false;
    {
      Statement probe(connection.handle(), query.sql);
      asView = isParameterlessSelect(probe);
    }
    if (asView)
      connection.executeScript(QStringLiteral("CREATE VIEW %1 AS %2").arg(quotedIdentifier(query.name), query.sql));
  }
}

void writeDatabase(Connection& connection, DatabaseKind kind, bool withDemo, const QDate& demoDay) {
  const DatabaseSql sql = sqlOf(kind);
  const SqlScript script(QString::fromUtf8(sql.definition));
  connection.BeginTrans();
  try {
    connection.executeScript(script.definitions());
    connection.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(SchemaUpgrade::currentVersion(kind)));
    storeQueries(connection, script);
    if (sql.texts) connection.executeScript(QString::fromUtf8(sql.texts));
    if (withDemo && sql.demo) {
      connection.executeScript(QString::fromUtf8(sql.demo));
      if (demoDay.isValid() && sql.demo == sql::kDemoCatalogue) DemoCatalogueDates::moveToDay(connection, demoDay);
    }
    connection.CommitTrans();
  } catch (...) {
    connection.RollbackTrans();
    throw;
  }
  // One self-contained file: the write-ahead log is folded into the database before the file is moved
  // into place (closing the last connection then removes the emptied log).
  connection.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

struct IndexDefinition {
  QString name;
  QString sql;
};

// The CREATE INDEX statements of a database's built-in definitions.
QList<IndexDefinition> indexDefinitionsOf(DatabaseKind kind) {
  static const QRegularExpression createIndex(
      QStringLiteral(R"(^CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\w+)\s+ON\s+[^;]+)"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  QList<IndexDefinition> indexes;
  for (auto match = createIndex.globalMatch(DatabaseCreator::definitions(kind)); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    indexes.append({found.captured(1), found.captured(0)});
  }
  return indexes;
}

void removeDatabaseFiles(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// A side name beside `path` that no other creator uses, taken by making the (empty) file exclusively.
// A failure names the database (`what` and `path`), not the side name.
QString reserveSideName(const QString& path, const QString& what) {
  for (int attempt = 0;; ++attempt) {
    const QString candidate = QStringLiteral("%1.%2-%3.creating")
                                  .arg(path)
                                  .arg(::getpid())
                                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QFile side(candidate);
    if (side.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return candidate;
    if (QFileInfo::exists(candidate) && attempt < 8) continue;
    throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QString(),
                          QStringLiteral("cannot create the %1 %2 in the folder %3: %4")
                              .arg(what, path, QFileInfo(path).absolutePath(), side.errorString()));
  }
}

// Removes the half-made files a creator left beside `path` when it was killed: side names whose process
// has ended. A side of a running process (or of one this process cannot see) stays.
void removeAbandonedSides(const QString& path) {
  const QFileInfo target(path);
  const QRegularExpression side(QStringLiteral("^%1\\.(\\d+)-[0-9a-f]{16}\\.creating(?:-wal|-shm|-journal)?$")
                                    .arg(QRegularExpression::escape(target.fileName())));
  const QDir folder = target.absoluteDir();
  for (const QString& name : folder.entryList({target.fileName() + QStringLiteral(".*.creating*")}, QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch match = side.match(name);
    bool number = false;
    const pid_t creator = static_cast<pid_t>(match.captured(1).toInt(&number));
    if (!match.hasMatch() || !number || creator <= 0) continue;
    if (::kill(creator, 0) == -1 && errno == ESRCH) QFile::remove(folder.filePath(name));
  }
}

// Gives the finished file its name, unless a file has that name already: never replaces one.
// Answers false when the name is taken.
bool placeWithoutReplacing(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    // A file system that cannot rename without replacing: a second link cannot take a name in use either.
    if (::link(source.constData(), target.constData()) == 0) {
      ::unlink(source.constData());
      return true;
    }
    error = errno;
  }
  if (error == EEXIST) return false;
  throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QString(),
                        QStringLiteral("cannot move the new database %1 to %2: %3")
                            .arg(from, to, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

DatabaseCreator::DatabaseCreator(Catalogue catalogue) : m_catalogue(catalogue) {}

QString DatabaseCreator::definitions(DatabaseKind kind) {
  return SqlScript(QString::fromUtf8(sqlOf(kind).definition)).definitions();
}

std::array<std::pair<DatabaseKind, QString>, 3> DatabaseCreator::each(const DatabasePaths& paths) {
  return {{{DatabaseKind::Main, paths.main}, {DatabaseKind::Errors, paths.errors}, {DatabaseKind::Languages, paths.languages}}};
}

QString DatabaseCreator::describe(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::Main: return QStringLiteral("main database");
    case DatabaseKind::Errors: return QStringLiteral("errors database");
    case DatabaseKind::Languages: return QStringLiteral("languages database");
  }
  return {};
}

void DatabaseCreator::create(DatabaseKind kind, const QString& path) const {
  platform::ErrorTrail(QStringLiteral("DatabaseCreator")).plain("Create", [&] {
    if (path.trimmed().isEmpty())
      throw platform::Error(platform::RuntimeError::InvalidProcedureCall, QString(),
                            QStringLiteral("no path was given for the %1").arg(describe(kind)));
    if (QFileInfo::exists(path))
      throw platform::Error(FileAlreadyExists, QString(), QStringLiteral("File already exists: %1").arg(path));
    // Built under a side name of its own and moved into place at the end, so that an interrupted
    // creation never leaves a half-made database where the system looks for one, and a creator working
    // beside this one never touches its file. What a killed creator left is cleared first.
    removeAbandonedSides(path);
    const QString partPath = reserveSideName(path, describe(kind));
    try {
      {
        const auto connection = Connection::open(partPath, Connection::OpenMode::CreateIfMissing);
        writeDatabase(*connection, kind, m_catalogue == Catalogue::Demo, m_demoDay);
      }
      if (!placeWithoutReplacing(partPath, path))
        throw platform::Error(FileAlreadyExists, QString(), QStringLiteral("File already exists: %1").arg(path));
    } catch (...) {
      removeDatabaseFiles(partPath);
      throw;
    }
  });
}

QStringList DatabaseCreator::createMissing(const DatabasePaths& paths) const {
  QStringList done;
  QStringList created;
  // A set of databases missing one is no installation: a failed call leaves the folder as it was.
  const auto removeCreated = [&created] {
    for (const QString& path : created) removeDatabaseFiles(path);
  };
  for (const auto& [kind, path] : each(paths)) {
    if (path.trimmed().isEmpty()) continue;
    removeAbandonedSides(path);
    if (QFileInfo::exists(path)) {
      done << QStringLiteral("kept the existing %1 %2").arg(describe(kind), path);
      continue;
    }
    try {
      create(kind, path);
    } catch (const platform::Error& error) {
      if (error.number() != FileAlreadyExists) {
        removeCreated();
        throw;
      }
      done << QStringLiteral("kept the existing %1 %2, made meanwhile by another process").arg(describe(kind), path);
      continue;
    } catch (...) {
      removeCreated();
      throw;
    }
    created << path;
    const bool demoRows = m_catalogue == Catalogue::Demo && sqlOf(kind).demo;
    const bool dated = demoRows && kind == DatabaseKind::Main && m_demoDay.isValid();
    done << QStringLiteral("created the %1 %2%3%4")
                .arg(describe(kind), path, demoRows ? QStringLiteral(" with the demo catalogue") : QString(),
                     dated ? QStringLiteral(" dated for %1").arg(m_demoDay.toString(Qt::ISODate)) : QString());
  }
  return done;
}

QStringList DatabaseCreator::addMissingIndexes(const DatabasePaths& paths) {
  QStringList done;
  for (const auto& [kind, path] : each(paths)) {
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path)) continue;
    const auto connection = Connection::open(path);
    for (const IndexDefinition& index : indexDefinitionsOf(kind)) {
      const bool present =
          connection->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                             {index.name})
              .toInt() > 0;
      if (present) continue;
      // Each index is made in one statement of its own: it is there whole or not at all.
      try {
        connection->executeScript(index.sql);
        done << QStringLiteral("added the index %1 to the %2 %3").arg(index.name, describe(kind), path);
      } catch (const platform::Error& error) {
        done << QStringLiteral("could not add the index %1 to the %2 %3: %4")
                    .arg(index.name, describe(kind), path, error.description());
      }
    }
  }
  return done;
}

QStringList DatabaseCreator::addMissingTexts(const DatabasePaths& paths) {
  const QString& path = paths.languages;
  if (path.trimmed().isEmpty() || !QFileInfo::exists(path)) return {};
  const DatabaseSql sql = sqlOf(DatabaseKind::Languages);
  const auto reference = Connection::open(QStringLiteral(":memory:"), Connection::OpenMode::CreateIfMissing);
  reference->executeScript(definitions(DatabaseKind::Languages));
  reference->executeScript(QString::fromUtf8(sql.texts));
  const auto connection = Connection::open(path);
  try {
    QSet<qint64> held;
    for (Statement ids(connection->handle(), QStringLiteral("SELECT ID FROM Errors")); ids.step();)
      held.insert(ids.value(0).toLongLong());
    const QStringList columns = reference->tableInfo(QStringLiteral("Errors"))->columns;
    QStringList quoted, places;
    for (const QString& column : columns) {
      quoted << quotedIdentifier(column);
      places << QStringLiteral("?");
    }
    Statement rows(reference->handle(), QStringLiteral("SELECT %1 FROM Errors ORDER BY ID").arg(quoted.join(u',')));
    QList<QVariantList> missing;
    while (rows.step()) {
      if (held.contains(rows.value(0).toLongLong())) continue;
      QVariantList row;
      for (int column = 0; column < columns.size(); ++column) row << rows.value(column);
      missing << row;
    }
    if (missing.isEmpty()) return {};
    connection->runAtomically([&] {
      Statement insert(connection->handle(), QStringLiteral("INSERT INTO Errors (%1) VALUES (%2)")
                                                 .arg(quoted.join(u','), places.join(u',')));
      for (const QVariantList& row : missing) {
        insert.bindAll(row);
        insert.step();
        insert.reset();
      }
    });
    return {QStringLiteral("added %1 message texts of this build to the %2 %3")
                .arg(missing.size())
                .arg(describe(DatabaseKind::Languages), path)};
  } catch (const platform::Error& error) {
    return {QStringLiteral("could not add this build's message texts to the %1 %2: %3")
                .arg(describe(DatabaseKind::Languages), path, error.description())};
  }
}

}  // namespace schema
