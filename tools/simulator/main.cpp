// vl-analyser-sim: an analyser on a pseudo-terminal: a demonstration run, else the idle cycles of a
// healthy analyser. Prints the device path to open, then takes
// commands on standard input, one a line: a fault name (checksum, split, joined, lose, gap, repeat,
// noise, jump, short, fragment, goback) for the next status message, "carousel" to read the carousel again, "power" to
// switch it off and on (a new run numbered from the start, the demonstration run played again), "off" to switch it
// off behind the open line and "on" to switch it on again (as "power", in two steps), "state" to print what it has
// seen, "quit" to end.
#include "tools/commandinput/commandinput.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"
#include "platform/core/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <iostream>
#include <map>
#include <optional>
#include <string>

using namespace analysersim;

namespace {
void printState(const SimulatorState& s) {
  std::cout << "running=" << s.running << " linkTests=" << s.linkTestsSeen
            << " downloadedLines=" << s.downloadedLines.size() << " lotMessages=" << s.lotMessages.size()
            << " lotAccepted=" << s.lotAccepted << " statusWrites=" << s.statusWrites
            << " acknowledged=" << s.statusAcknowledged.size() << " retransmitRequests=" << s.retransmitRequests.size()
            << " resendsAfterTimeout=" << s.resendsAfterTimeout << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A VARENLUX 1000 analyser on a pseudo-terminal."));
  platform::CommandLine commandLine(parser);
  parser.addOption({QStringLiteral("cycle-ms"), QStringLiteral("Cycle length (default 30000)."), QStringLiteral("ms"),
                    QStringLiteral("30000")});
  parser.addOption({QStringLiteral("ack-timeout-ms"), QStringLiteral("Wait for an answer (default 2000)."),
                    QStringLiteral("ms"), QStringLiteral("2000")});
  parser.addOption({QStringLiteral("first-number"),
                    QStringLiteral("Number of the first status message of the first run, 0 to 255 (default 1; a run "
                                   "after a switch-off and on is numbered from 1)."),
                    QStringLiteral("n"), QStringLiteral("1")});
  parser.addOption({QStringLiteral("demo-run"),
                    QStringLiteral("Play demonstration run N (worklist of the host's --demo-run N), then stay quiet."),
                    QStringLiteral("n")});
  commandLine.processOrExit(app.arguments());

  SimulatorOptions options;
  options.cycleMs = commandLine.integerOrExit(QStringLiteral("cycle-ms"), 1, 3600000);
  options.ackTimeoutMs = commandLine.integerOrExit(QStringLiteral("ack-timeout-ms"), 1, 3600000);
  options.firstSequence = commandLine.integerOrExit(QStringLiteral("first-number"), 0, 255);
  options.idleCycles = true;
  // The demonstration's carousel: reagents of the demo catalogue's tests, so that an idle analyser is a
  // healthy one to the host.
  options.carousel = DemoRun::carousel();
  std::optional<DemoRun> demo;
  if (parser.isSet(QStringLiteral("demo-run"))) {
    demo.emplace(commandLine.integerOrExit(QStringLiteral("demo-run"), 1, 100000));
    options.idleCycles = false;
  }

  toolinput::CommandInput::stopOnSignals();
  AnalyserSimulator simulator(options);
  std::cout << simulator.devicePath().toStdString() << std::endl;
  if (demo) {
    for (const StatusContent& content : demo->statusMessages()) simulator.queueStatus(content);
    std::cerr << "demo run: " << demo->samples().size() << " samples, " << demo->testCount() << " tests, "
              << demo->statusMessages().size() << " status messages" << std::endl;
  }

  const std::map<std::string, Fault> faults = {
      {"checksum", Fault::BadChecksum}, {"split", Fault::Split},     {"joined", Fault::Joined},
      {"lose", Fault::Lose},            {"gap", Fault::SequenceGap}, {"repeat", Fault::Repeat},
      {"noise", Fault::Noise},          {"jump", Fault::SequenceJump}, {"short", Fault::ShortBody},
      {"fragment", Fault::Fragment},    {"goback", Fault::GoBack}};
  toolinput::CommandInput input;
  std::string command;
  while (input.nextLine(command)) {
    if (command == "quit") {
      std::cerr << "told to quit: the analyser simulator ends" << std::endl;
      return 0;
    }
    if (command == "state") {
      printState(simulator.state());
    } else if (command == "carousel") {
      simulator.sendReagentCarousel(options.carousel);
    } else if (command == "power" || command == "on") {
      // Switched off and on: a new run, numbered from the start, plays the demonstration run again.
      if (command == "power")
        simulator.powerCycle(1);
      else
        simulator.switchOn(1);
      if (demo)
        for (const StatusContent& content : demo->statusMessages()) simulator.queueStatus(content);
    } else if (command == "off") {
      simulator.switchOff();
    } else if (const auto it = faults.find(command); it != faults.end()) {
      simulator.injectFault(it->second);
    } else if (!command.empty()) {
      std::cerr << "unknown command: " << command << std::endl;
    }
  }
  // Without a terminal to read commands from, run until stopped.
  if (input.ended()) toolinput::CommandInput::waitForStop();
  std::cerr << "stopped by a signal: the analyser simulator ends" << std::endl;
  return 0;
}
