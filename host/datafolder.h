#pragma once
// The embedded default installation: one local folder holding the three database files and the
// settings store, with the store's PATHS section pointed at the files.
#include <QString>

namespace host {

class DataFolder {
 public:
  explicit DataFolder(QString folder);

  // Creates the folder, redirects the settings store into it (unless the environment already names
  // a store) and writes the PATHS entries. Answers the lines that say what was done.
  QStringList prepare();

  QString mainDatabasePath() const;
  QString errorsDatabasePath() const;
  QString languagesDatabasePath() const;
  QString settingsPath() const;

 private:
  QString m_folder;
};

}  // namespace host
