#pragma once
// The embedded default installation: one local folder holding the three database files and the
// settings store, with the store's PATHS section pointed at the files.
#include <QString>

namespace host {

class DataFolder {
 public:
  explicit DataFolder(QString folder);

  // Creates the folder, redirects the settings store into it (unless the environment already names
  // a store), writes the PATHS entries (report layouts and the PDF folder only when not set yet) and creates, with the demo catalogue, each of the three
  // databases that is not there yet; a new main database has its demo catalogue dated for today. A database
  // already there gets the indexes of this build it lacks. Answers the lines that say what was done.
  QStringList prepare();

  QString mainDatabasePath() const;
  QString errorsDatabasePath() const;
  QString languagesDatabasePath() const;
  QString settingsPath() const;
  // Where printed reports go as PDF files when the lab has named no folder of its own.
  QString reportsPath() const;

 private:
  QString m_folder;
};

}  // namespace host
