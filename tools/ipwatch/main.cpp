// vl-ipwatch DEVICE: runs the instrument proxy on a serial device (a real analyser, or the
// simulator's pseudo-terminal) and prints each published record and error event, one line each, with
// its time. Ends with a non-zero exit code, saying why on standard error, when the port cannot be used,
// the analyser does not answer, a download fails or the line hangs up. The settings store gives only the
// access rule (PATHS/DATA_GROUP); one named by VARENLUX1000_SETTINGS that is not there is a mistyped
// name: the program ends saying so before it touches the line.
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/storefolder.h"
#include "tools/ipwatch/watchsession.h"

#include "platform/core/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char* argv[]) {
  // The command line first: a wrong or repeated option, and --help, end here before the settings store
  // or the line is touched.
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Watches the analyser's line through the instrument proxy."));
  platform::CommandLine commandLine(parser, 1, 1);
  parser.addPositionalArgument(QStringLiteral("device"), QStringLiteral("Serial device path, e.g. /dev/ttyS0."));
  parser.addOption({QStringLiteral("settings"), QStringLiteral("Line settings (default 9600,N,8,1)."),
                    QStringLiteral("text"), QStringLiteral("9600,N,8,1")});
  parser.addOption({QStringLiteral("download"), QStringLiteral("Program file to download before run mode (repeatable)."),
                    QStringLiteral("file")});
  commandLine.allowRepeated(QStringLiteral("download"));
  parser.addOption({QStringLiteral("lot-message"), QStringLiteral("48-character lot message for the carousel."),
                    QStringLiteral("text")});
  parser.addOption({QStringLiteral("seconds"), QStringLiteral("Stop after this many seconds (default: until Ctrl-C)."),
                    QStringLiteral("n"), QStringLiteral("0")});
  parser.addOption({QStringLiteral("link-wait-ms"), QStringLiteral("Wait for each link test answer (default 350)."),
                    QStringLiteral("ms"), QStringLiteral("350")});
  parser.addOption({QStringLiteral("line-wait-ms"), QStringLiteral("Wait for each download answer (default 50)."),
                    QStringLiteral("ms"), QStringLiteral("50")});
  commandLine.processBeforeApplication(argc, argv);

  ipwatch::WatchOptions options;
  options.devicePath = parser.positionalArguments().front();
  options.settingsText = parser.value(QStringLiteral("settings"));
  options.programFiles = parser.values(QStringLiteral("download"));
  options.lotMessage = parser.value(QStringLiteral("lot-message"));
  constexpr int kMaxWaitMs = 600000;
  options.timings.linkAnswerWait =
      std::chrono::milliseconds(commandLine.integerOrExit(QStringLiteral("link-wait-ms"), 1, kMaxWaitMs));
  options.timings.downloadReadyWait = options.timings.downloadLineWait =
      std::chrono::milliseconds(commandLine.integerOrExit(QStringLiteral("line-wait-ms"), 1, kMaxWaitMs));
  const int seconds = commandLine.integerOrExit(QStringLiteral("seconds"), 0, 366 * 86400);

  try {
    platform::StoreFolder::requireNamedStore();
    platform::FileAccess::startProgram();
  } catch (const platform::Error& error) {
    std::fprintf(stderr, "vl-ipwatch: %s\n", error.description().toLocal8Bit().constData());
    return ipwatch::WatchSession::kNoSettings;
  }
  QCoreApplication app(argc, argv);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  ipwatch::WatchSession session(options, [](const QString& line) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    std::printf("%s %s\n", stamp.toLocal8Bit().constData(), line.toLocal8Bit().constData());
    std::fflush(stdout);
  }, [](const QString& reason) { std::fprintf(stderr, "vl-ipwatch: %s\n", reason.toLocal8Bit().constData()); });
  return session.run([&] { return g_stop != 0 || (seconds > 0 && std::chrono::steady_clock::now() >= deadline); });
}
