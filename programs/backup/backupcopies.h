#pragma once
// The backup copies of the files in the backup folder. A copy of a file is named by the file's base
// name (its name without folder and last extension), the moment of the copy as 14 digits
// (yyyyMMddHHmmss) and ".bak". The copies of one base name are exactly the names of that form: a
// file whose name merely contains the base name (the errors database's copies for the main database
// "VARENLUX1000") is another file's copy and never counted or deleted here.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace safekeep {

class BackupCopies {
 public:
  explicit BackupCopies(QString folder) : m_folder(std::move(folder)) {}

  // The base name of a file path: "VARENLUX1000" for /data/VARENLUX1000.db.
  static QString baseName(const QString& filePath);
  // A moment (a day count of the clock) as the copies' names give it: 14 digits, yyyyMMddHHmmss.
  static QString momentText(double when);
  static QString momentText(const QDateTime& when);
  // The copy's file name for a moment (a day count of the clock, or its 14 digits).
  static QString copyName(const QString& baseName, double when);
  static QString copyName(const QString& baseName, const QString& moment);
  QString copyPath(const QString& baseName, const QString& moment) const;
  // Whether a file of the folder bears the name of that moment's copy of one of those base names (whole
  // or partial), or that of a record of a run of that moment (`recordName`).
  bool momentTaken(const QString& moment, const QStringList& baseNames, const QString& recordName) const;

  // The copies of that base name, in the order of the moments in their names (which follow the wall
  // clock: BackupRunRecords tells the order the runs were made in).
  QStringList copiesOf(const QString& baseName) const;
  // The partial copies of that base name (a copy's name and ".part"): a copy is written under that name
  // and renamed when whole, so one that is there was left by a run that ended mid-copy.
  QStringList partialCopiesOf(const QString& baseName) const;
  // The moments (14 digits) of the copies of that base name, in the order of their names.
  QStringList momentsOf(const QString& baseName) const;
  // Whether any of those base names has a copy of the moment (14 digits).
  bool holdsRun(const QString& moment, const QStringList& baseNames) const;
  // Deletes the copies of the moment of those base names (one backup run's copies); answers the deleted
  // names. A file that cannot be deleted raises (path/file access error); those deleted before it stay so.
  QStringList removeRun(const QString& moment, const QStringList& baseNames) const;
  // Deletes the -wal, -shm and -journal files of that base name's copies that are not there (deleted
  // now or earlier): they belong to nothing any more. Raises as removeRun().
  void removeOrphanedSideFiles(const QString& baseName) const;

 private:
  QString m_folder;
};

}  // namespace safekeep
