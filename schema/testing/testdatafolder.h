#pragma once
// A throw-away data folder for tests: the three databases made by DatabaseCreator in a temporary
// folder, the clock fixed while it lives, and on request the settings store redirected to a file of
// the folder (the environment as it was comes back afterwards). Header-only, so that a test target
// needs nothing beyond the schema library to use it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <array>
#include <memory>

#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "schema/databasecreator.h"

namespace schema::testing {

class TestDataFolder {
 public:
  enum class Settings { Untouched, InFolder };

  TestDataFolder(DatabaseCreator::Catalogue catalogue, double fixedNow, Settings settings = Settings::Untouched);
  ~TestDataFolder();
  TestDataFolder(const TestDataFolder&) = delete;
  TestDataFolder& operator=(const TestDataFolder&) = delete;

  QString path(DatabaseKind kind) const;
  // The test's own connection to a database, opened on first use and kept.
  platform::db::Connection& open(DatabaseKind kind);

  // Every row of a query, its values in column order.
  static QList<QVariantList> rows(platform::db::Connection& connection, const QString& sql,
                                  const QVariantList& parameters = {});
  // The first value of the first row; an invalid QVariant when there is no row.
  static QVariant scalar(platform::db::Connection& connection, const QString& sql, const QVariantList& parameters = {});

 private:
  QTemporaryDir m_dir;
  bool m_settingsRedirected = false;
  bool m_hadSettingsLocation = false;
  QByteArray m_previousSettingsLocation;
  std::array<std::shared_ptr<platform::db::Connection>, 3> m_connections;
};

inline TestDataFolder::TestDataFolder(DatabaseCreator::Catalogue catalogue, double fixedNow, Settings settings) {
  // Fixed before the files are made: creation times of the demo rows come from the clock.
  platform::Clock::setFixed(fixedNow);
  if (settings == Settings::InFolder) {
    const char* variable = platform::SettingsStore::kLocationVariable;
    m_hadSettingsLocation = qEnvironmentVariableIsSet(variable);
    m_previousSettingsLocation = qgetenv(variable);
    qputenv(variable, m_dir.filePath(QStringLiteral("settings.ini")).toUtf8());
    m_settingsRedirected = true;
  }
  const DatabaseCreator creator(catalogue);
  for (DatabaseKind kind : {DatabaseKind::Main, DatabaseKind::Errors, DatabaseKind::Languages})
    creator.create(kind, path(kind));
}

inline TestDataFolder::~TestDataFolder() {
  if (m_settingsRedirected) {
    if (m_hadSettingsLocation)
      qputenv(platform::SettingsStore::kLocationVariable, m_previousSettingsLocation);
    else
      qunsetenv(platform::SettingsStore::kLocationVariable);
  }
  platform::Clock::reset();
}

inline QString TestDataFolder::path(DatabaseKind kind) const {
  switch (kind) {
    case DatabaseKind::Main: return m_dir.filePath(QStringLiteral("main.db"));
    case DatabaseKind::Errors: return m_dir.filePath(QStringLiteral("errors.db"));
    case DatabaseKind::Languages: return m_dir.filePath(QStringLiteral("languages.db"));
  }
  return {};
}

inline platform::db::Connection& TestDataFolder::open(DatabaseKind kind) {
  auto& connection = m_connections[static_cast<size_t>(kind)];
  if (!connection) {
    connection = platform::db::Connection::open(path(kind));
    // Throw-away files: no need to wait for the disk after every statement.
    connection->executeScript(QStringLiteral("PRAGMA synchronous=OFF"));
  }
  return *connection;
}

inline QList<QVariantList> TestDataFolder::rows(platform::db::Connection& connection, const QString& sql,
                                                const QVariantList& parameters) {
  platform::db::Statement statement(connection.handle(), sql);
  statement.bindAll(parameters);
  QList<QVariantList> result;
  while (statement.step()) {
    QVariantList row;
    for (int i = 0; i < statement.columnCount(); ++i) row << statement.value(i);
    result << row;
  }
  return result;
}

inline QVariant TestDataFolder::scalar(platform::db::Connection& connection, const QString& sql,
                                       const QVariantList& parameters) {
  const QList<QVariantList> all = rows(connection, sql, parameters);
  return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

}  // namespace schema::testing
