#include "programs/common/programstart.h"

#include "programs/common/errortext.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/quitonterminate.h"
#include "programs/common/readlanguage.h"
#include "programs/common/settingsadvice.h"

#include "database/eventlognotices.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/restoremarker.h"
#include "platform/core/runtimefolder.h"
#include "platform/core/settingsstore.h"
#include "platform/core/storefolder.h"
#include "platform/core/windowplatform.h"
#include "platform/reporting/printservicecut.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace common {

namespace {
QString withSettingsNote(const QString& description) {
  // The default as this account's environment gives it ($XDG_CONFIG_HOME, else ~/.config), and the file
  // in use now, so that the text names the file the program really reads.
  return description + QStringLiteral(
                           "\n\nEvery program reads the settings file named by the environment variable %1, else "
                           "%2 (in $XDG_CONFIG_HOME, else in ~/.config); now %3. Exit codes: 0 done, 1 failed, 2 a "
                           "command line it cannot use, 3 another copy is running, 4 the settings file cannot be read "
                           "or lacks a setting the program needs, or a restore of its data folder was cut short, 5 no display for the program's windows, 6 a window "
                           "ended the program on a fatal error.")
                           .arg(QLatin1String(platform::SettingsStore::kLocationVariable),
                                platform::SettingsStore::defaultFilePath(), platform::SettingsStore::filePath());
}
}  // namespace

QString timeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

ProgramStart::ProgramStart(Program program, int minPositional, int maxPositional)
    : m_program(std::move(program)), m_commandLine(m_parser, minPositional, maxPositional) {
  m_parser.setApplicationDescription(withSettingsNote(m_program.description));
}

ProgramStart::~ProgramStart() = default;

void ProgramStart::readCommandLine(int& argc, char** argv) {
  // Before the application object: Qt asks for the runtime folder while it is made, and warns when the
  // session names none.
  platform::RuntimeFolder::prepare();
  m_commandLine.processBeforeApplication(argc, argv);
}

void ProgramStart::say(const QString& line) { QTextStream(stderr) << timeStamp() << "  " << line << Qt::endl; }

void ProgramStart::tell(const QString& text, Face face, int closeAfterMs) const {
  say(QString(text).replace(QLatin1Char('\n'), QStringLiteral(" ")));
  if (face != Face::Window || !qobject_cast<QApplication*>(QCoreApplication::instance()) || terminationRequested()) return;
  QMessageBox box(closeAfterMs > 0 ? QMessageBox::Information : QMessageBox::Critical, m_program.title, text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("programStartMessage"));
  if (closeAfterMs > 0) QTimer::singleShot(closeAfterMs, &box, &QMessageBox::accept);
  box.exec();
}

void ProgramStart::tellError(const QString& what, const platform::Error& error, Face face) const {
  tell(what + QStringLiteral(":\n") + ErrorText::forPerson(error), face);
}

int ProgramStart::needWindowPlatform() const {
  const QString why = platform::WindowPlatform::unavailable();
  if (why.isEmpty()) return kDone;
  say(QStringLiteral("%1 cannot show its windows: %2.").arg(m_program.title, why));
  return kNoDisplay;
}

int ProgramStart::start(QCoreApplication& app, const Needs& needs) {
  m_app = &app;
  app.setApplicationName(m_program.name);
  if (qobject_cast<QGuiApplication*>(&app)) QGuiApplication::setApplicationDisplayName(m_program.title);
  if (needs.endOnSignal) quitOnTerminate();
  // The file-access rule first: whatever the program makes from here on is covered.
  const auto refusedStore = [&](const platform::Error& error) {
    tell(QStringLiteral("%1 cannot start: %2\n%3.")
             .arg(m_program.title, ErrorText::forPerson(error), SettingsAdvice::pointAtDemonstration()),
         needs.face);
    return kSettings;
  };
  try {
    platform::FileAccess::startProgram();
  } catch (const platform::Error& error) {
    return refusedStore(error);
  }
  // A data folder whose restore was cut short is neither written nor opened, its store included: the
  // refusal says how to finish or undo that restore.
  try {
    platform::RestoreMarker::refuseForStore();
  } catch (const platform::Error& cutShort) {
    tell(QStringLiteral("%1 cannot start: %2").arg(m_program.title, ErrorText::forPerson(cutShort)), needs.face);
    return kSettings;
  }
  try {
    // Before anything is read from the places the store names: a store of a moved or copied data folder
    // names the folder's own files from here, and a named store that is not there ends the start.
    for (const QString& line : platform::StoreFolder::check()) say(line);
  } catch (const platform::Error& error) {
    return refusedStore(error);
  }
  strongbox::EventLogNotices::install();
  if (needs.oneCopy) {
    if (const int code = holdOneCopy(QString(), QString(), needs.face)) return code;
  }
  const QString advice = SettingsAdvice::forKeys(SettingsAdvice::missing(needs.settings));
  if (!advice.isEmpty()) {
    tell(QStringLiteral("%1 cannot start yet.\n%2").arg(m_program.title, advice), needs.face);
    return kSettings;
  }
  if (needs.readLanguage) {
    try {
      ReadLanguage();
    } catch (const platform::Error& error) {
      tellError(QStringLiteral("%1 cannot read its configuration from the main database").arg(m_program.title), error,
                needs.face);
      return kFailed;
    }
  }
  return kDone;
}

int ProgramStart::holdOneCopy(const QString& lockFile, const QString& lockedThing, Face face) {
  m_guard = lockFile.isEmpty() ? std::make_unique<SingleInstance>(m_program.name) : SingleInstance::atPath(lockFile);
  if (m_guard->acquire()) return kDone;
  const QString lock = m_guard->path();
  const bool held = m_guard->error() == QLockFile::LockFailedError;
  if (!held) {
    QString why = m_guard->whyNoLockFile();
    if (why.isEmpty()) why = QStringLiteral("permission denied or no room");
    m_guard.reset();
    tell(QStringLiteral("%1 cannot make its lock file %2 (one copy at a time): %3.").arg(m_program.title, lock, why), face);
    return kFailed;
  }
  m_guard.reset();
  const QString thing = lockedThing.isEmpty() ? QString() : QStringLiteral(" with %1").arg(lockedThing);
  tell(QStringLiteral("%1 is already running%2 (another copy holds %3): this one ends. Use the copy that is open.")
           .arg(m_program.title, thing, lock),
       face, kAnotherCopyNoticeMs);
  return kAnotherCopy;
}

int ProgramStart::exec() {
  if (!m_app) return kDone;
  // A signal that came before the loop ends it at once, as one during it does.
  const int code = terminationRequested() ? kDone : m_app->exec();
  // However the loop ended (a signal, a window's Close or Done, the last window closed, a quit), a
  // print still held by the printer service does not hold the end.
  endPrints();
  // A window that ended on a fatal error did not do its work: a script or launcher must not read "done".
  return code == kDone && endedOnFatalError() ? kFatal : code;
}

void ProgramStart::endPrints() const {
  // A print of the windows' workers may be held by a printer service that does not answer: its wait is
  // cut (within a quarter of a second) and later ones fail at once, so the end waits for no service.
  for (const QString& line : reporting::PrintServiceCut::endEveryThread(
           QStringLiteral("not printed: %1 was asked to end while the printer service had not answered").arg(m_program.title)))
    say(line);
}

}  // namespace common
