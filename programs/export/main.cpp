// The result export program. Started by a user it shows the export screen and ends when the screen
// closes. With --server it serves ExportResults to the host on the D-Bus session bus (the bus starts
// it so from its service file) and shows nothing until the host calls StartApp; it ends when the host
// leaves the bus, or on SIGTERM.
#include "exportresultsadaptor.h"
#include "database/eventlognotices.h"
#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/readlanguage.h"
#include "programs/export/exportglobals.h"
#include "programs/export/exportresults.h"
#include "programs/export/exportscreen.h"
#include "programs/export/frmexport.h"
#include "programs/export/udisks2drives.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> g_stop{0};
void onSignal(int) { g_stop = 1; }

void say(const QString& line) {
  QTextStream(stderr) << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) << line << Qt::endl;
}

// SIGTERM and SIGINT end the event loop cleanly.
void watchSignals(QCoreApplication& app) {
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  auto* timer = new QTimer(&app);
  QObject::connect(timer, &QTimer::timeout, &app, [&app] {
    if (g_stop) app.quit();
  });
  timer->start(200);
}

QString fatalText(const platform::Error& error) {
  return error.source() + QStringLiteral("\r\n") + QString::number(error.number()) + QStringLiteral(": ") + error.description();
}

int serve(QApplication& app) {
  outfeed::Globals().g_bStandalone = false;
  try {
    common::ReadLanguage();
  } catch (const platform::Error& error) {
    say(QStringLiteral("the configuration could not be read: ") + fatalText(error));
    return 1;
  }
  outfeed::UDisks2Drives drives;
  outfeed::ExportResults server([&drives](outfeed::IExportScreenEvents& owner) {
    return std::make_unique<outfeed::ExportScreen>(owner, &drives);
  });
  new ExportResultsAdaptor(&server);
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), QStringLiteral("org.varenlux.Outfeed"),
                                                    QStringLiteral("/ExportResults"));
  QString why;
  if (!registration.Register(&server, &why)) {
    say(QStringLiteral("ExportResults cannot be served: ") + why);
    return 1;
  }
  QObject::connect(&server, &outfeed::ExportResults::CalledBy, &registration,
                   &platform::dbusclass::DBusClassServer::FollowCaller);
  QObject::connect(&registration, &platform::dbusclass::DBusClassServer::CallerGone, &app, [&app] {
    say(QStringLiteral("the host left the bus: ending"));
    app.quit();
  });
  app.setQuitOnLastWindowClosed(false);
  say(QStringLiteral("serving ExportResults as org.varenlux.Outfeed /ExportResults"));
  const int code = app.exec();
  server.EndApp();
  say(QStringLiteral("ended"));
  return code;
}

int standalone(QApplication& app) {
  outfeed::Globals().g_bStandalone = true;
  try {
    common::ReadLanguage();
    outfeed::Init_Variables();
  } catch (const platform::Error& error) {
    common::FatalMessage(fatalText(error));
    return 1;
  }
  outfeed::UDisks2Drives drives;
  outfeed::frmExport screen(nullptr, &drives);
  screen.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  platform::FileAccess::startProgram();
  strongbox::EventLogNotices::install();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The result export program: without options the export screen; --server serves ExportResults on the D-Bus "
      "session bus for the host (the bus starts it so from its service file)."));
  platform::CommandLine commandLine(parser);
  const QCommandLineOption serverOption(QStringLiteral("server"),
                                        QStringLiteral("Serve ExportResults on the D-Bus session bus for the host."));
  parser.addOption(serverOption);
  commandLine.processBeforeApplication(argc, argv);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vl-export"));
  watchSignals(app);
  return parser.isSet(serverOption) ? serve(app) : standalone(app);
}
