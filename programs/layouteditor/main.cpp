// The report layout editor. With --server it serves EditReport to the host on the D-Bus session bus
// (the bus starts it so from its service file): the editor window opens at once and the program ends
// when the editing ends (FinishEditing), when the host leaves the bus, or on SIGTERM. Started by a user
// without arguments it opens the same editor and ends when it closes; one copy runs at a time.
#include "editreportadaptor.h"
#include "database/eventlognotices.h"
#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/logevent.h"
#include "programs/common/programstart.h"
#include "programs/common/quitonterminate.h"
#include "programs/common/readlanguage.h"
#include "programs/layouteditor/editreport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnectionInterface>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.varenlux.Layoutsmith");
const QString kPath = QStringLiteral("/EditReport");

void say(const QString& line) { QTextStream(stderr) << common::timeStamp() << "  " << line << Qt::endl; }

QString errorText(const platform::Error& error) {
  return QStringLiteral("%1 %2 (%3)").arg(error.number()).arg(error.description(), error.source());
}

int serve(QApplication& app) {
  common::quitOnTerminate();
  std::unique_ptr<layoutsmith::EditReport> editor;
  try {
    common::ReadLanguage();
    editor = std::make_unique<layoutsmith::EditReport>();
  } catch (const platform::Error& error) {
    say(QStringLiteral("EditReport could not be made: ") + errorText(error));
    try {
      common::LogEvent(error.number(), 2, error.source(), error.description());
    } catch (const platform::Error& logging) {
      say(QStringLiteral("the event log could not be written: ") + logging.description());
    }
    return 1;
  }
  new EditReportAdaptor(editor.get());
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), kService, kPath);
  QString why;
  if (!registration.Register(editor.get(), &why)) {
    say(QStringLiteral("EditReport cannot be served: ") + why);
    return 1;
  }
  QObject::connect(editor.get(), &layoutsmith::EditReport::CalledBy, &registration,
                   &platform::dbusclass::DBusClassServer::FollowCaller);
  QObject::connect(&registration, &platform::dbusclass::DBusClassServer::CallerGone, &app, [&app] {
    say(QStringLiteral("the host left the bus: ending"));
    app.quit();
  });
  QObject::connect(editor.get(), &layoutsmith::EditReport::FinishEditing, &app, [&app] {
    say(QStringLiteral("editing finished"));
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  });
  app.setQuitOnLastWindowClosed(false);
  say(QStringLiteral("serving EditReport as %1 %2").arg(kService, kPath));
  const int code = app.exec();
  registration.Unregister();
  // A round trip to the bus: FinishEditing, sent before it, has reached the bus once the answer is in.
  QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
  editor.reset();
  say(QStringLiteral("ended"));
  return code;
}

int standalone(QApplication& app) {
  int exitCode = 0;
  const auto guard = common::startWindowProgram(QStringLiteral("vl-layouteditor"), QStringLiteral("report layout editor"), &exitCode);
  if (!guard) return exitCode;
  std::unique_ptr<layoutsmith::EditReport> editor;
  try {
    editor = std::make_unique<layoutsmith::EditReport>();
  } catch (const platform::Error& error) {
    common::FatalMessage(common::FatalText(error.number(), error.description() + QStringLiteral("\r\n") + error.source()));
    return 1;
  }
  QObject::connect(editor.get(), &layoutsmith::EditReport::FinishEditing, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  platform::FileAccess::startProgram();
  strongbox::EventLogNotices::install();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The report layout editor of the long patient report (PATH_TO_REPORTS/PatientLong.rpx): without arguments the "
      "editor window; --server serves EditReport to the host on the D-Bus session bus."));
  platform::CommandLine commandLine(parser);
  const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Serve EditReport on the D-Bus session bus."));
  parser.addOption(serverOption);
  commandLine.processBeforeApplication(argc, argv);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-layouteditor"));
  return parser.isSet(serverOption) ? serve(app) : standalone(app);
}
