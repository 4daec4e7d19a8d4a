// The report layout editor. With --server it serves EditReport to the host on the D-Bus session bus
// (the bus starts it so from its service file): the editor window opens at once and the program ends
// when the editing ends (FinishEditing), when the host leaves the bus, when nobody calls it soon after
// its start (the editor's lock is not kept for nobody), when the bus goes, or on SIGTERM. Started by a user
// without arguments it opens the same editor and ends when it closes.
//
// One editor of the layout at a time, however it starts: the lock file beside the layout
// ("PatientLong.rpx.lock") is held while an editor runs, so a user's editor and the host's EditReport
// never edit the same file together. The second start ends with exit code 3; started by the bus for a
// call, its end answers that call with an error.
#include "programs/layouteditor/editreportbusadaptor.h"
#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "programs/common/errortext.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/firstwindowprobe.h"
#include "programs/common/logevent.h"
#include "programs/common/programstart.h"
#include "programs/layouteditor/editreport.h"
#include "programs/layouteditor/layoutfile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

using common::ProgramStart;

const QString kService = QStringLiteral("org.varenlux.Layoutsmith");
const QString kPath = QStringLiteral("/EditReport");

// The layout file the editor opens, as the report writer finds it in PATH_TO_REPORTS.
QString layoutPath() {
  QString folder = platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_REPORTS"), QString()).trimmed();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return layoutsmith::LayoutFile(folder).path();
}

// Why the editor could not be made, as a person reads it: the inner reason first (a full disk names the
// file), then the editor's own error.
QString notMade(const platform::Error& error, const std::optional<platform::Error>& cause) {
  if (!cause) return common::ErrorText::forPerson(error);
  return common::ErrorText::forPerson(*cause) + QLatin1Char('\n') + common::ErrorText::forPerson(error);
}

int serve(QApplication& app, ProgramStart& start) {
  std::unique_ptr<layoutsmith::EditReport> editor;
  std::optional<platform::Error> cause;
  try {
    editor = std::make_unique<layoutsmith::EditReport>(nullptr, &cause);
  } catch (const platform::Error& error) {
    ProgramStart::say(QStringLiteral("EditReport could not be made: ") + notMade(error, cause));
    try {
      common::LogEvent(error.number(), 2, error.source(), error.description());
    } catch (const platform::Error& logging) {
      ProgramStart::say(QStringLiteral("the event log could not be written: ") + common::ErrorText::forPerson(logging));
    }
    return ProgramStart::kFailed;
  }
  new EditReportBusAdaptor(editor.get(), QDBusConnection::sessionBus());
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), kService, kPath);
  QString why;
  if (!registration.Register(editor.get(), &why)) {
    ProgramStart::say(QStringLiteral("EditReport cannot be served: ") + why);
    return ProgramStart::kFailed;
  }
  QObject::connect(editor.get(), &layoutsmith::EditReport::CalledBy, &registration,
                   &platform::dbusclass::DBusClassServer::FollowCaller);
  QObject::connect(&registration, &platform::dbusclass::DBusClassServer::Ended, &app, [](const QString& why) {
    ProgramStart::say(why + QStringLiteral(": ending"));
    QCoreApplication::quit();
  });
  QObject::connect(editor.get(), &layoutsmith::EditReport::FinishEditing, &app, [&app] {
    ProgramStart::say(QStringLiteral("editing finished"));
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  });
  app.setQuitOnLastWindowClosed(false);
  ProgramStart::say(QStringLiteral("serving EditReport as %1 %2").arg(kService, kPath));
  const int code = start.exec();
  registration.Unregister();
  // A round trip to the bus: FinishEditing, sent before it, has reached the bus once the answer is in.
  QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
  editor.reset();
  ProgramStart::say(QStringLiteral("ended"));
  return code;
}

int standalone(QApplication& app, ProgramStart& start) {
  std::unique_ptr<layoutsmith::EditReport> editor;
  std::optional<platform::Error> cause;
  try {
    editor = std::make_unique<layoutsmith::EditReport>(nullptr, &cause);
  } catch (const platform::Error& error) {
    const QString text = notMade(error, cause);
    ProgramStart::say(text);
    common::FatalMessage(text);
    return ProgramStart::kFailed;
  }
  if (editor->window()) common::FirstWindowProbe::watch(*editor->window());
  QObject::connect(editor.get(), &layoutsmith::EditReport::FinishEditing, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  return start.exec();
}

}  // namespace

int main(int argc, char** argv) {
  ProgramStart start({QStringLiteral("vl-layouteditor"), QStringLiteral("Report Layout Editor"),
                      QStringLiteral("The report layout editor of the long patient report (PATH_TO_REPORTS/PatientLong.rpx): "
                                     "without arguments the editor window; --server serves EditReport to the host on the "
                                     "D-Bus session bus. One editor of the layout at a time, however it starts.")});
  const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Serve EditReport on the D-Bus session bus."));
  start.parser().addOption(serverOption);
  start.readCommandLine(argc, argv);
  const bool server = start.parser().isSet(serverOption);
  // A user without a display, or the bus starting the server where none is: it ends with its reason
  // instead of Qt's abort.
  if (const int code = start.needWindowPlatform()) return code;
  QApplication app(argc, argv);
  ProgramStart::Needs needs;
  needs.face = server ? ProgramStart::Face::Terminal : ProgramStart::Face::Window;
  needs.settings = {QStringLiteral("PATH_TO_MAINDB"), QStringLiteral("PATH_TO_REPORTS")};
  needs.oneCopy = false;       // the lock is the layout file's, known once the settings are read
  needs.readLanguage = false;  // the editor window reads it, after the lock is held
  if (const int code = start.start(app, needs)) return code;
  const QString layout = layoutPath();
  if (const int code = start.holdOneCopy(layout + QStringLiteral(".lock"), QStringLiteral("the layout %1 open").arg(layout),
                                         needs.face))
    return code;
  return server ? serve(app, start) : standalone(app, start);
}
