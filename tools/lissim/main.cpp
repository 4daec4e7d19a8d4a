// vl-lis-sim: an LIS on a pseudo-terminal. Prints the device path to open, then what it does, one
// time-stamped line each. Takes commands on standard input, one a line:
//   <fault> [count]            checksum, lose-ack, nak, timeout, contention, interrupt,
//                              frame-number, split, noise, busy, reply-noise, hang-up (after
//                              count frames the line goes silent), cut-message, repeat,
//                              hold-reply (our reply to the last frame of the next message of
//                              results waits for `release`), drop-last-frame (the last frame of
//                              the next message of results is neither answered nor taken)
//   release                    the reply hold-reply keeps back goes now
//   orders <specimen> <test>...    answer queries for the specimen with these tests
//   download <specimen> <test>...  send these orders now
//   download-file <path>       send the records of a text file now, one a line as they go on the
//                              line (P|1|..., O|1|...); blank lines and lines from # on are skipped
//   state                      what has been taken and sent so far
//   quit
#include "tools/commandinput/commandinput.h"
#include "tools/lissim/lissimulator.h"
#include "platform/core/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <cmath>

using namespace lissim;

namespace {
std::mutex g_out;

void print(const QString& line) {
  std::lock_guard lock(g_out);
  std::cout << line.toStdString() << std::endl;
}

void printState(const SimulatorState& s) {
  print(QStringLiteral("state: %1 messages taken, %2 dropped, %3 results, %4 frames accepted, %5 refused, "
                       "%6 queries answered, %7 messages sent, %8 given up, %9 cut, %10 repeated")
            .arg(s.messagesTaken)
            .arg(s.messagesDropped)
            .arg(s.results.size())
            .arg(s.framesAccepted)
            .arg(s.framesRefused)
            .arg(s.queriesAnswered)
            .arg(s.messagesSent)
            .arg(s.messagesGivenUp)
            .arg(s.messagesCut)
            .arg(s.repeatsSent) +
        (s.replyHeld ? QStringLiteral("; a reply held (release lets it go)") : QString()));
}
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("An LIS on a pseudo-terminal, for the workstation's LIS line."));
  platform::CommandLine commandLine(parser);
  parser.addOption({QStringLiteral("baud"), QStringLiteral("Hold bytes as long as a line of this rate would (0: no pacing)."),
                    QStringLiteral("rate"), QStringLiteral("0")});
  parser.addOption({QStringLiteral("time-scale"), QStringLiteral("The standard's timers times this (default 1)."),
                    QStringLiteral("factor"), QStringLiteral("1")});
  parser.addOption({QStringLiteral("password"), QStringLiteral("Password in our header records."), QStringLiteral("text")});
  parser.addOption({QStringLiteral("sender-id"), QStringLiteral("Our name in our header records (default LIS)."),
                    QStringLiteral("text"), QStringLiteral("LIS")});
  parser.addOption({QStringLiteral("receiver-id"), QStringLiteral("The workstation's name in our headers (default VL1000)."),
                    QStringLiteral("text"), QStringLiteral("VL1000")});
  parser.addOption({QStringLiteral("fixed-header"),
                    QStringLiteral("Every header the same: a fixed control id and no time, as some LIS send.")});
  commandLine.processOrExit(app.arguments());

  SimulatorOptions options;
  options.fixedHeader = parser.isSet(QStringLiteral("fixed-header"));
  options.baud = commandLine.integerOrExit(QStringLiteral("baud"), 0, 10000000);
  bool ok = false;
  options.timeScale = parser.value(QStringLiteral("time-scale")).toDouble(&ok);
  if (!ok || !(options.timeScale > 0) || !std::isfinite(options.timeScale))
    commandLine.failWithUsage(QStringLiteral("--time-scale: '%1' is not a positive factor")
                                  .arg(parser.value(QStringLiteral("time-scale"))));
  options.password = parser.value(QStringLiteral("password"));
  options.senderId = parser.value(QStringLiteral("sender-id"));
  options.receiverId = parser.value(QStringLiteral("receiver-id"));

  toolinput::CommandInput::stopOnSignals();
  auto running = std::make_unique<LisSimulator>(options, print);
  LisSimulator& simulator = *running;
  print(simulator.devicePath());
  simulator.announce();

  toolinput::CommandInput input;
  std::string line;
  while (input.nextLine(line)) {
    const QStringList words = QString::fromStdString(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    const QString command = words.first();
    Fault fault;
    if (command == QLatin1String("quit")) break;
    if (command == QLatin1String("state")) {
      printState(simulator.state());
    } else if (command == QLatin1String("release") && words.size() == 1) {
      if (simulator.state().replyHeld) {
        simulator.releaseHeldReply();
        print(QStringLiteral("the reply held by hold-reply goes now"));
      } else {
        print(QStringLiteral("no reply is held"));
      }
    } else if ((command == QLatin1String("orders") || command == QLatin1String("download")) && words.size() >= 3) {
      if (command == QLatin1String("orders")) {
        simulator.addOrders(words[1], words.mid(2));
        print(QStringLiteral("order book: %1 -> %2").arg(words[1], words.mid(2).join(QLatin1Char(' '))));
      } else {
        simulator.queueDownload(words[1], words.mid(2));
      }
    } else if (command == QLatin1String("download-file") && words.size() == 2) {
      QFile file(words[1]);
      if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        print(QStringLiteral("cannot read %1: %2").arg(words[1], file.errorString()));
        continue;
      }
      QStringList records;
      while (!file.atEnd()) {
        const QString record = QString::fromLatin1(file.readLine()).trimmed();
        if (!record.isEmpty() && !record.startsWith(QLatin1Char('#'))) records << record;
      }
      simulator.queueRecords(records, QStringLiteral("%1 (%2 records)").arg(words[1]).arg(records.size()));
      print(QStringLiteral("queued %1 records from %2").arg(records.size()).arg(words[1]));
    } else if (faultFromName(command, &fault)) {
      bool counted = true;
      const int count = words.size() > 1 ? words[1].toInt(&counted) : 1;
      if (!counted || count <= 0 || words.size() > 2) {
        print(QStringLiteral("fault '%1' not armed: its count '%2' is not one whole number above 0")
                  .arg(command, words.mid(1).join(QLatin1Char(' '))));
        continue;
      }
      simulator.injectFault(fault, count);
      print(QStringLiteral("fault '%1' armed (%2)").arg(command).arg(count));
    } else {
      print(QStringLiteral("unknown command: %1 (faults: %2; release, orders, download, download-file, state, quit)")
                .arg(command, faultNames().join(QStringLiteral(", "))));
    }
  }
  // Without a terminal to read commands from, run until stopped.
  if (input.ended() && line != "quit") toolinput::CommandInput::waitForStop();
  printState(simulator.state());
  // The LIS's own thread may still be saying what it does: the last line waits until it has stopped.
  running.reset();
  print(line == "quit" ? QStringLiteral("LIS stopped: told to quit") : QStringLiteral("LIS stopped by a signal"));
  return 0;
}
