/*
 * Reads, writes, lists and orders the per-run record files of one backup folder, each holding
 * key=value lines ended by line breaks. recordOf parses a record strictly and refuses damaged
 * content with a path/file access error. folderIdOf and runNumberOf reduce a record to one field,
 * and runs, runsOf, nextRunNumber and inRunOrder build on them. write refuses a record that names
 * another folder id, then writes the file whole through platform::WholeFile. The class keeps only
 * the folder and the base name, so nothing is cached between calls.
 */
#include "programs/backup/backuprunrecords.h"

#include "programs/backup/backuperrors.h"

#include "platform/core/datafolderidentity.h"
#include "platform/core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace safekeep {

namespace {
const QString kRecordEnding = QStringLiteral(".run");
const QString kFolderIdKey = QStringLiteral("folder-id=");
const QString kFolderKey = QStringLiteral("folder=");
const QString kRunNumberKey = QStringLiteral("run-number=");
const QString kBackupsKey = QStringLiteral("backups=");
const QString kInodeKey = QStringLiteral("inode=");
const QString kHostKey = QStringLiteral("host=");
const QString kMachineKey = QStringLiteral("machine=");
const QString kBootKey = QStringLiteral("boot=");
const QString kFirstHereKey = QStringLiteral("first-here=");
// The run is in the list of the runs its data folder made (platform::DataFolderIdentity::runsMade).
const QString kListedLine = QStringLiteral("listed=yes");

// What a damaged record leaves to the lab: whose run it is cannot be told.
const QString kDamagedRecord = QStringLiteral(
    "which data folder made its run cannot be told. Write it again by hand as the backup program writes it (the lines "
    "folder-id=<the id in VARENLUX1000.folder of the data folder that made the run>, folder=, backups=, run-number=, each "
    "ended by a line break), or remove it with the run's copies");

// Every refusal in this file takes this shape: the record's path, then the reason, under the
// path/file access error number.
platform::Error recordError(const QString& path, const QString& why) {
  return platform::Error(FileError::PathFileAccess, QString(), QStringLiteral("Path/File access error: %1 %2").arg(path, why));
}
}  // namespace

// With base name db and moment 20261214153000, the path is <folder>/db20261214153000.run; the
// moment is not checked here.
QString BackupRunRecords::recordPath(const QString& moment) const {
  return QDir(m_folder).filePath(m_mainBaseName + moment + kRecordEnding);
}

std::optional<BackupRunRecords::Record> BackupRunRecords::recordOf(const QString& moment) const {
  const QString path = recordPath(moment);
  const QFileInfo info(path);
  // A link whose file is gone is a damaged record, not the absence of one (a run of an earlier build).
  if (info.isSymLink() && !info.exists())
    throw recordError(path, QStringLiteral("is a link to %1, which is not there: %2").arg(info.symLinkTarget(), kDamagedRecord));
  // A missing record answers nothing, which folderIdOf and runNumberOf turn into an empty id and
  // 0.
  if (!info.exists()) return std::nullopt;
  // A directory or another non-file under the record's name is refused rather than read.
  if (!info.isFile()) throw recordError(path, QStringLiteral("is not a file: ") + kDamagedRecord);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw recordError(path, QStringLiteral("cannot be read: ") + file.errorString());
  const QByteArray content = file.readAll();
  // A record is written whole, each line ended: one that is not was emptied, cut or edited since.
  if (content.isEmpty()) throw recordError(path, QStringLiteral("is empty: ") + kDamagedRecord);
  if (!content.endsWith('\n'))
    throw recordError(path, QStringLiteral("is cut short (its last line has no line break): ") + kDamagedRecord);
  // Invalid UTF-8 decodes to the replacement character, so its presence marks bytes that are not
  // text.
  const QString text = QString::fromUtf8(content);
  if (text.contains(QChar::ReplacementCharacter)) throw recordError(path, QStringLiteral("is not text: ") + kDamagedRecord);
  Record record;
  QString numberLine;
  // Because the content ends with a line break, split leaves one empty last element. Once that
  // element is dropped, any other empty line still reaches the checks below and fails the '='
  // test.
  QStringList lines = text.split(QLatin1Char('\n'));
  lines.removeLast();  // after the last line break
  for (const QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r')))
      throw recordError(path, QStringLiteral("has lines ended by a carriage return (it was edited on another system): ") + kDamagedRecord);
    // Only the presence of '=' is checked, so a line with an unknown key, such as note=x, passes
    // and is ignored below.
    if (!line.contains(QLatin1Char('=')))
      throw recordError(path, QStringLiteral("holds a line that is no key=value line (%1): ").arg(line) + kDamagedRecord);
    for (const auto& [key, value] : {std::pair{&kFolderIdKey, &record.folderId}, std::pair{&kFolderKey, &record.folderPath},
                                     std::pair{&kBackupsKey, &record.backupFolder}, std::pair{&kInodeKey, &record.place.inode},
                                     std::pair{&kHostKey, &record.place.host}, std::pair{&kMachineKey, &record.place.machine},
                                     std::pair{&kBootKey, &record.place.boot}}) {
      // Keys match by prefix, and the value is everything after the key, further '=' signs
      // included. A repeat with the same value is accepted; one with a different value after a
      // non-empty one is refused.
      if (!line.startsWith(*key)) continue;
      // Which of two the run was made with cannot be told.
      if (!value->isEmpty() && *value != line.mid(key->size()))
        throw recordError(path, QStringLiteral("holds two %1 lines (%2, %3): ").arg(*key, *value, line.mid(key->size())) + kDamagedRecord);
      *value = line.mid(key->size());
    }
    // Only the exact line listed=yes sets the flag; any other value leaves it false.
    if (line == kListedLine) record.listed = true;
    // An absent first-here line leaves the value 0, meaning not recorded, while first-here=0 or
    // first-here=x is refused. A second valid first-here line overwrites the first.
    if (line.startsWith(kFirstHereKey)) {
      bool isNumber = false;
      record.place.firstHere = line.mid(kFirstHereKey.size()).toLongLong(&isNumber);
      if (!isNumber || record.place.firstHere < 1)
        throw recordError(path, QStringLiteral("holds no first-here= number that can be read (%1): ").arg(line) + kDamagedRecord);
    }
    if (line.startsWith(kRunNumberKey)) {
      // Which of two numbers the run took cannot be told: its place among the runs neither.
      if (!numberLine.isEmpty())
        throw recordError(path, QStringLiteral("holds two run numbers (%1, %2): correct it by hand to the one the run took").arg(numberLine, line));
      // The whole first line is kept so that a second run-number line can be named, and that line
      // is refused even when it holds the same number.
      numberLine = line;
      bool isNumber = false;
      // toLongLong also reports values beyond the qint64 range as not a number, so overflow is
      // refused here.
      record.runNumber = line.mid(kRunNumberKey.size()).toLongLong(&isNumber);
      if (!isNumber || record.runNumber < 1)
        throw recordError(path, QStringLiteral("holds no run number that can be read (%1)").arg(line));
    }
  }
  // This is checked after all lines are read, so a record with a missing or empty folder-id line
  // is refused whatever else it holds.
  if (record.folderId.isEmpty()) throw recordError(path, QStringLiteral("names no data folder (no folder-id= line, or an empty one): ") + kDamagedRecord);
  return record;
}

// Empty only when no record exists, because recordOf refuses a record whose id is empty.
QString BackupRunRecords::folderIdOf(const QString& moment) const {
  const std::optional<Record> record = recordOf(moment);
  return record ? record->folderId : QString();
}

// 0 covers both a missing record and a record without a run-number line.
qint64 BackupRunRecords::runNumberOf(const QString& moment) const {
  const std::optional<Record> record = recordOf(moment);
  return record ? record->runNumber : 0;
}

// Reads every record in the folder, whichever data folder it names, so any damaged record stops
// the numbering. Records numbered 3 and 7, plus one with no number, give 8.
qint64 BackupRunRecords::nextRunNumber() const {
  qint64 highest = 0;
  QString highestRun;
  for (const QString& moment : runs()) {
    const qint64 number = runNumberOf(moment);
    if (number > highest) {
      highest = number;
      highestRun = moment;
    }
  }
  // The refusal names the record with the highest number, because adding 1 to the largest qint64
  // would overflow.
  if (highest == std::numeric_limits<qint64>::max())
    throw recordError(recordPath(highestRun), QStringLiteral("holds run number %1, which no run can follow: correct it by hand to "
                                                             "the number after the highest of the other runs' records")
                                                  .arg(highest));
  return highest + 1;
}

BackupRunRecords::Order BackupRunRecords::inRunOrder(const QStringList& moments) const {
  std::vector<std::pair<qint64, QString>> runs;
  for (const QString& moment : moments) runs.emplace_back(runNumberOf(moment), moment);
  // Unnumbered (0) first by their text; numbered by number (a number is never taken twice).
  std::sort(runs.begin(), runs.end());
  Order order;
  QString firstNumberedName;
  for (const auto& [number, moment] : runs) {
    order.oldestFirst << moment;
    // firstNumberedName is the smallest name, by text, of any numbered run, not necessarily the
    // name of the lowest number.
    if (number > 0 && (firstNumberedName.isEmpty() || moment < firstNumberedName)) firstNumberedName = moment;
  }
  for (const auto& [number, moment] : runs)
    if (number == 0 && !firstNumberedName.isEmpty() && moment > firstNumberedName) order.unplaced << moment;
  return order;
}

// firstHere stays 0 in the place built here.
BackupRunRecords::Place BackupRunRecords::Place::of(const QString& dataFolder) {
  return {platform::DataFolderIdentity::inodeOf(dataFolder), platform::DataFolderIdentity::hostName(),
          platform::DataFolderIdentity::machineId(), platform::DataFolderIdentity::bootId()};
}

// An empty Place still writes the inode=, host=, machine= and boot= lines, with nothing after
// them, and no first-here or listed line.
bool BackupRunRecords::write(const QString& moment, const QString& folderId, const QString& folderPath,
                             const QString& backupFolder, qint64 runNumber) const {
  return write(moment, folderId, folderPath, backupFolder, runNumber, Place());
}

bool BackupRunRecords::write(const QString& moment, const QString& folderId, const QString& folderPath,
                             const QString& backupFolder, qint64 runNumber, const Place& place, bool listed) const {
  const QString path = recordPath(moment);
  // Reading the existing record first means that a damaged record under this name raises here and
  // is never written over.
  const QString earlier = folderIdOf(moment);
  // A record with the same folder id is overwritten with the new values.
  if (!earlier.isEmpty() && earlier != folderId)
    throw recordError(path, QStringLiteral("is another data folder's: its backup run was made at the same second; run again"));
  // first-here is written only when above 0, and listed=yes only when listed is true, matching
  // what recordOf reads as absent.
  const QByteArray content = (kFolderIdKey + folderId + QLatin1Char('\n') + kFolderKey + folderPath + QLatin1Char('\n') +
                              kBackupsKey + backupFolder + QLatin1Char('\n') + kRunNumberKey + QString::number(runNumber) +
                              QLatin1Char('\n') + kInodeKey + place.inode + QLatin1Char('\n') + kHostKey + place.host +
                              QLatin1Char('\n') + kMachineKey + place.machine + QLatin1Char('\n') + kBootKey + place.boot +
                              QLatin1Char('\n') +
                              (place.firstHere > 0 ? kFirstHereKey + QString::number(place.firstHere) + QLatin1Char('\n') : QString()) +
                              (listed ? kListedLine + QLatin1Char('\n') : QString()))
                                 .toUtf8();
  if (const auto failure = platform::WholeFile::write(path, content))
    throw recordError(path, QStringLiteral("cannot be written: ") + failure->reason);
  // True when no record existed, false when one with the same folder id was replaced.
  return earlier.isEmpty();
}

// A name counts only when it is the base name, exactly 14 digits and .run; escaping keeps
// characters such as '.' in the base name literal. QDir::Name sorting orders the moments by text,
// not by run number.
QStringList BackupRunRecords::runs() const {
  const QRegularExpression record(QStringLiteral("^") + QRegularExpression::escape(m_mainBaseName) + QStringLiteral("([0-9]{14})") +
                                  QRegularExpression::escape(kRecordEnding) + QStringLiteral("$"));
  QStringList moments;
  // Links to nothing and what is no file too: a record damaged so is said, never taken for no record.
  for (const QString& name : QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    const QRegularExpressionMatch found = record.match(name);
    if (found.hasMatch()) moments << found.captured(1);
  }
  return moments;
}

// Reads each record in the folder, so a damaged record of another data folder also raises here.
QStringList BackupRunRecords::runsOf(const QString& folderId) const {
  QStringList moments;
  for (const QString& moment : runs())
    if (folderIdOf(moment) == folderId) moments << moment;
  return moments;
}

void BackupRunRecords::remove(const QString& moment) const {
  const QString path = recordPath(moment);
  // A record that is already gone is not an error.
  if (QFile::exists(path) && !QFile::remove(path)) throw recordError(path, QStringLiteral("cannot be deleted"));
}

}  // namespace safekeep
