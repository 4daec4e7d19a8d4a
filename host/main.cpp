// The stand-in host: prepares the data folder (the three databases with the demo catalogue, the
// settings store) and, given a serial device, runs the instrument side headless: proxy, link test,
// program download, home screen layer, run mode, and a line for every screen and error event; when
// the configuration names an LIS mode, the LIS manager runs beside it and says what the LIS does.
#include "host/backuprunholder.h"
#include "host/databasetally.h"
#include "host/datafolder.h"
#include "host/demoleftovers.h"
#include "host/demolis.h"
#include "host/demoworklist.h"
#include "host/displayloss.h"
#include "host/instrumentsession.h"
#include "host/linestamp.h"
#include "host/lislink.h"
#include "database/eventlognotices.h"
#include "host/lispanel.h"
#include "host/runnumbers.h"
#include "host/runstart.h"
#include "host/sessionlimits.h"
#include "lis/manager/lismgrtypes.h"
#include "lis/screen/lisscreencontrolpanel.h"
#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/runtimefolder.h"
#include "platform/core/settingsstore.h"
#include "platform/core/windowplatform.h"
#include "platform/db/connection.h"
#include "platform/db/enginefailure.h"
#include "platform/serial/portsettings.h"
#include "programs/common/quitonterminate.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#ifdef VL_HOST_DIAGNOSTICS
#include "host/diagnosticsview.h"

#include <QApplication>
#elif defined(VL_HOST_GUI)
#include <QGuiApplication>
#endif
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {
// Exit code when another host has the data folder (the session's own codes are 0 to 6).
constexpr int kFolderInUse = 8;
// Exit code when a demonstration's worklist could not be put in: the analyser line is never opened.
constexpr int kWorklistRefused = 10;
// Exit code when this session's limits (ulimit) leave a run too few open files or too little memory.
// The main job's own codes are 11 to 13: the host's codes are none of them, so that the job passes a
// host's code on with its one meaning.
constexpr int kLimitsTooLow = 14;
#ifdef VL_HOST_DIAGNOSTICS
// Exit code when the diagnostics window is asked for where no window system can be had.
constexpr int kNoDisplay = 9;
#endif
#if defined(VL_HOST_GUI) || defined(VL_HOST_DIAGNOSTICS)
// Exit code when the diagnostics window's display went away while the host ran.
constexpr int kDisplayLost = 15;

// Whether the command line asks for the diagnostics window, read before the application object is
// made (which connects to the window system): "--diagnostics view" or "--diagnostics=view".
bool diagnosticsAsked(int argc, char** argv) {
#ifdef VL_HOST_DIAGNOSTICS
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument == "--") return false;
    if (argument == "--diagnostics" || argument.startsWith("--diagnostics=")) return true;
  }
#else
  Q_UNUSED(argc);
  Q_UNUSED(argv);
#endif
  return false;
}
#endif
// How long the host waits at most for the LIS to take what is queued once a stop comes during its wait at
// the run's end, or once what the analyser sent could not be stored.
constexpr int kStopDrainMs = 1000;

// How the host's stop line names the signal that asked for it.
QString stopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return QStringLiteral("Ctrl-C (SIGINT)");
    case SIGHUP: return QStringLiteral("a hang-up (SIGHUP: the terminal or the connection closed)");
    default: return QStringLiteral("SIGTERM");
  }
}

// Why the analyser's line cannot be opened as given, or nothing: asked before anything is made, without
// opening it (a serial line opened toggles its control lines).
std::optional<QString> unusableLine(const QString& path) {
  struct stat found {};
  if (::stat(QFile::encodeName(path).constData(), &found) != 0)
    return QStringLiteral("%1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISCHR(found.st_mode)) return QStringLiteral("%1 is not a serial device (a character device)").arg(path);
  // A terminal line is of the tty class, or a pseudo-terminal's far end (majors 136 to 143, which the
  // kernel lists nowhere else); a system that does not say leaves the line to the run's own check.
  const unsigned int kind = ::major(found.st_rdev);
  const QString device = QStringLiteral("/sys/dev/char/%1:%2").arg(kind).arg(::minor(found.st_rdev));
  if ((kind < 136 || kind > 143) && QFileInfo::exists(QStringLiteral("/sys/dev/char")) &&
      QFileInfo(device + QStringLiteral("/subsystem")).canonicalFilePath().section(QLatin1Char('/'), -1) != QLatin1String("tty"))
    return QStringLiteral("%1 is not a serial device (a character device, but not a terminal line)").arg(path);
  if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
    return QStringLiteral("%1 cannot be read and written by this account (%2)")
        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  return std::nullopt;
}

void print(const QString& line) {
  std::printf("%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  // The settings store is the data folder's unless the environment names one: it is read once the
  // command line has named the folder (DataFolder::takeStore), never the personal store first.
  platform::RuntimeFolder::prepare();
#if defined(VL_HOST_GUI) || defined(VL_HOST_DIAGNOSTICS)
  // Headless unless asked for the diagnostics window: the host then never connects to a display (the
  // offscreen platform serves fonts and painting for printed reports), so that no display it has no
  // use for can end it. Asked for the window where the window system cannot be had (no display, or
  // one that does not answer, where Qt would abort), the window is refused with the reason.
  const bool windowAsked = diagnosticsAsked(argc, argv);
  QString noWindows;
  if (!windowAsked) qputenv("QT_QPA_PLATFORM", "offscreen");
  else if (noWindows = platform::WindowPlatform::unavailable(); !noWindows.isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A display that passed the check can still refuse Qt's own connection: headless then, never an abort.
  else platform::WindowPlatform::fallBackToOffscreen();
#endif
#ifdef VL_HOST_DIAGNOSTICS
  QApplication app(argc, argv);
#elif defined(VL_HOST_GUI)
  QGuiApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
#if defined(VL_HOST_GUI) || defined(VL_HOST_DIAGNOSTICS)
  if (windowAsked && noWindows.isEmpty()) noWindows = platform::WindowPlatform::fellBack(QGuiApplication::platformName());
  // The window's display lost mid-run ends the host at once with its own exit code, never with an abort.
  if (windowAsked) host::DisplayLoss::endWith(kDisplayLost);
#endif
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The VARENLUX 1000 workstation host, headless (the diagnostics window on request).\nExit codes: 0 done, 1 the data folder could not be prepared, "
      "2 a command line it cannot use or a serial port that would not open, 3 to 6 the analyser session failed "
      "(no link, a download, the home screen layer, the analyser silent), 7 a status message could not be stored, "
      "8 the data folder is in use by another host, 9 the diagnostics window was asked for where no window system can be had, "
      "10 the demonstration's worklist could not be put in, 14 this session's limits (ulimit -n, ulimit -v) leave a run "
      "too few open files or too little memory (checked with --check-only too), 15 the diagnostics window's display went "
      "away while the host ran, 16 the analyser's line went away and was not back as the same device (starting the host "
      "again once it is back finishes the run)."));
  platform::CommandLine commandLine(parser);
  parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder (default ./data)."), QStringLiteral("folder"),
                    QStringLiteral("data")});
  parser.addOption({QStringLiteral("device"), QStringLiteral("Serial device of the analyser; without it the host only "
                                                             "prepares the data folder."),
                    QStringLiteral("path")});
  parser.addOption({QStringLiteral("settings"), QStringLiteral("Line settings (default 9600,N,8,1)."),
                    QStringLiteral("text"), QStringLiteral("9600,N,8,1")});
  parser.addOption({QStringLiteral("download"), QStringLiteral("Program file to download before run mode (repeatable)."),
                    QStringLiteral("file")});
  commandLine.allowRepeated(QStringLiteral("download"));
  parser.addOption({QStringLiteral("mode"), QStringLiteral("Instrument mode (default 0; 2 is the 45 s cycle)."),
                    QStringLiteral("n"), QStringLiteral("0")});
  parser.addOption({QStringLiteral("user"), QStringLiteral("Logged-in user, as the event log names it (default host)."), QStringLiteral("id"),
                    QStringLiteral("host")});
  parser.addOption({QStringLiteral("cycles"), QStringLiteral("Stop after this many status messages of the analyser's run "
                                                             "(a new run, numbered from 1 again, counts from its first; "
                                                             "default: until Ctrl-C)."),
                    QStringLiteral("n"), QStringLiteral("0")});
  parser.addOption({QStringLiteral("cycle-ms"),
                    QStringLiteral("The analyser's shortened cycle: the host's cycle clock runs faster so that each "
                                   "one counts as a whole cycle."),
                    QStringLiteral("ms")});
  parser.addOption({QStringLiteral("demo-run"),
                    QStringLiteral("Put demonstration run N on the worklist (\"next\": the run after the highest the data "
                                   "folder has seen, in its main database, its run logs and its LIS log) and stop after "
                                   "its status messages; without --device the worklist is only put in."),
                    QStringLiteral("n")});
  parser.addOption({QStringLiteral("check-only"),
                    QStringLiteral("Check the command line as a run would take it, the settings store it would use and "
                                   "this session's limits on open files and memory, and end (exit code 0, 2 or 14 with the "
                                   "reason); nothing is made or opened.")});
  parser.addOption({QStringLiteral("lis-device"),
                    QStringLiteral("Serial device of the LIS (the LIS simulator's path); with --demo-run a "
                                   "configuration without an LIS gets the demonstration's."),
                    QStringLiteral("path")});
  parser.addOption({QStringLiteral("lis-drain-seconds"),
                    QStringLiteral("At the end, wait this long at most for the LIS to take what is queued "
                                   "(default 30)."),
                    QStringLiteral("s"), QStringLiteral("30")});
  parser.addOption({QStringLiteral("silence-seconds"), QStringLiteral("Stop when the analyser is silent this long (default 60)."),
                    QStringLiteral("s"), QStringLiteral("60")});
#ifdef VL_HOST_DIAGNOSTICS
  parser.addOption({QStringLiteral("diagnostics"),
                    QStringLiteral("Open the diagnostics window over the analyser line on this view (needs --device and a "
                                   "display): %1. The host stops when the window is closed.")
                        .arg(host::DiagnosticsView::viewList()),
                    QStringLiteral("view")});
#endif
  commandLine.processOrExit(app.arguments());
  // Every number is read before anything is made, so that a mistyped one leaves the folder as it was.
  const int mode = commandLine.integerOrExit(QStringLiteral("mode"), 0, 2);
  const int cycles = commandLine.integerOrExit(QStringLiteral("cycles"), 0, std::numeric_limits<int>::max());
  const int silenceSeconds = commandLine.integerOrExit(QStringLiteral("silence-seconds"), 1, 86400);
  const bool demoRunNext = parser.value(QStringLiteral("demo-run")).trimmed().compare(QLatin1String("next"), Qt::CaseInsensitive) == 0;
  const int demoRun = parser.isSet(QStringLiteral("demo-run")) && !demoRunNext
                          ? commandLine.integerOrExit(QStringLiteral("demo-run"), 1, 100000)
                          : 0;
  const int lisDrainSeconds = commandLine.integerOrExit(QStringLiteral("lis-drain-seconds"), 0, 86400);
  const int cycleMsSetting =
      parser.isSet(QStringLiteral("cycle-ms")) ? commandLine.integerOrExit(QStringLiteral("cycle-ms"), 1, 3600000) : 0;
  // The line settings too, with or without a line to use them on.
  try {
    platform::serial::PortSettings().setSettingsText(parser.value(QStringLiteral("settings")));
  } catch (const platform::Error& e) {
    commandLine.failWithUsage(QStringLiteral("--settings takes baud rate, parity, data bits and stop bits (such as "
                                             "9600,N,8,1), not '%1': %2")
                                  .arg(parser.value(QStringLiteral("settings")), e.description()));
  }
  const bool checkOnly = parser.isSet(QStringLiteral("check-only"));
#ifdef VL_HOST_DIAGNOSTICS
  std::unique_ptr<host::DiagnosticsView> diagnostics;
  if (parser.isSet(QStringLiteral("diagnostics"))) {
    const QString view = parser.value(QStringLiteral("diagnostics")).trimmed().toUpper();
    if (!host::DiagnosticsView::isView(view))
      commandLine.failWithUsage(QStringLiteral("--diagnostics takes one of the views %1, not '%2'")
                                    .arg(host::DiagnosticsView::viewList(), parser.value(QStringLiteral("diagnostics"))));
    // Checked alone as the start would be: a window with no line to show is refused by both.
    if (!parser.isSet(QStringLiteral("device")))
      commandLine.failWithUsage(QStringLiteral("--diagnostics opens its window over the analyser line: name it with --device"));
    if (!noWindows.isEmpty()) {
      QTextStream(stderr) << host::stampedLine(QStringLiteral("the diagnostics window cannot be shown: %1.").arg(noWindows))
                          << Qt::endl;
      // Checked alone, a start the run would refuse is a command line it cannot use here.
      return checkOnly ? platform::CommandLine::kUsageExitCode : kNoDisplay;
    }
    if (!checkOnly) diagnostics = std::make_unique<host::DiagnosticsView>(view);
  }
#endif
  // A program file that is not there is a mistyped argument too: said by name before anything is made.
  for (const QString& file : parser.values(QStringLiteral("download"))) {
    const QFileInfo program(file);
    if (!program.exists())
      commandLine.failWithUsage(QStringLiteral("the program file %1 given with --download does not exist").arg(file));
    if (!program.isFile() || !program.isReadable())
      commandLine.failWithUsage(QStringLiteral("the program file %1 given with --download cannot be read").arg(file));
  }
  if (parser.isSet(QStringLiteral("device")))
    if (const std::optional<QString> why = unusableLine(parser.value(QStringLiteral("device"))))
      commandLine.failWithUsage(QStringLiteral("the analyser's line given with --device cannot be used: %1").arg(*why));

  const QString folder = parser.value(QStringLiteral("data"));
  // Held until the host ends: one host at a time prepares and uses a data folder.
  host::DataFolder data(folder);
  // File-access notes go into this folder's own event log, never into one the store names before it was
  // pointed here (a copied folder's store names the original's); --check-only writes nothing there.
  if (!checkOnly) strongbox::EventLogNotices::installAt(data.errorsDatabasePath());
  // The settings store this start uses, read before anything is made; checked alone as well.
  try {
    data.takeStore();
  } catch (const platform::Error& e) {
    QTextStream(stderr) << "failed: " << e.description() << Qt::endl;
    return checkOnly ? platform::CommandLine::kUsageExitCode : 1;
  }
  // A run short of open files or memory would stop part-way for a reason that misleads: refused before
  // anything is made, naming the limit. Checked alone, as a run would be, so that a job that checks
  // first makes nothing under such a limit.
  if (checkOnly || parser.isSet(QStringLiteral("device")))
    if (const QString why = host::SessionLimits::tooLowForARun(); !why.isEmpty()) {
      QTextStream(stderr) << host::stampedLine(QStringLiteral("the run was not started: %1.").arg(why)) << Qt::endl;
      return kLimitsTooLow;
    }
  if (checkOnly) return 0;
  // A database whose write lock another program held: the backup run that held it, with what to do,
  // where one did.
  const auto heldByABackupRun = [] {
    const std::optional<platform::db::EngineFailure> failure = platform::db::EngineFailure::takeLast();
    const QString note =
        failure ? host::BackupRunHolder::note(*failure, platform::SettingsStore::value(QStringLiteral("PATHS"),
                                                                                       QStringLiteral("PATH_TO_BACKUPS"), QString()))
                : QString();
    return note.isEmpty() ? QString() : QStringLiteral("; ") + note;
  };
  try {
    if (!data.claim()) {
      QTextStream(stderr) << "the data folder " << data.path() << " is in use by another host (lock file "
                          << data.lockPath() << "); nothing was done" << Qt::endl;
      return kFolderInUse;
    }
    for (const QString& line : data.prepare()) print(line);
  } catch (const platform::Error& e) {
    QTextStream(stderr) << "failed: " << e.description() << " (" << e.source() << ")" << heldByABackupRun() << Qt::endl;
    return 1;
  }
  // The demonstration's worklist goes in whole before the analyser's line is opened: a run whose samples
  // are not all on it would store its tubes as samples of no accession number.
  std::optional<analysersim::DemoRun> demo;
  if (parser.isSet(QStringLiteral("demo-run"))) {
    try {
      if (demoRunNext) {
        const host::RunNumbers::Seen seen = host::RunNumbers::seen(data);
        print(QStringLiteral("demo run number %1: %2").arg(seen.highest() + 1).arg(seen.text()));
        demo.emplace(seen.highest() + 1);
      } else {
        demo.emplace(demoRun);
      }
      // A worklist put in by an earlier start (the main job puts it in before it starts the analyser) is
      // this run's, not a leftover.
      const bool waiting = host::DemoWorklist::waiting(data.mainDatabasePath(), *demo);
      if (!waiting) {
        // Refused before the leftovers of earlier runs are closed: they stay as they were.
        host::DemoWorklist::ensureAddable(data.mainDatabasePath(), *demo);
        for (const QString& line : host::DemoLeftovers::close(data.mainDatabasePath())) print(line);
      }
      const int added = host::DemoWorklist::add(data.mainDatabasePath(), *demo);
      print((waiting ? QStringLiteral("demo run %1 worklist: its %2 samples (%3 tests) are on it already, put in before "
                                      "this start")
                     : QStringLiteral("demo run %1 worklist: %2 samples added (%3 tests)"))
                .arg(demo->number())
                .arg(waiting ? demo->samples().size() : added)
                .arg(demo->testCount()));
      // Without the analyser's line this start only prepares the next demonstration run, which a simulator
      // started anew plays from its first message: the message number and tube positions an earlier run
      // left are that simulator's, which is gone, and nothing is left to ask for what followed them.
      if (!parser.isSet(QStringLiteral("device")))
        platform::db::Connection::open(data.mainDatabasePath())->executeScript(QStringLiteral("DELETE FROM StoredTubeModel"));
    } catch (const platform::Error& e) {
      QTextStream(stderr) << "the demonstration's worklist could not be put in: " << e.description() << heldByABackupRun()
                          << "; the analyser's line was not opened" << Qt::endl;
      return kWorklistRefused;
    }
  }
  if (!parser.isSet(QStringLiteral("device"))) return 0;

  host::SessionOptions options;
  options.devicePath = parser.value(QStringLiteral("device"));
  options.settingsText = parser.value(QStringLiteral("settings"));
  options.programFiles = parser.values(QStringLiteral("download"));
  options.mode = static_cast<globals::enumInstrumentMode>(mode);
  options.userId = parser.value(QStringLiteral("user"));
  options.cycles = cycles;
  options.silenceSeconds = silenceSeconds;
  options.errorsDatabasePath = data.errorsDatabasePath();
  options.mainDatabasePath = data.mainDatabasePath();
  options.languagesDatabasePath = data.languagesDatabasePath();

  // From here a stop is noted and honoured between the start's steps, as during the run: the host
  // ends with the same lines and exit code wherever it was asked.
  // A SIGINT or SIGHUP ignored when the host started (a background job of a script, cron, nohup) stays
  // ignored, as shells expect of such a job; the script that started it stops it with SIGTERM. A hang-up
  // (the terminal or SSH session closed) otherwise stops the host as SIGTERM does.
  // The signal also ends every event loop, so that a box of the diagnostics window waiting for its answer
  // ends with it (as no answer) and the run sees the stop. A Ctrl-C that a script passes on as SIGTERM (the
  // host a background job of it, which ignores SIGINT) is a SIGTERM here, and the script says that it
  // passed one on.
  common::quitOnTerminate(common::KeptIgnored::HangUpAndInterrupt);
  const auto stopAsked = [] { return common::terminationRequested(); };
  // From the signal on, no database's log is copied into its file (flushes the stop need not wait for):
  // also the closes of the work the stop waits for leave them to the next open.
  platform::db::Connection::leaveLogsToNextOpenOnceAsked(&common::terminationRequested);
  // The stop's budget counts from the signal's moment (a window closed: from when the run saw it).
  options.stopAskedAt = [] { return common::terminationRequestedAt(); };

  if (demo && options.cycles == 0) options.cycles = static_cast<int>(demo->statusMessages().size());
  // The LIS line given for this run goes to the LIS manager alone: the settings keep the lab's line.
  const QString lisDevice = parser.value(QStringLiteral("lis-device"));
  if (!lisDevice.isEmpty()) {
    try {
      print(QStringLiteral("LIS line for this run: %1 (--lis-device; the settings are left as they are)").arg(lisDevice));
      if (parser.isSet(QStringLiteral("demo-run")))
        for (const QString& line : host::DemoLis::configure(data.mainDatabasePath())) print(line);
    } catch (const platform::Error& e) {
      QTextStream(stderr) << "failed to configure the LIS: " << e.description() << Qt::endl;
      return 1;
    }
  }
  // A result the LIS did not take is offered again once a cycle (the shortened one in a demonstration).
  int32_t lisRetryMs = hostpanel::LISScreenControlPanel::kRetryIntervalMs;
  if (parser.isSet(QStringLiteral("cycle-ms"))) lisRetryMs = cycleMsSetting;
  if (parser.isSet(QStringLiteral("cycle-ms"))) {
    const double cycleMs = cycleMsSetting;
    const double scale = 30000.0 / cycleMs;
    const auto start = std::chrono::steady_clock::now();
    const double startDay = QDateTime::currentDateTime().toMSecsSinceEpoch() / 86400000.0;
    frontdesk::HomeMain::setCycleLength(std::chrono::milliseconds(cycleMsSetting));
    frontdesk::HomeMain::setCycleClock([=] {
      const double elapsedMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      return startDay + elapsedMs * scale / 86400000.0;
    });
  }

  // The event log's databases held open for the host's life: an event is then one commit (one flush),
  // where a connection of its own that closed last would copy the log into the file and make the log
  // anew at the next event (flushes that take seconds each on a slow disk, and that a stop waits for).
  std::vector<std::shared_ptr<platform::db::Connection>> eventLogKeptOpen;
  for (const QString& path : {options.errorsDatabasePath, options.languagesDatabasePath}) {
    try {
      eventLogKeptOpen.push_back(platform::db::Connection::open(path));
    } catch (const platform::Error&) {
      // Each event then says why it was not logged.
    }
  }
  host::LisLink lis(host::EventLogBook(options.errorsDatabasePath, options.languagesDatabasePath, options.userId),
                    print);
  host::LisPanel lisScreen(host::EventLogBook(options.errorsDatabasePath, options.languagesDatabasePath, options.userId),
                           print);
  if (!stopAsked() && lis.start(lisDevice) && lis.channel()) {
    lisScreen.explain(hostlink::LIS_MGR_ERROR_LIS_UNAVAILABLE, lis.lineNote());
    if (lisScreen.start(lis.command(), *lis.channel(), lisRetryMs)) lis.setErrorsToldByScreen(true);
    options.screenChannelReady = [&lisScreen](platform::IEventChannel& screen) { lisScreen.subscribe(screen); };
    // What an earlier run left unjudged goes on between the analyser's messages.
    options.betweenMessages = [&lisScreen] { lisScreen.catchUp(); };
  }
  bool windowClosed = false;
#ifdef VL_HOST_DIAGNOSTICS
  if (diagnostics)
    options.newDataChannelReady = [&](platform::IEventChannel& newData) {
      print(host::stampedLine(diagnostics->open(newData)));
    };
#endif
  // Read through keys and indexes: the start does not wait on a count of everything stored.
  const host::RunStart before = host::RunStart::of(options.mainDatabasePath);
  options.earlierSamples = before.earlierSamples();
  host::InstrumentSession session(options, print);
  const int outcome = session.run([&] {
#ifdef VL_HOST_DIAGNOSTICS
    if (diagnostics && diagnostics->closed()) windowClosed = true;
#endif
    return stopAsked() || windowClosed;
  });
  if (windowClosed) print(QStringLiteral("the diagnostics window was closed: the host stopped"));
  if (stopAsked())
    print(host::stampedLine(
        (session.messageLeftByStop()
             ? QStringLiteral("stopped by %1: the rest of the message in hand is left to the next start (unanswered, the "
                              "analyser sends it again), the analyser's line let go")
             : QStringLiteral("stopped by %1: the message in hand was finished, the analyser's line let go"))
            .arg(stopSignalName(common::terminationSignal()))));
#ifdef VL_HOST_DIAGNOSTICS
  // However the run stopped, the diagnostics window's print that the printer service holds does not
  // hold the host's end (nor the data folder's lock): it is cut, and said not made.
  if (diagnostics)
    for (const QString& line : diagnostics->end()) {
      print(host::stampedLine(line));
      QTextStream(stderr) << host::stampedLine(line) << Qt::endl;
    }
#endif
  int lisQueued = 0;
  if (lisScreen.running()) {
    // Asked to stop (before or while it waits), or stopping because what the analyser sent could not be
    // stored, the host gives the LIS a moment for what is on its way and no more, so that the analyser's
    // next host can start: what the LIS has not taken stays tagged and goes with the next start (an
    // upload cut short is not booked).
    const auto stopDecided = [&] { return stopAsked() || outcome == host::InstrumentSession::kNotStored; };
    // A stop gives it what is left of the stop's budget (counted from the signal) for the results the stop
    // handed on, and nothing once the budget is spent: the message in hand is then left unanswered, owed to
    // the next start. A stop that comes during this wait gives it a moment.
    const std::optional<std::chrono::steady_clock::time_point> signalledAt = common::terminationRequestedAt();
    const std::chrono::steady_clock::time_point budgetEnd =
        signalledAt ? *signalledAt + host::InstrumentSession::kStopBudget : session.stopBudgetEnd();
    const int afterStopMs =
        stopAsked() || windowClosed
            ? static_cast<int>(host::InstrumentSession::stopBudgetLeft(budgetEnd, std::chrono::steady_clock::now()).count())
            : kStopDrainMs;
    lisQueued = lisScreen.drain(lisDrainSeconds * 1000, stopDecided, afterStopMs);
    lisScreen.stop();
  }
  const bool lisRan = lis.running();
  lis.shutDown();
  const host::SessionCounts& c = session.counts();
  // Finished results and samples as the main database has them: a result whose screen event a stop
  // left unheard is counted all the same.
  const host::DatabaseTally after = host::DatabaseTally::of(options.mainDatabasePath);
  const host::RunStart::Finished finished = before.finishedSince(options.mainDatabasePath);
  const bool tallied = finished.read && after.read;
  // "1 adjustment finished", "2 adjustments finished".
  const auto counted = [](qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
  };
  // Said apart: what an earlier run left in process and this one closed is not this run's.
  const auto ofEarlierRuns = [](int n) {
    return n == 0 ? QString() : QStringLiteral(" (%1 of them left in process by an earlier run)").arg(n);
  };
  print(QStringLiteral("run ended after %1 status messages: %2 made, %3 finished, %4 finished, %5 finished, %6 reports "
                       "printed; events logged: %7; %8")
            .arg(c.statusMessages)
            .arg(counted(c.resultsCreated, "result row", "result rows"))
            .arg(counted(tallied ? finished.results : c.resultsFinished, "result", "results") +
                 ofEarlierRuns(tallied ? finished.earlierResults : 0))
            .arg(counted(tallied ? finished.samples : c.samplesFinished, "sample", "samples") +
                 ofEarlierRuns(tallied ? finished.earlierSamples : 0))
            .arg(counted(c.adjustmentsFinished, "adjustment", "adjustments"))
            .arg(c.reportsPrinted)
            .arg(c.events.text())
            .arg(tallied ? QStringLiteral("the main database holds %1 finished results of %2 finished samples")
                               .arg(after.finishedResults)
                               .arg(after.finishedSamples)
                         : QStringLiteral("finished results and samples as announced (%1)")
                               .arg(finished.read ? after.why : finished.why)));
  // The place as it is now: a queue stopped at the start may have come back during the run, or stopped.
  print(QStringLiteral("printed reports go to %1 (at the run's end)").arg(host::DataFolder::printPlace()));
  const int stillQueued = after.read ? after.waitingForLis : lisQueued;
  if (lisRan)
    print(QStringLiteral("LIS: %1 results acknowledged by the LIS, %2 still queued for it%3; LIS log: %4")
              .arg(lis.counts().resultsAcknowledged)
              .arg(stillQueued)
              .arg(stillQueued > 0 && (stopAsked() || windowClosed)
                       ? QStringLiteral(" (left by the stop to the next start, which sends them)")
                       : QString())
              .arg(host::DemoLis::logPath().isEmpty() ? QStringLiteral("none (PATH_TO_LISLOG not set)")
                                                      : host::DemoLis::logPath()));
  // A print thread held where no stop reaches still uses the home screen layer, the fonts and the
  // application: the process ends here, without their teardown (the data folder's lock goes with it).
  if (session.printsLeftRunning()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(outcome);
  }
  return outcome;
}
