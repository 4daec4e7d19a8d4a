// The result export program. Started by a user it shows the export screen and ends when the screen
// closes. With --server it serves ExportResults to the host on the D-Bus session bus (the bus starts it
// so from its service file) and shows nothing until the host calls StartApp; it ends when the host
// leaves the bus, when nobody calls it soon after its start, when the bus goes, or on SIGTERM.
#include "programs/export/exportresultsbusadaptor.h"
#include "platform/core/error.h"
#include "platform/dbusclass/dbusclassserver.h"
#include "programs/common/errortext.h"
#include "programs/common/firstwindowprobe.h"
#include "programs/common/quitonterminate.h"
#include "programs/common/programstart.h"
#include "programs/common/readlanguage.h"
#include "programs/export/exportglobals.h"
#include "programs/export/exportresults.h"
#include "programs/export/exportscreen.h"
#include "programs/export/frmexport.h"
#include "programs/export/udisks2drives.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

using common::ProgramStart;

int serve(QApplication& app, ProgramStart& start) {
  outfeed::Globals().g_bStandalone = false;
  outfeed::UDisks2Drives drives;
  outfeed::ExportResults server([&drives] { return std::make_unique<outfeed::ExportScreen>(&drives); });
  new ExportResultsBusAdaptor(&server, QDBusConnection::sessionBus());
  platform::dbusclass::DBusClassServer registration(QDBusConnection::sessionBus(), QStringLiteral("org.varenlux.Outfeed"),
                                                    QStringLiteral("/ExportResults"));
  QString why;
  if (!registration.Register(&server, &why)) {
    ProgramStart::say(QStringLiteral("ExportResults cannot be served: ") + why);
    return ProgramStart::kFailed;
  }
  QObject::connect(&server, &outfeed::ExportResults::CalledBy, &registration,
                   &platform::dbusclass::DBusClassServer::FollowCaller);
  QObject::connect(&registration, &platform::dbusclass::DBusClassServer::Ended, &app, [&app](const QString& why) {
    ProgramStart::say(why + QStringLiteral(": ending"));
    app.quit();
  });
  app.setQuitOnLastWindowClosed(false);
  ProgramStart::say(QStringLiteral("serving ExportResults as org.varenlux.Outfeed /ExportResults"));
  const int code = start.exec();
  server.EndApp();
  ProgramStart::say(QStringLiteral("ended"));
  return code;
}

int standalone(ProgramStart& start) {
  outfeed::Globals().g_bStandalone = true;
  try {
    common::ReadLanguage();
    outfeed::Init_Variables();
  } catch (const platform::Error& error) {
    ProgramStart::say(common::ErrorText::forPerson(error));
    if (!common::terminationRequested()) outfeed::frmExport::ShowFatalMessage(error.number(), error.source(), error.description());
    return ProgramStart::kFailed;
  }
  outfeed::UDisks2Drives drives;
  outfeed::frmExport screen(outfeed::frmExport::StartedBy::User, &drives);
  common::FirstWindowProbe::watch(screen);
  screen.show();
  return start.exec();
}

}  // namespace

int main(int argc, char** argv) {
  ProgramStart start({QStringLiteral("vl-export"), QStringLiteral("Result Export"),
                      QStringLiteral("The result export program: without options the export screen; --server serves "
                                     "ExportResults on the D-Bus session bus for the host (the bus starts it so from its "
                                     "service file).")});
  const QCommandLineOption serverOption(QStringLiteral("server"),
                                        QStringLiteral("Serve ExportResults on the D-Bus session bus for the host."));
  start.parser().addOption(serverOption);
  start.readCommandLine(argc, argv);
  const bool server = start.parser().isSet(serverOption);
  // A user without a display, or the bus starting the server where none is: it ends with its reason
  // instead of Qt's abort.
  if (const int code = start.needWindowPlatform()) return code;
  QApplication app(argc, argv);
  ProgramStart::Needs needs;
  needs.face = server ? ProgramStart::Face::Terminal : ProgramStart::Face::Window;
  needs.settings = {QStringLiteral("PATH_TO_MAINDB")};
  needs.oneCopy = false;
  // Standalone, the language is read below, where a failure takes the program's own fatal message.
  needs.readLanguage = server;
  if (const int code = start.start(app, needs)) return code;
  return server ? serve(app, start) : standalone(start);
}
