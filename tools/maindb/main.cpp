// vl-maindb: the main database the settings store names, for the scripts, which read and change it here
// rather than through a database shell. The store is taken as every program takes it
// (platform::StoreFolder::check) and the database is opened as every program opens it (the busy
// timeout, no memory map, the log index given its blocks before it is mapped: a full disk is said as
// one, naming the file, never a crash). Three tasks:
//   --lis on|off   the LIS configuration (switch-lis.sh): in one transaction, only when the database is
//                  of this build's schema and holds exactly one configuration row, the row is changed
//                  and the choice recorded in LISChoices;
//   --summary      what the main job's summary counts (MainJobCounts), one KEY=value line each, and
//                  an IN_PROCESS_SAMPLE line naming each of the first 20 samples left in process;
//   --check-doses  whether the stored doses of the finished results after --after-result are the ones
//                  their kits' curves give for their counts (StoredDoseCheck): KEY=value lines, one
//                  WRONG_DOSE line for each result that is not, and exit code 3 when there is one.
#include "database/maindatabase.h"
#include "platform/core/commandline.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/core/restoremarker.h"
#include "platform/core/storefolder.h"
#include "platform/db/connection.h"
#include "schema/schemaupgrade.h"
#include "tools/maindb/mainjobcounts.h"
#include "tools/maindb/storeddosecheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The main database cannot be read or changed, or is not one this build changes.
constexpr int kDatabase = 1;
// A stored dose is not the one its kit's curve gives for its count.
constexpr int kWrongDose = 3;
// As every program says a settings store it cannot use.
constexpr int kSettings = 4;

constexpr std::array kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The kinds of finished results sent by themselves, with the column of each.
constexpr std::array<std::pair<const char*, const char*>, 4> kSentKinds{{{"patients", "IC_LISAutoSendPat"},
                                                                         {"controls", "IC_LISAutoSendCtl"},
                                                                         {"adjustments", "IC_LISAutoSendAdj"},
                                                                         {"verifiers", "IC_LISAutoSendVer"}}};

// The LIS configuration asked for on the command line, checked whole.
struct LisChoice {
  bool on = false;
  int port = 0;
  int baud = 9600;
  QString line = QStringLiteral("N81");
  std::array<bool, kSentKinds.size()> sent{true, true, true, true};
};

QTextStream& err() {
  static QTextStream stream(stderr);
  return stream;
}

void say(const QString& line) { err() << "vl-maindb: " << line << Qt::endl; }

// The values of --port, --baud, --line and --send; ends with the usage on one it cannot use.
LisChoice lisChoiceOf(const QCommandLineParser& parser, const platform::CommandLine& commandLine) {
  LisChoice choice;
  choice.on = parser.value(QStringLiteral("lis")) == QLatin1String("on");
  if (!choice.on) return choice;
  if (!parser.isSet(QStringLiteral("port"))) commandLine.failWithUsage(QStringLiteral("--lis on needs --port N"));
  choice.port = commandLine.integerOrExit(QStringLiteral("port"), 1, 99);
  if (parser.isSet(QStringLiteral("baud"))) {
    bool number = false;
    choice.baud = parser.value(QStringLiteral("baud")).toInt(&number);
    if (!number || std::find(kBaudRates.begin(), kBaudRates.end(), choice.baud) == kBaudRates.end())
      commandLine.failWithUsage(QStringLiteral("--baud takes 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200, not '%1'")
                                    .arg(parser.value(QStringLiteral("baud"))));
  }
  if (parser.isSet(QStringLiteral("line"))) {
    static const QRegularExpression line(QStringLiteral("^[NEO][78][12]$"));
    choice.line = parser.value(QStringLiteral("line")).toUpper();
    if (!line.match(choice.line).hasMatch())
      commandLine.failWithUsage(QStringLiteral("--line takes parity N, E or O, data bits 7 or 8 and stop bits 1 or 2 "
                                               "(such as N81), not '%1'")
                                    .arg(parser.value(QStringLiteral("line"))));
  }
  if (parser.isSet(QStringLiteral("send"))) {
    const QString send = parser.value(QStringLiteral("send"));
    choice.sent.fill(false);
    if (send != QLatin1String("none")) {
      for (const QString& kind : send.split(QLatin1Char(','))) {
        const auto known = std::find_if(kSentKinds.begin(), kSentKinds.end(),
                                        [&](const auto& sent) { return kind == QLatin1String(sent.first); });
        if (known == kSentKinds.end())
          commandLine.failWithUsage(QStringLiteral("--send takes patients, controls, adjustments, verifiers or none, "
                                                   "separated by single commas, not '%1'")
                                        .arg(send));
        choice.sent[size_t(known - kSentKinds.begin())] = true;
      }
    }
  }
  return choice;
}

// Switches the LIS as `choice` says, in one transaction; answers the exit code.
int switchLis(const LisChoice& choice) {
  const QString database = strongbox::MainDatabase::path();
  const QString nothing = QStringLiteral("; nothing was changed");
  try {
    const std::shared_ptr<platform::db::Connection> db = strongbox::MainDatabase::connect();
    db->BeginTrans();
    const int version = schema::SchemaUpgrade::versionOf(*db);
    const int current = schema::SchemaUpgrade::currentVersion(schema::DatabaseKind::Main);
    const qlonglong rows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM VarenluxConfiguration")).toLongLong();
    if (version != current || rows != 1) {
      db->RollbackTrans();
      if (version < current)
        say(QStringLiteral("the main database %1 was made by an earlier build (schema version %2; this build's is %3) and "
                           "has no record of the lab's LIS choices yet: start the host once on its data folder, which "
                           "brings it up to date, and run this again%4")
                .arg(database)
                .arg(version)
                .arg(current)
                .arg(nothing));
      else if (version > current)
        say(QStringLiteral("the main database %1 was made by a later build (schema version %2; this build knows up to "
                           "%3)%4")
                .arg(database)
                .arg(version)
                .arg(current)
                .arg(nothing));
      else
        say(QStringLiteral("the main database %1 holds %2 LIS configuration rows (VarenluxConfiguration), where it needs "
                           "exactly one%3")
                .arg(database)
                .arg(rows)
                .arg(nothing));
      return kDatabase;
    }
    QString values = QStringLiteral("IC_LISMode = ?");
    QVariantList parameters{choice.on ? 1 : 0};
    if (choice.on) {
      values += QStringLiteral(", IC_LISActive = -1, IC_LISComPort = ?, IC_LISBaudRate = ?, IC_LISConnStr = ?");
      parameters << choice.port << choice.baud << choice.line;
      for (size_t i = 0; i < kSentKinds.size(); ++i) {
        values += QStringLiteral(", %1 = ?").arg(QLatin1String(kSentKinds[i].second));
        parameters << (choice.sent[i] ? -1 : 0);
      }
    }
    db->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET ") + values, parameters);
    db->Execute(QStringLiteral("INSERT INTO LISChoices (LISChoice_Mode, LISChoice_MadeUTC) "
                               "VALUES (?, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"),
                {choice.on ? 1 : 0});
    db->CommitTrans();
  } catch (const platform::Error& error) {
    // The transaction ends with the connection: whatever it began is rolled back.
    say(QStringLiteral("the main database %1 could not be changed: %2%3").arg(database, error.description(), nothing));
    return kDatabase;
  }
  QString said = QStringLiteral("the LIS is off");
  if (choice.on) {
    QStringList sent;
    for (size_t i = 0; i < kSentKinds.size(); ++i)
      if (choice.sent[i]) sent << QLatin1String(kSentKinds[i].first);
    said = QStringLiteral("the LIS is on: port %1 (/dev/ttyS%2, unless PATHS/LIS_SERIAL_DEVICE names a device), %3 baud, "
                          "%4; sent by themselves: %5")
               .arg(choice.port)
               .arg(choice.port - 1)
               .arg(choice.baud)
               .arg(choice.line, sent.isEmpty() ? QStringLiteral("none") : sent.join(QStringLiteral(", ")));
  }
  QTextStream out(stdout);
  out << said << " (main database " << database << "); the host takes it at its next start" << Qt::endl;
  return out.status() == QTextStream::Ok ? 0 : kDatabase;
}

// How many samples in process the summary names; the count says how many there are in all.
constexpr int kInProcessNamed = 20;

// The main job's counts, one snapshot, as KEY=value lines, then an IN_PROCESS_SAMPLE line for each of the
// first samples in process; results after `afterResult` are this run's.
int summary(qlonglong afterResult) {
  const QString database = strongbox::MainDatabase::path();
  maindb::MainJobCounts::Snapshot snapshot;
  try {
    snapshot = maindb::MainJobCounts::read(*strongbox::MainDatabase::connect(), afterResult, kInProcessNamed);
  } catch (const platform::Error& error) {
    say(QStringLiteral("the main database %1 could not be read: %2").arg(database, error.description()));
    return kDatabase;
  }
  QTextStream out(stdout);
  for (const auto& [key, value] : snapshot.counts) out << key << '=' << value << '\n';
  for (const QString& sample : snapshot.inProcess) out << "IN_PROCESS_SAMPLE=" << sample << '\n';
  out.flush();
  return out.status() == QTextStream::Ok ? 0 : kDatabase;
}

// The check of this run's stored doses against their kits' curves; results after `afterResult` are this run's.
int checkDoses(qlonglong afterResult) {
  const QString database = strongbox::MainDatabase::path();
  maindb::StoredDoseCheck::Outcome outcome;
  try {
    outcome = maindb::StoredDoseCheck::run(*strongbox::MainDatabase::connect(), afterResult);
  } catch (const platform::Error& error) {
    say(QStringLiteral("the main database %1 could not be read: %2").arg(database, error.description()));
    return kDatabase;
  }
  QTextStream out(stdout);
  out << "FINISHED=" << outcome.finished << "\nWITHOUT_DOSE=" << outcome.withoutDose << "\nNOT_OF_A_CURVE="
      << outcome.notOfACurve << "\nCHECKED=" << outcome.checked << "\nWRONG=" << outcome.wrong.size() << '\n';
  for (const QString& wrong : outcome.wrong) out << "WRONG_DOSE=" << wrong << '\n';
  out.flush();
  if (out.status() != QTextStream::Ok) return kDatabase;
  return outcome.wrong.isEmpty() ? 0 : kWrongDose;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Reads or changes the main database that the settings store names (PATHS/PATH_TO_MAINDB of "
      "VARENLUX1000_SETTINGS, else VARENLUX1000/VARENLUX1000.ini in $XDG_CONFIG_HOME, else in ~/.config), taken as every "
      "program takes it. --lis on or off switches the LIS configuration in one transaction, only for a database of "
      "this build with exactly one configuration row, and records the choice; --summary prints the counts of the main "
      "job's summary as KEY=value lines and names the first 20 samples left in process (IN_PROCESS_SAMPLE lines); "
      "--check-doses checks that every finished result after --after-result holds "
      "the dose its kit's curve gives for its count, and names each that does not (WRONG_DOSE lines). Each option is "
      "given once. Exit codes: 0 done, 1 the main database cannot be read or changed (a full disk is said as one), "
      "holds not exactly one configuration row, or is of another build, 2 a command line it cannot use, 3 a stored "
      "dose is not the one its kit's curve gives (--check-doses), 4 the settings store cannot be used."));
  platform::CommandLine commandLine(parser);
  parser.addOptions({
      {QStringLiteral("lis"), QStringLiteral("Switches the LIS on or off."), QStringLiteral("on|off")},
      {QStringLiteral("port"), QStringLiteral("With --lis on: the serial port, 1 to 99 (/dev/ttyS<N-1>)."), QStringLiteral("N")},
      {QStringLiteral("baud"), QStringLiteral("With --lis on: the baud rate (default 9600)."), QStringLiteral("RATE")},
      {QStringLiteral("line"), QStringLiteral("With --lis on: parity, data bits, stop bits (default N81)."), QStringLiteral("PDS")},
      {QStringLiteral("send"),
       QStringLiteral("With --lis on: the kinds sent by themselves, comma-separated from patients, controls, adjustments, "
                      "verifiers, or none (default all four)."),
       QStringLiteral("KINDS")},
      {QStringLiteral("summary"), QStringLiteral("Prints the counts of the main job's summary.")},
      {QStringLiteral("check-doses"),
       QStringLiteral("Checks the stored doses of the finished results against their kits' curves.")},
      {QStringLiteral("after-result"),
       QStringLiteral("With --summary or --check-doses: this run's results are those after this key."), QStringLiteral("N")},
  });
  commandLine.processOrExit(app.arguments());
  const bool lis = parser.isSet(QStringLiteral("lis"));
  const bool counts = parser.isSet(QStringLiteral("summary"));
  const bool doses = parser.isSet(QStringLiteral("check-doses"));
  if (int(lis) + int(counts) + int(doses) != 1)
    commandLine.failWithUsage(QStringLiteral("give one of --lis, --summary and --check-doses"));
  if (lis) {
    const QString value = parser.value(QStringLiteral("lis"));
    if (value != QLatin1String("on") && value != QLatin1String("off"))
      commandLine.failWithUsage(QStringLiteral("--lis takes on or off, not '%1'").arg(value));
    for (const char* option : {"port", "baud", "line", "send"})
      if (value == QLatin1String("off") && parser.isSet(QLatin1String(option)))
        commandLine.failWithUsage(QStringLiteral("--%1 belongs to --lis on").arg(QLatin1String(option)));
  }
  if (parser.isSet(QStringLiteral("after-result")) && !counts && !doses)
    commandLine.failWithUsage(QStringLiteral("--after-result belongs to --summary and --check-doses"));
  if (counts || doses)
    for (const char* option : {"port", "baud", "line", "send"})
      if (parser.isSet(QLatin1String(option)))
        commandLine.failWithUsage(QStringLiteral("--%1 belongs to --lis on").arg(QLatin1String(option)));
  const LisChoice choice = lisChoiceOf(parser, commandLine);
  const int afterResult = (counts || doses) && parser.isSet(QStringLiteral("after-result"))
                              ? commandLine.integerOrExit(QStringLiteral("after-result"), 0, std::numeric_limits<int>::max())
                              : 0;

  // The store as every program takes it, before the database it names is opened.
  try {
    platform::FileAccess::startProgram();
    platform::RestoreMarker::refuseForStore();
    for (const QString& said : platform::StoreFolder::check()) err() << said << Qt::endl;
  } catch (const platform::Error& error) {
    say(error.description());
    return kSettings;
  }
  if (strongbox::MainDatabase::path().isEmpty()) {
    say(QStringLiteral("the settings store %1 names no main database (PATHS/PATH_TO_MAINDB); the host sets it when it "
                       "prepares a data folder")
            .arg(platform::SettingsStore::filePath()));
    return kDatabase;
  }
  if (doses) return checkDoses(afterResult);
  return lis ? switchLis(choice) : summary(afterResult);
}
