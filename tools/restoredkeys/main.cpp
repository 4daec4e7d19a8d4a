// vl-restoredkeys: what the restore script does to a database it puts back, before it takes its place
// (the file is the restore's alone then). The file is brought to the data folder's access rule (the
// group DATA_GROUP of the settings store in use reads it as it read the database it replaces). With
// --set-aside, the database it replaces: each AUTOINCREMENT table's sequence is raised to the highest key
// that one handed out (platform::db::KeySequences), so that no number a report, a run log or the LIS
// already carries is given to other data. With --work-list, the samples of the main database set aside
// that were begun or run on after the backup copy (--backup-copy) was made are listed, before any key
// is raised, into that file (written whole) and on standard output (safekeep::WorkAfterBackup). With
// --work-notice, the note of the lists written since the last start: when the database set aside holds
// no work beyond what the restore before put back (the copy its list's record names), the work is
// measured against the lab's data that restore measured against, and the new list takes that one back
// (platform::RestoreWorkLists); its record is written beside it.
// Exit codes: 0 done, 1 a database or the list cannot be read or written (the reason on standard
// error), 2 a command line it cannot use.
#include "programs/backup/workafterbackup.h"

#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/restoreworklists.h"
#include "platform/core/wholefile.h"
#include "platform/db/keysequences.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString listText(const std::vector<safekeep::WorkAfterBackup::Sample>& samples, const QString& base, const QString& copy,
                 const QString& takesBack) {
  QString text = QStringLiteral("The samples of %1 begun or run on after the backup copy %2 was made, which the restore took "
                                "away (their reports and what the LIS was sent stay as they were): %3\n")
                     .arg(base, copy)
                     .arg(samples.size());
  if (!takesBack.isEmpty())
    text += QStringLiteral("(%1 is the lab's data before the restores since the last start: the restore before this one put "
                           "back data no work was done on since, so this list covers its list %2)\n")
                .arg(base, takesBack);
  for (const auto& sample : samples) text += safekeep::WorkAfterBackup::line(sample) + QLatin1Char('\n');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Brings the database RESTORED, put back from a backup copy, to the data folder's access rule; with --set-aside, "
      "raises its key sequences to the highest keys the database it replaces handed out; with --work-list, lists first "
      "the samples of that database begun or run on after the copy --backup-copy was made (with --work-notice, of the lab's "
      "data before the restores since the last start when only restored data was set aside since). Exit codes: 0 done, 1 a file "
      "cannot be read or written, 2 a command line it cannot use."));
  parser.addPositionalArgument(QStringLiteral("RESTORED"), QStringLiteral("The database put back, not yet in its place."));
  const QCommandLineOption setAside(QStringLiteral("set-aside"), QStringLiteral("The database it replaces."), QStringLiteral("FILE"));
  const QCommandLineOption workList(QStringLiteral("work-list"), QStringLiteral("The file the work taken away is listed in."),
                                    QStringLiteral("FILE"));
  const QCommandLineOption backupCopy(QStringLiteral("backup-copy"), QStringLiteral("The backup copy put back (with --work-list)."),
                                      QStringLiteral("FILE"));
  const QCommandLineOption workNotice(QStringLiteral("work-notice"),
                                      QStringLiteral("The note of the lists written since the last start (with --work-list)."),
                                      QStringLiteral("FILE"));
  parser.addOptions({setAside, workList, backupCopy, workNotice});
  platform::CommandLine commandLine(parser, 1, 1);
  commandLine.processOrExit(app.arguments());
  if (parser.isSet(workList) != parser.isSet(backupCopy) || (parser.isSet(workList) && !parser.isSet(setAside)))
    commandLine.failWithUsage(QStringLiteral("--work-list needs --backup-copy and --set-aside"));
  if (parser.isSet(workNotice) && !parser.isSet(workList)) commandLine.failWithUsage(QStringLiteral("--work-notice needs --work-list"));
  const QString restored = parser.positionalArguments().constFirst();
  for (const QString& file : {restored, parser.value(setAside), parser.value(backupCopy)})
    if (!file.isEmpty() && !QFileInfo(file).isFile())
      commandLine.failWithUsage(QStringLiteral("the database %1 is not there").arg(file));

  platform::FileAccess::startProgram();
  QTextStream out(stdout);
  QTextStream errors(stderr);
  try {
    if (!platform::FileAccess::narrow(restored, platform::FileAccess::Found::JustMade)) {
      errors << "vl-restoredkeys: the access to " << restored << " cannot be brought to the data folder's rule" << Qt::endl;
      return 1;
    }
    if (parser.isSet(workList)) {
      const QString list = parser.value(workList);
      const auto record = safekeep::WorkAfterBackup::measuredAgainst(parser.value(setAside), parser.value(backupCopy), list, parser.value(workNotice));
      const auto samples = safekeep::WorkAfterBackup::of(record.base, record.copy);
      const QString text = listText(samples, record.base, record.copy, record.takesBack);
      // The record first: a list is never without what it was measured against.
      if (const QString failure = platform::RestoreWorkLists::writeRecord(list, record); !failure.isEmpty()) {
        errors << "vl-restoredkeys: " << failure << Qt::endl;
        return 1;
      }
      if (const auto failure = platform::WholeFile::write(list, text.toUtf8())) {
        errors << "vl-restoredkeys: " << failure->description << Qt::endl;
        return 1;
      }
      out << text;
    }
    if (parser.isSet(setAside))
      for (const QString& line : platform::db::KeySequences::raise(restored, parser.value(setAside)))
        out << "keys go on after those handed out before the restore: " << line << '\n';
  } catch (const platform::Error& error) {
    errors << "vl-restoredkeys: " << error.description() << Qt::endl;
    return 1;
  }
  out.flush();
  return out.status() == QTextStream::Ok ? 0 : 1;
}
