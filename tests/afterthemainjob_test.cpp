// The tools a person runs after the main job, started the way the README says: the host prepares the
// data folder as the main job has it do, and the backup program, told where the folder's settings are,
// makes its copies in the folder's backup folder without anything set by hand; the main job builds every
// program the README names under build/; a real LIS is switched on and off by one command; the main
// job's summary names where the host said this run's reports went; a sample is put on the worklist by hand
// with the README's own commands.
#include "platform/core/clock.h"
#include "platform/core/testing/foldersnapshot.h"
#include "platform/db/connection.h"
#include "tests/documentation.h"
#include "tests/saidlines.h"
#include "tests/sayingbuild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <ostream>
#include <utility>

namespace {

struct Ran {
  int exitCode = -1;
  QString output;
};

Ran runProgram(const char* program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromLatin1(program), arguments);
  Ran ran;
  if (!process.waitForFinished(5 * 60 * 1000)) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    ran.exitCode = process.exitCode();
  }
  ran.output = QString::fromLocal8Bit(process.readAll());
  return ran;
}

// The environment of a program started by hand: no settings file named, no lock handed down, no display.
QProcessEnvironment handEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
  environment.remove(QStringLiteral("VL_DATA_LOCK_FD"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The scripts ask this build's vl-paths for the settings store's places.
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
  return environment;
}

TEST(AfterTheMainJob, TheBackupProgramFindsTheDataFoldersSettingsAndCopiesIntoItsBackupFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath(QStringLiteral("data"));
  QProcessEnvironment environment = handEnvironment();
  // The backup program's one-copy lock lives in the temporary folder: this test's own.
  environment.insert(QStringLiteral("TMPDIR"), dir.path());
  const Ran host = runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), data}, environment);
  ASSERT_EQ(host.exitCode, 0) << host.output.toStdString();
  EXPECT_TRUE(host.output.contains(QStringLiteral("backups go to %1/backups").arg(data))) << host.output.toStdString();

  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), QDir(data).filePath(QStringLiteral("VARENLUX1000.ini")));
  const Ran backup = runProgram(VL_BACKUP_PROGRAM, {QStringLiteral("--run")}, environment);
  EXPECT_EQ(backup.exitCode, 0) << backup.output.toStdString();
  EXPECT_TRUE(backup.output.contains(QStringLiteral("Backup complete."))) << backup.output.toStdString();
  const QDir backups(QDir(data).filePath(QStringLiteral("backups")));
  const QStringList copies = backups.entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
  ASSERT_EQ(copies.size(), 3) << copies.join(QLatin1Char(' ')).toStdString();
  // Beside them the run's record of the data folder it was made of.
  EXPECT_EQ(backups.entryList(QDir::Files).size(), 4) << backups.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(backups.entryList({QStringLiteral("VARENLUX1000??????????????.run")}, QDir::Files).size(), 1);
  for (const char* database : {"VARENLUX1000", "VARENLUX1000Errors", "VARENLUX1000Languages"}) {
    SCOPED_TRACE(database);
    EXPECT_EQ(copies.filter(QRegularExpression(QStringLiteral("^%1[^A-Za-z]").arg(QLatin1String(database)))).size(), 1)
        << copies.join(QLatin1Char(' ')).toStdString();
  }
}

}  // namespace

namespace {

QString textOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text) {
  QFile file(path);
  const QByteArray bytes = text.toUtf8();
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// The programs the README and docs/ name by their path under build/ (build/tools/ipwatch/vl-ipwatch: vl-ipwatch).
QSet<QString> programsTheReadmeNames() {
  static const QRegularExpression path(QStringLiteral("build/(?:[a-z]+/)+([a-z][a-z0-9_-]*)(?=[\\s`])"));
  QSet<QString> names;
  for (const QRegularExpressionMatch& found : path.globalMatch(roadtest::documentationText(QStringLiteral(VL_README))))
    names << found.captured(1);
  return names;
}

}  // namespace

// The main job's build: run from a checkout whose build script only notes what it was asked to build
// and fails, every program the README names under build/ is among its targets (and the failed build ends
// the job with its exit code, nothing else made).
TEST(AfterTheMainJob, TheMainJobBuildsEveryProgramTheReadmeNamesUnderBuild) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString scripts = dir.filePath(QStringLiteral("checkout/scripts"));
  ASSERT_TRUE(QDir().mkpath(scripts));
  for (const QString& script : QDir(QStringLiteral(VL_SCRIPTS_FOLDER)).entryList({QStringLiteral("*.sh")}, QDir::Files))
    ASSERT_TRUE(QFile::copy(QStringLiteral(VL_SCRIPTS_FOLDER "/") + script, scripts + QLatin1Char('/') + script));
  const QString asked = dir.filePath(QStringLiteral("targets"));
  ASSERT_TRUE(QFile::remove(scripts + QStringLiteral("/install-deps.sh")) && QFile::remove(scripts + QStringLiteral("/build.sh")));
  ASSERT_TRUE(writeText(scripts + QStringLiteral("/install-deps.sh"), QStringLiteral("exit 0\n")));
  ASSERT_TRUE(writeText(scripts + QStringLiteral("/build.sh"),
                        QStringLiteral("printf '%s\\n' \"$@\" >'%1'\nexit 3\n").arg(asked)));
  for (const char* script : {"/run-main.sh", "/install-deps.sh", "/build.sh"})
    ASSERT_TRUE(QFile::setPermissions(scripts + QLatin1String(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QProcessEnvironment environment = handEnvironment();
  environment.remove(QStringLiteral("VL_BUILD_DIR"));
  environment.insert(QStringLiteral("VL_DATA_DIR"), dir.filePath(QStringLiteral("data")));
  const Ran job = runProgram("bash", {scripts + QStringLiteral("/run-main.sh")}, environment);
  EXPECT_EQ(job.exitCode, 3) << job.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
  const QStringList targetList = textOf(asked).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QSet<QString> targets(targetList.begin(), targetList.end());
  const QSet<QString> named = programsTheReadmeNames();
  ASSERT_TRUE(named.contains(QStringLiteral("varenlux-host"))) << "the README's programs were not found";
  for (const QString& program : named) EXPECT_TRUE(targets.contains(program)) << program.toStdString() << " is not built";
}

// Where the host said the reports go is named with this run's count of them, whatever words the host
// used, and then each place the host said a report of this run went to, once; only PDF files in the print
// folder the settings name are counted in that folder.
TEST(AfterTheMainJob, TheSummaryNamesWhereTheHostSaidThisRunsReportsWent) {
  const QString printouts = QStringLiteral("PDF files in DATA/printouts (no printer queue: the CUPS scheduler "
                                           "/run/cups/cups.sock is not running)");
  const struct {
    QString where;
    QString said;  // the summary's lines
    QStringList reports;  // what the host said of each report
  } cases[] = {
      {QStringLiteral("the default printer queue as each print finds it (at start the printer service did not answer within 1000 ms)"),
       QStringLiteral("  printed reports go to the default printer queue as each print finds it (at start the printer service did "
                      "not answer within 1000 ms)\n  reports this run printed: 2\n  reports printed in this run went to "
                      "printer queue VLPDF\n  reports printed in this run went to ") +
           printouts + QStringLiteral("\n  report layouts:"),
       {QStringLiteral("report printed: the control report of sample QC-TSH-L1-1; printed to printer queue VLPDF"),
        QStringLiteral("report printed: the short patient page of sample PAT-1-1, sample PAT-1-2; printed to ") + printouts,
        QStringLiteral("report printed: the control report of sample QC-TSH-L2-1; printed to printer queue VLPDF")}},
      {QStringLiteral("the default printer queue as each print finds it (at start the printer service did not answer within 1000 ms)"),
       QStringLiteral("  printed reports go to the default printer queue as each print finds it (at start the printer service did "
                      "not answer within 1000 ms)\n  reports this run printed: 2\n"), {}},
      {QStringLiteral("printer queue VLPDF, which accepts jobs"),
       QStringLiteral("  printed reports go to printer queue VLPDF, which accepts jobs\n  reports this run printed: 2\n"), {}},
      {QStringLiteral("PDF files in /x/printouts (no printer queue: the CUPS scheduler /run/cups/cups.sock is not running)"),
       QStringLiteral("  printed reports go to PDF files in /x/printouts (no printer queue: the CUPS scheduler "
                      "/run/cups/cups.sock is not running)\n  reports this run printed: 2\n"), {}},
      {QStringLiteral("PDF files in DATA/reports (PATHS/PRINT_TO_FOLDER; set it empty, the key kept, for the default printer queue)"),
       QStringLiteral("  reports this run printed (PDF) in 'DATA/reports': 0\n"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where.toStdString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString build = dir.filePath(QStringLiteral("build"));
    const QString data = dir.filePath(QStringLiteral("data"));
    QStringList said{QStringLiteral("data folder ready: printed reports go to ") + c.where};
    said << c.reports << QStringLiteral("host ended: 2 reports printed; events logged");
    roadtest::makeSayingBuild(build, roadtest::sayLines(said.replaceInStrings(QStringLiteral("DATA"), data)));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/reports")));
    ASSERT_TRUE(writeText(data + QStringLiteral("/VARENLUX1000.ini"),
                          QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1/VARENLUX1000.db\nPRINT_TO_FOLDER=%1/reports\n").arg(data)));
    QProcessEnvironment environment = handEnvironment();
    environment.insert(QStringLiteral("VL_BUILD_DIR"), build);
    environment.insert(QStringLiteral("VL_DATA_DIR"), data);
    const Ran job = runProgram("bash", {QStringLiteral(VL_SCRIPTS_FOLDER "/run-main.sh")}, environment);
    EXPECT_EQ(job.exitCode, 0) << job.output.toStdString();
    EXPECT_TRUE(job.output.contains(QString(c.said).replace(QStringLiteral("DATA"), data))) << job.output.toStdString();
  }
}

namespace {

// The data folder's settings store, as the host of a saying build does not make it: the main database
// and a print folder in the folder.
bool writeSayingStore(const QString& data) {
  return QDir().mkpath(data + QStringLiteral("/reports")) &&
         writeText(data + QStringLiteral("/VARENLUX1000.ini"),
                   QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1/VARENLUX1000.db\nPRINT_TO_FOLDER=%1/reports\n").arg(data));
}

// The main job on a saying build, in the data folder with its store.
Ran runMainJobOnSayingBuild(const QString& build, const QString& data) {
  if (!writeSayingStore(data)) return Ran{-1, QStringLiteral("the data folder's store could not be written")};
  QProcessEnvironment environment = handEnvironment();
  environment.insert(QStringLiteral("VL_BUILD_DIR"), build);
  environment.insert(QStringLiteral("VL_DATA_DIR"), data);
  return runProgram("bash", {QStringLiteral(VL_SCRIPTS_FOLDER "/run-main.sh")}, environment);
}

// The main job on a saying build whose host runs `runStep`, the build and the data folder in `dir`.
Ran runMainJobSaying(const QTemporaryDir& dir, const QString& runStep) {
  const QString build = dir.filePath(QStringLiteral("build"));
  roadtest::makeSayingBuild(build, runStep);
  return runMainJobOnSayingBuild(build, dir.filePath(QStringLiteral("data")));
}

}  // namespace

// A run that printed some of its reports and left others owed (a print service that never answered,
// the stop cutting the prints it held) says how many are owed and where they print, first and in the
// summary, and ends with the exit code that says reports are owed.
TEST(AfterTheMainJob, TheSummaryOfARunThatLeftReportsOwedSaysSoAndEndsWithItsExitCode) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString build = dir.filePath(QStringLiteral("build"));
  const QString data = dir.filePath(QStringLiteral("data"));
  const QString where = QStringLiteral("printer queue VLPDF, which accepts jobs");
  roadtest::makeSayingBuild(build, QStringLiteral("sqlite3 \"$data/VARENLUX1000.db\" 'INSERT INTO SampleAutoPrintsDue VALUES (1), (2), "
                                                  "(3); INSERT INTO AdjustmentAutoPrintsDue VALUES (4)' || exit 1\n") +
                                   roadtest::sayLines({QStringLiteral("data folder ready: printed reports go to ") + where,
                                                       QStringLiteral("host ended: 2 reports printed; events logged")}));
  const Ran job = runMainJobOnSayingBuild(build, data);
  EXPECT_EQ(job.exitCode, 13) << job.output.toStdString();
  roadtest::expectSaid(
      job.output,
      {QStringLiteral("\nNOT DONE: 4 automatic reports are still owed (the log above and the event log say why): they print at "
                      "the host's next start on this data folder (scripts/run-main.sh again); exit code 13\n"),
       QStringLiteral("\n  reports this run printed: 2\n  reports owed: 4, to be printed at the host's next start on this data "
                      "folder, where its reports go then (this run's went to %1)\n")
           .arg(where)});
}

// Two failures of one run (the LIS took nothing, reports are owed): the job ends with the first exit code
// of the usage's order, and the summary names that one only.
TEST(AfterTheMainJob, TheSummaryNamesTheOneExitCodeTheJobEndsWith) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString build = dir.filePath(QStringLiteral("build"));
  const QString data = dir.filePath(QStringLiteral("data"));
  roadtest::makeSayingBuild(build, QStringLiteral("sqlite3 \"$data/VARENLUX1000.db\" 'INSERT INTO Results (Res_ID, Res_Status, Res_LISSendCount, Res_LISSendTag) VALUES (1, 20, 0, 0); "
                                                  "INSERT INTO SampleAutoPrintsDue VALUES (1), (2), (3)' || exit 1\n") +
                                   roadtest::sayLines({QStringLiteral("data folder ready: printed reports go to printer queue VLPDF, which accepts jobs"),
                                                       QStringLiteral("LIS: LIS manager started on the LIS line /dev/pts/none (--lis-device)"),
                                                       QStringLiteral("host ended: 2 reports printed; events logged"),
                                                       QStringLiteral("LIS: 0 results acknowledged by the LIS, 1 still queued for it")}));
  const Ran job = runMainJobOnSayingBuild(build, data);
  EXPECT_EQ(job.exitCode, 12) << job.output.toStdString();
  roadtest::expectSaid(
      job.output,
      {QStringLiteral("\nFAILED: none of the 1 results this run finished was sent to the LIS (0 waiting for it; the LIS "
                      "configuration's automatic sending decides which go); exit code 12\n"),
       QStringLiteral("\nNOT DONE: 3 automatic reports are still owed (the log above and the event log say why): they print at "
                      "the host's next start on this data folder (scripts/run-main.sh again)\n")});
  EXPECT_EQ(job.output.count(QStringLiteral("exit code 1")), 1) << job.output.toStdString();
}

// Every dose the run stored is checked against its kit's curve (a TSH kit y = 2400000 + (1200 - 2400000) /
// (1 + (dose / 18.5)^1.12), adjusted with slope 1 and intercept 0) for its count, through the build's vl-maindb:
// doses that hold are said to hold; a dose the curve does not give (the 0.01 a kit read the other way round
// stored for a count that reads 0.500) fails the job with exit code 17, before reports owed (13), and the
// summary names that result.
TEST(AfterTheMainJob, TheSummaryChecksEveryDoseOfTheRunAgainstItsKitsCurveAndNamesAWrongOne) {
  const struct {
    const char* name;
    double secondDose;  // stored for the count 42511
    bool reportsOwed;
    int exitCode;
    QStringList lines;
  } cases[] = {
      {"every dose holds", 0.5000020187335131, false, 0,
       {QStringLiteral("\n  doses: each of the 2 doses this run stored is the one its kit's curve gives for its count, "
                       "1 finished results without a dose (adjustor readings, results not reportable)\n")}},
      {"a wrong dose", 0.01, false, 17,
       {QStringLiteral("\nFAILED: 1 of the 2 doses this run stored are not the ones their kits' curves give for their counts: "
                       "wrong results, each named below; exit code 17\n  wrong dose: result 3 (TSH of sample PAT-1-2, "
                       "formula 1, count 42511, total dilution 1): stored dose 0.01, but its kit's curve gives 0.500002019 for "
                       "that count\n"),
        QStringLiteral("\n  doses: 1 of the 2 doses this run stored are not the ones their kits' curves give for their counts "
                       "(named above), 1 finished results without a dose")}},
      {"a wrong dose and reports owed", 0.01, true, 17,
       {QStringLiteral("; exit code 17\n  wrong dose: result 3 (TSH of sample PAT-1-2, formula 1, count 42511"),
        QStringLiteral("\nNOT DONE: 1 automatic reports are still owed (the log above and the event log say why): they print "
                       "at the host's next start on this data folder (scripts/run-main.sh again)\n")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Ran job = runMainJobSaying(
        dir,
        QStringLiteral("sqlite3 \"$data/VARENLUX1000.db\" \"INSERT INTO Tests VALUES (1, 'TSH', 1); "
                       "INSERT INTO Kits VALUES (1, 1, 1200, 2400000, 18.5, 1.12); INSERT INTO AdjustmentHistories VALUES (1, 1, 0, 0); "
                       "INSERT INTO Samples (Sam_ID, Sam_AccessionNum) VALUES (1, 'ADJ-1'), (2, 'PAT-1-1'), (3, 'PAT-1-2'); "
                       "INSERT INTO Results (Res_ID, Res_Status, Res_LISSendCount, Res_LISSendTag, Res_SamplesID, Res_KitsID, "
                       "Res_CalcAnswer, Res_CorrectedCPS, Res_TotalDilution, Res_AdjustmentHistoriesID) VALUES "
                       "(1, 20, 1, 0, 1, 1, -999, 605467, 1, 1), (2, 20, 1, 0, 2, 1, 2.162834286177833, 200000, 1, 1), "
                       "(3, 20, 1, 0, 3, 1, %1, 42511, 1, 1)%2\" || exit 1\n")
                .arg(QString::number(c.secondDose, 'g', 17),
                     c.reportsOwed ? QStringLiteral("; INSERT INTO SampleAutoPrintsDue VALUES (3)") : QString()) +
            roadtest::sayLines({QStringLiteral("data folder ready: printed reports go to printer queue VLPDF, which accepts jobs"),
                                QStringLiteral("host ended: 2 reports printed; events logged")}));
    EXPECT_EQ(job.exitCode, c.exitCode) << job.output.toStdString();
    roadtest::expectSaid(job.output, c.lines);
    EXPECT_EQ(job.output.count(QStringLiteral("exit code 1")), c.exitCode == 0 ? 0 : 1) << job.output.toStdString();
  }
}

// A session whose open files are limited below what a run needs (ulimit -n 40): the main job ends with the
// exit code of that one cause, naming the limit and the room the run asks for, before anything is made:
// no data folder, no worklist, no run log.
TEST(AfterTheMainJob, AJobUnderTooLowALimitEndsWithItsOwnExitCodeNamingItAndMakesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath(QStringLiteral("data"));
  QProcessEnvironment environment = handEnvironment();
  environment.insert(QStringLiteral("VL_DATA_DIR"), data);
  QProcess job;
  job.setProcessEnvironment(environment);
  job.setProcessChannelMode(QProcess::MergedChannels);
  job.setChildProcessModifier([] {
    const struct rlimit limit {40, 40};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  });
  job.start(QStringLiteral("bash"), {QStringLiteral(VL_SCRIPTS_FOLDER "/run-main.sh")});
  ASSERT_TRUE(job.waitForFinished(5 * 60 * 1000));
  const QString output = QString::fromLocal8Bit(job.readAll());
  ASSERT_EQ(job.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(job.exitCode(), 14) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("(ulimit -n 40)"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("\\(ulimit -n \\d+ or more\\)")))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("this session's limits leave the run too little room (exit code 14"))) << output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(data)) << output.toStdString();
}

// A host that stopped because the analyser's line went away and was not back: the summary says so, that
// the run is not finished and that starting the host again once the line is back finishes it, and the job
// ends with the host's exit code.
TEST(AfterTheMainJob, TheSummaryOfARunWhoseAnalyserLineWentAwaySaysARestartFinishesIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Ran job = runMainJobSaying(
      dir, roadtest::sayLines({QStringLiteral("data folder ready: printed reports go to printer queue VLPDF, which accepts jobs"),
                               QStringLiteral("Stopping: the line /dev/pts/none of the analyser went away 60 s ago"),
                               QStringLiteral("host ended: 0 reports printed; events logged")}) +
               QStringLiteral("exit 16\n"));
  EXPECT_EQ(job.exitCode, 16) << job.output.toStdString();
  const QString line = QStringLiteral(
      "\nFAILED: the analyser's line went away during the run and was not back as the same device (the host's stop line "
      "names it and why): the run is not finished; once the line is back, starting the host again on this data folder "
      "asks the analyser for what it missed and finishes the run; exit code 16\n");
  EXPECT_TRUE(job.output.contains(line)) << line.toStdString() << "\n---\n" << job.output.toStdString();
  EXPECT_FALSE(job.output.contains(QStringLiteral("FAILED: the host ended with exit code"))) << job.output.toStdString();
}

// A host killed part way (SIGKILL after its second report) writes no end lines: the summary counts what
// the run printed and what the LIS acknowledged from what it left, judges no report missing, and names
// the host's exit code, which the job ends with. The report it printed of a sample an earlier run left in
// process is that run's, printed late, and counted apart.
TEST(AfterTheMainJob, TheSummaryOfAKilledHostCountsWhatTheRunLeft) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString build = dir.filePath(QStringLiteral("build"));
  const QString data = dir.filePath(QStringLiteral("data"));
  roadtest::makeSayingBuild(
      build,
      roadtest::sayLines({QStringLiteral("data folder ready: printed reports go to PDF files in %1/reports (PATHS/PRINT_TO_FOLDER)").arg(data),
                          QStringLiteral("LIS: LIS manager started on the LIS line /dev/pts/none (--lis-device)")}) +
          QStringLiteral("sqlite3 \"$data/VARENLUX1000.db\" 'INSERT INTO Results (Res_ID, Res_Status, Res_LISSendCount, Res_LISSendTag) VALUES (1, 20, 1, 0), (2, 20, 1, 0), (3, 20, 0, 0); "
                         "INSERT INTO SampleAutoPrintsDue VALUES (1)' || exit 1\n"
                         ": >\"$data/reports/report-0.pdf\"; echo \"report printed late (an earlier run left its sample in process): "
                         "report 0; printed to PDF files in $data/reports\"\n"
                         "for report in 1 2; do : >\"$data/reports/report-$report.pdf\"; echo \"report printed: report $report; "
                         "printed to PDF files in $data/reports\"; done\nkill -KILL $$\n"));
  const Ran job = runMainJobOnSayingBuild(build, data);
  EXPECT_EQ(job.exitCode, 128 + SIGKILL) << job.output.toStdString();
  roadtest::expectSaid(
      job.output,
      {QStringLiteral("\nFAILED: the host was ended by SIGKILL before its end lines; what it stored, printed and sent is counted "
                      "below from the data folder; exit code 137\n"),
       QStringLiteral("\n  reports this run printed (PDF) in '%1/reports': 2 (and 1 late reports of earlier runs)\n").arg(data),
       QStringLiteral("\n  LIS: 2 results acknowledged by the LIS during this run"),
       QStringLiteral("\nNOT DONE: 1 automatic reports are still owed (the log above and the event log say why): they print at "
                      "the host's next start on this data folder (scripts/run-main.sh again)\n")});
  EXPECT_FALSE(job.output.contains(QStringLiteral("no report of this run was printed"))) << job.output.toStdString();
  EXPECT_EQ(job.output.count(QStringLiteral("exit code 1")), 1) << job.output.toStdString();
}

// A purge beside the run deletes results the LIS acknowledged before it: the summary counts this run's
// acknowledgements, as the host said them or as the main database's send counts grew, never fewer than 0.
TEST(AfterTheMainJob, TheSummaryCountsThisRunsAcknowledgementsBesideAPurgeNeverBelowZero) {
  const struct {
    const char* name;
    const char* said;  // the host's lines of acknowledgements, or none (killed before it said them)
    const char* counted;
  } cases[] = {
      {"said", "LIS: results acknowledged by the LIS and booked: 6, 7", "\n  LIS: 2 results acknowledged by the LIS during this run"},
      {"said in two lines", "LIS: results acknowledged by the LIS: 6\nLIS: results acknowledged by the LIS and booked: 7",
       "\n  LIS: 2 results acknowledged by the LIS during this run"},
      {"not said", "", "\n  LIS: 0 results acknowledged by the LIS during this run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString build = dir.filePath(QStringLiteral("build"));
    const QString data = dir.filePath(QStringLiteral("data"));
    // Five results acknowledged by an earlier run; this run books two and the purge takes the five away.
    roadtest::makeSayingBuild(
        build,
        roadtest::sayLines({QStringLiteral("data folder ready: printed reports go to printer queue VLPDF, which accepts jobs"),
                            QStringLiteral("LIS: LIS manager started on the LIS line /dev/pts/none (--lis-device)")}) +
            QStringLiteral("sqlite3 \"$data/VARENLUX1000.db\" 'INSERT INTO Results (Res_ID, Res_Status, Res_LISSendCount, Res_LISSendTag) VALUES (6, 20, 1, 0), (7, 20, 1, 0); "
                           "DELETE FROM Results WHERE Res_ID <= 5' || exit 1\n") +
            (QString::fromLatin1(c.said).isEmpty() ? QString() : QStringLiteral("printf '%s\\n' \"%1\"\n").arg(QString::fromLatin1(c.said))) +
            roadtest::sayLines({QStringLiteral("host ended: 0 reports printed; events logged")}),
        QStringLiteral("sqlite3 \"$data/VARENLUX1000.db\" 'INSERT INTO Results (Res_ID, Res_Status, Res_LISSendCount, Res_LISSendTag) VALUES (1, 20, 1, 0), (2, 20, 1, 0), "
                       "(3, 20, 1, 0), (4, 20, 1, 0), (5, 20, 1, 0)' || exit 1\n"));
    const Ran job = runMainJobOnSayingBuild(build, data);
    EXPECT_TRUE(job.output.contains(QString::fromLatin1(c.counted)))
        << c.counted << "\n---\n" << job.output.toStdString();
    EXPECT_FALSE(job.output.contains(QStringLiteral("LIS: -"))) << job.output.toStdString();
  }
}

// The run's start says the data folder's setup again, as the preparation before it did, in the same words
// or in words of its own (nothing copied now, the worklist there already): the job shows the setup once,
// the run's own lines all, and the run's log keeps what the start said.
TEST(AfterTheMainJob, TheMainJobShowsTheSetupOfTheDataFolderOnce) {
  const struct {
    const char* name;
    QStringList prepared;  // what the preparation says before the worklist
    QStringList started;   // what the run's start says up to its first line of the run
  } cases[] = {
      {"the same words", {"settings store: /x/VARENLUX1000.ini", "backups go to /x/backups"},
       {"settings store: /x/VARENLUX1000.ini", "backups go to /x/backups"}},
      {"words of its own", {"settings store: /x/VARENLUX1000.ini", "report layouts: /x/layouts (22 copied)"},
       {"settings store: /x/VARENLUX1000.ini", "report layouts: /x/layouts (0 copied)",
        "demo run 1 worklist: its 8 samples are on it already"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString build = dir.filePath(QStringLiteral("build"));
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString cycle = QStringLiteral("cycle 1: nothing finished");
    roadtest::makeSayingBuild(build,
                              roadtest::sayLines(QStringList(c.started) << cycle << QStringLiteral("host ended: 0 reports printed; events logged")),
                              roadtest::sayLines(c.prepared));
    const Ran job = runMainJobOnSayingBuild(build, data);
    EXPECT_EQ(job.exitCode, 0) << job.output.toStdString();
    const QString output = QLatin1Char('\n') + job.output;
    const QStringList shownOnce = QStringList(c.prepared) << cycle;
    for (const QString& line : shownOnce)
      EXPECT_EQ(output.count(QLatin1Char('\n') + line + QLatin1Char('\n')), 1) << line.toStdString() << "\n---\n" << job.output.toStdString();
    const QString log = textOf(data + QStringLiteral("/runs/run-1-host.log"));
    for (const QString& line : c.started) {
      EXPECT_EQ(output.count(QLatin1Char('\n') + line + QLatin1Char('\n')), c.prepared.contains(line) ? 1 : 0)
          << line.toStdString() << "\n---\n" << job.output.toStdString();
      EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n---\n" << log.toStdString();
    }
  }
}

namespace {

struct LisConfiguration {
  int mode, active, port, baud;
  QString line;
  int patients, controls, adjustments, verifiers;
  bool operator==(const LisConfiguration&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LisConfiguration& c) {
  return out << "mode " << c.mode << " active " << c.active << " port " << c.port << " baud " << c.baud << " line "
             << c.line.toStdString() << " send " << c.patients << c.controls << c.adjustments << c.verifiers;
}

LisConfiguration lisConfiguration(const QString& database) {
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-readonly"), database,
                QStringLiteral("SELECT IC_LISMode, IC_LISActive, IC_LISComPort, IC_LISBaudRate, IC_LISConnStr, IC_LISAutoSendPat, "
                               "IC_LISAutoSendCtl, IC_LISAutoSendAdj, IC_LISAutoSendVer FROM VarenluxConfiguration")});
  sqlite.waitForFinished(60000);
  const QStringList v = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
  if (v.size() != 9) return {-9, -9, -9, -9, QStringLiteral("(unread)"), -9, -9, -9, -9};
  return {v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt(), v[4], v[5].toInt(), v[6].toInt(), v[7].toInt(), v[8].toInt()};
}

// The first value a statement on the database answers, as text.
QString valueOf(const QString& database, const char* sql) {
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"), {database, QString::fromLatin1(sql)});
  sqlite.waitForFinished(60000);
  return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

}  // namespace

// A lab switches its LIS on and off with one command on the data folder's settings; a value it cannot use
// is refused with the usage before anything is written.
TEST(AfterTheMainJob, TheLisIsSwitchedOnAndOffByOneCommandAndAWrongValueChangesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath(QStringLiteral("data"));
  QProcessEnvironment environment = handEnvironment();
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), data}, environment).exitCode, 0);
  const QString database = data + QStringLiteral("/VARENLUX1000.db");
  const LisConfiguration catalogue = lisConfiguration(database);
  ASSERT_EQ(catalogue.mode, 0) << catalogue;
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), data + QStringLiteral("/VARENLUX1000.ini"));
  const auto switchLis = [&](const QStringList& arguments) {
    return runProgram("bash", QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/switch-lis.sh")} + arguments, environment);
  };

  const struct {
    const char* name;
    QStringList arguments;
    const char* said;
  } refused[] = {
      {"nothing", {}, "on or off is missing"},
      {"no port", {"on"}, "on needs --port N"},
      {"a port that is not one", {"on", "--port", "1; DROP TABLE Samples"}, "--port takes a port number"},
      {"a baud rate", {"on", "--port", "1", "--baud", "9601"}, "--baud takes"},
      {"a line", {"on", "--port", "1", "--line", "N91"}, "--line takes"},
      {"a kind", {"on", "--port", "1", "--send", "patients,everything"}, "not 'everything'"},
      {"kinds on two lines", {"on", "--port", "1", "--send", "patients\ncontrols"}, "--send takes"},
      {"a control character", {"on", "--port", "1", "--send", "patients\x1b,controls"}, "--send takes"},
      {"an empty kind", {"on", "--port", "1", "--send", "patients,"}, "--send takes"},
      {"an empty kind first", {"on", "--port", "1", "--send", ",patients"}, "--send takes"},
      {"an option of on with off", {"off", "--port", "1"}, "--port belongs to 'on'"},
      {"an unknown word", {"onn"}, "unknown argument 'onn'"},
      {"a port given twice", {"on", "--port", "2", "--port", "3"}, "--port is given more than once"},
      {"a baud rate given twice", {"on", "--port", "1", "--baud", "9600", "--baud", "9600"}, "--baud is given more than once"},
      {"a line given twice", {"on", "--line", "E71", "--port", "1", "--line", "N81"}, "--line is given more than once"},
      {"kinds given twice", {"on", "--send", "none", "--port", "1", "--send", "patients"}, "--send is given more than once"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Ran refusal = switchLis(c.arguments);
    EXPECT_EQ(refusal.exitCode, 2) << refusal.output.toStdString();
    EXPECT_TRUE(refusal.output.contains(QLatin1String(c.said))) << refusal.output.toStdString();
    EXPECT_TRUE(refusal.output.contains(QStringLiteral("usage: scripts/switch-lis.sh"))) << refusal.output.toStdString();
    EXPECT_EQ(lisConfiguration(database), catalogue);
  }

  const Ran on = switchLis({"on", "--port", "3", "--baud", "19200", "--line", "e71", "--send", "patients,controls"});
  EXPECT_EQ(on.exitCode, 0) << on.output.toStdString();
  EXPECT_TRUE(on.output.contains(QStringLiteral("the LIS is on: port 3 (/dev/ttyS2"))) << on.output.toStdString();
  EXPECT_TRUE(on.output.contains(database)) << on.output.toStdString();
  EXPECT_EQ(lisConfiguration(database), (LisConfiguration{1, -1, 3, 19200, QStringLiteral("E71"), -1, -1, 0, 0}));
  const Ran byDefault = switchLis({"on", "--port", "1"});
  EXPECT_EQ(byDefault.exitCode, 0) << byDefault.output.toStdString();
  EXPECT_EQ(lisConfiguration(database), (LisConfiguration{1, -1, 1, 9600, QStringLiteral("N81"), -1, -1, -1, -1}));
  const Ran off = switchLis({"off"});
  EXPECT_EQ(off.exitCode, 0) << off.output.toStdString();
  EXPECT_EQ(lisConfiguration(database).mode, 0);
  // Each choice is on the record of the lab's choices, which tells the lab's off from no LIS yet.
  EXPECT_EQ(valueOf(database, "SELECT group_concat(LISChoice_Mode, ' ') FROM LISChoices"), QStringLiteral("1 1 0"));

  // Two configuration rows: refused, and neither row changed nor the choice recorded.
  ASSERT_EQ(valueOf(database, "INSERT INTO VarenluxConfiguration (IC_CompName) VALUES ('second'); SELECT changes()"),
            QStringLiteral("1"));
  const Ran twoRows = switchLis({"on", "--port", "2"});
  EXPECT_EQ(twoRows.exitCode, 1) << twoRows.output.toStdString();
  EXPECT_TRUE(twoRows.output.contains(QStringLiteral("holds 2 LIS configuration rows"))) << twoRows.output.toStdString();
  EXPECT_EQ(valueOf(database, "SELECT COUNT(*) FROM VarenluxConfiguration WHERE IC_LISMode <> 0 OR IC_LISComPort = 2"),
            QStringLiteral("0"));
  EXPECT_EQ(valueOf(database, "SELECT COUNT(*) FROM LISChoices"), QStringLiteral("3"));

  // A database of the build before the record of choices, not yet brought up to date by a start of the
  // host: refused, saying so, and nothing changed.
  ASSERT_EQ(valueOf(database, "DELETE FROM VarenluxConfiguration WHERE IC_CompName = 'second'; DROP TABLE LISChoices; "
                              "PRAGMA user_version = 13; SELECT COUNT(*) FROM VarenluxConfiguration"),
            QStringLiteral("1"));
  const Ran earlier = switchLis({"on", "--port", "2"});
  EXPECT_EQ(earlier.exitCode, 1) << earlier.output.toStdString();
  EXPECT_TRUE(earlier.output.contains(QStringLiteral("start the host once on its data folder"))) << earlier.output.toStdString();
  EXPECT_EQ(lisConfiguration(database).mode, 0);

  // Settings that name no main database: said with the file, nothing done.
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), dir.filePath(QStringLiteral("none.ini")));
  const Ran unread = switchLis({"off"});
  EXPECT_EQ(unread.exitCode, 1) << unread.output.toStdString();
  EXPECT_TRUE(unread.output.contains(dir.filePath(QStringLiteral("none.ini")))) << unread.output.toStdString();
}

// Asked for its usage, the test script writes it on standard output and ends 0; a wrong argument is said,
// with the usage, on standard error (exit code 2). Neither installs or builds anything.
TEST(AfterTheMainJob, TheTestScriptsUsageGoesToStandardOutputWhenAskedFor) {
  const struct {
    const char* argument;
    int exitCode;
    bool onOutput;
  } cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"--hepl", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    QProcess script;
    script.setProcessEnvironment(handEnvironment());
    script.start(QStringLiteral("bash"), {QStringLiteral(VL_SCRIPTS_FOLDER "/run-tests.sh"), QLatin1String(c.argument)});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), c.exitCode);
    const QString output = QString::fromLocal8Bit(script.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(script.readAllStandardError());
    EXPECT_TRUE((c.onOutput ? output : errors).contains(QStringLiteral("usage: scripts/run-tests.sh")))
        << output.toStdString() << errors.toStdString();
    EXPECT_EQ((c.onOutput ? errors : output), QString());
  }
}

namespace {

using platform::testing::snapshotOf;

}  // namespace

// A data folder copied with cp -a, its store still naming the original's files: vl-paths, switch-lis.sh
// and restore-backup.sh on the copy's store work on the copy (its store pointed at it first) and leave
// the original byte for byte as it was; a copy whose store cannot be pointed at it is refused naming both
// folders, nothing changed.
TEST(AfterTheMainJob, TheScriptsOnACopiedFoldersStoreWorkOnTheCopyAndLeaveTheOriginalAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString original = dir.filePath(QStringLiteral("data"));
  QProcessEnvironment environment = handEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), dir.path());
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), original}, environment).exitCode, 0);
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), original + QStringLiteral("/VARENLUX1000.ini"));
  ASSERT_EQ(runProgram(VL_BACKUP_PROGRAM, {QStringLiteral("--run")}, environment).exitCode, 0);
  const QMap<QString, QByteArray> before = snapshotOf(original);
  ASSERT_TRUE(before.contains(QStringLiteral("VARENLUX1000.db")));
  int copies = 0;
  const auto copied = [&] {
    const QString copy = dir.filePath(QStringLiteral("copy %1").arg(++copies));
    const Ran cp = runProgram("cp", {QStringLiteral("-a"), original, copy}, environment);
    environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), copy + QStringLiteral("/VARENLUX1000.ini"));
    return cp.exitCode == 0 ? copy : QString();
  };
  const auto script = [&](const char* name, const QStringList& arguments) {
    return runProgram("bash", QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/%1").arg(QLatin1String(name))} + arguments,
                      environment);
  };
  const QString moved = QStringLiteral("the data folder was moved or copied: the store named the databases of %1; ").arg(original);

  const QString first = copied();
  ASSERT_FALSE(first.isEmpty());
  const Ran paths = runProgram(VL_PATHS_PROGRAM, {}, environment);
  EXPECT_EQ(paths.exitCode, 0) << paths.output.toStdString();
  EXPECT_TRUE(paths.output.contains(moved)) << paths.output.toStdString();
  for (const QString& line : {QStringLiteral("STORE=%1/VARENLUX1000.ini"), QStringLiteral("PATH_TO_MAINDB=%1/VARENLUX1000.db"),
                              QStringLiteral("PATH_TO_BACKUPS=%1/backups"), QStringLiteral("PATH_TO_REPORTS=%1/layouts/")})
    EXPECT_TRUE(paths.output.split(QLatin1Char('\n')).contains(line.arg(first))) << paths.output.toStdString();
  EXPECT_TRUE(snapshotOf(original) == before);

  const QString second = copied();
  ASSERT_FALSE(second.isEmpty());
  const Ran on = script("switch-lis.sh", {QStringLiteral("on"), QStringLiteral("--port"), QStringLiteral("2")});
  EXPECT_EQ(on.exitCode, 0) << on.output.toStdString();
  EXPECT_TRUE(on.output.contains(second + QStringLiteral("/VARENLUX1000.db"))) << on.output.toStdString();
  EXPECT_EQ(lisConfiguration(second + QStringLiteral("/VARENLUX1000.db")).mode, 1);
  EXPECT_TRUE(snapshotOf(original) == before);
  const Ran restored = script("restore-backup.sh", {});
  EXPECT_EQ(restored.exitCode, 0) << restored.output.toStdString();
  EXPECT_TRUE(restored.output.contains(second + QStringLiteral("/backups"))) << restored.output.toStdString();
  EXPECT_FALSE(restored.output.contains(original + QLatin1Char('/'))) << restored.output.toStdString();
  EXPECT_EQ(lisConfiguration(second + QStringLiteral("/VARENLUX1000.db")).mode, 0);
  EXPECT_TRUE(snapshotOf(original) == before);

  // Another program is changing the third copy's store: it cannot be pointed at the copy.
  const QString third = copied();
  ASSERT_FALSE(third.isEmpty());
  environment.insert(QStringLiteral("VL_SETTINGS_LOCK_WAIT_MS"), QStringLiteral("0"));
  QLockFile busy(third + QStringLiteral("/VARENLUX1000.ini.lock"));
  ASSERT_TRUE(busy.tryLock(0));
  const QMap<QString, QByteArray> thirdBefore = snapshotOf(third);
  const QString refused = QStringLiteral("the settings store %1/VARENLUX1000.ini lies in the data folder %1 and names the "
                                         "databases of the data folder %2 (the folder was moved or copied): it could not be "
                                         "pointed at %1")
                              .arg(third, original);
  const struct {
    const char* name;
    QStringList arguments;
  } refusals[] = {{"switch-lis.sh", {QStringLiteral("off")}}, {"restore-backup.sh", {}}};
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    const Ran ran = script(c.name, c.arguments);
    EXPECT_EQ(ran.exitCode, 1) << ran.output.toStdString();
    EXPECT_TRUE(ran.output.contains(refused)) << ran.output.toStdString();
    EXPECT_TRUE(snapshotOf(third) == thirdBefore);
    EXPECT_TRUE(snapshotOf(original) == before);
  }
}

// A value of the store that holds a line break could pass for a line of its own (another database): the
// store is refused with the key, and the script changes nothing.
TEST(AfterTheMainJob, AStoreValueOfTwoLinesIsRefusedAndNoScriptFollowsItsSecondLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString data = dir.filePath(QStringLiteral("data"));
  QProcessEnvironment environment = handEnvironment();
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), data}, environment).exitCode, 0);
  const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
  ASSERT_EQ(runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), elsewhere}, environment).exitCode, 0);
  const QString store = dir.filePath(QStringLiteral("lab.ini"));
  ASSERT_TRUE(writeText(store, QStringLiteral("[PATHS]\nPATH_TO_REPORTS=\"%1/layouts/\\nPATH_TO_MAINDB=%2/VARENLUX1000.db\"\n"
                                              "PATH_TO_MAINDB=%1/VARENLUX1000.db\n")
                                   .arg(data, elsewhere)));
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), store);
  const Ran paths = runProgram(VL_PATHS_PROGRAM, {}, environment);
  EXPECT_EQ(paths.exitCode, 4) << paths.output.toStdString();
  EXPECT_TRUE(paths.output.contains(QStringLiteral("the value of PATHS/PATH_TO_REPORTS in %1 holds a line break").arg(store)))
      << paths.output.toStdString();
  const QMap<QString, QByteArray> before = snapshotOf(elsewhere);
  const Ran on = runProgram("bash", {QStringLiteral(VL_SCRIPTS_FOLDER "/switch-lis.sh"), QStringLiteral("on"),
                                     QStringLiteral("--port"), QStringLiteral("2")},
                            environment);
  EXPECT_EQ(on.exitCode, 1) << on.output.toStdString();
  EXPECT_TRUE(snapshotOf(elsewhere) == before);
  EXPECT_EQ(lisConfiguration(data + QStringLiteral("/VARENLUX1000.db")).mode, 0);
}

// The README's road to put a sample on the worklist by hand, its commands run as written from a checkout
// whose `data` folder the host prepared: the sample waits in its cup with its patient, made now.
TEST(AfterTheMainJob, TheReadmesSampleByHandIsStoredAsWritten) {
  QStringList commands;
  qsizetype indent = -1;
  for (const QString& line : roadtest::documentationText(QStringLiteral(VL_README)).split(QLatin1Char('\n'))) {
    // The road is the README's sqlite3 command on the main database that reads its statements up to SQL.
    if (indent < 0 && line.trimmed().startsWith(QStringLiteral("sqlite3 ")) && line.contains(QStringLiteral("data/VARENLUX1000.db")) &&
        line.endsWith(QStringLiteral("<<'SQL'")))
      indent = line.indexOf(QLatin1Char('s'));
    if (indent < 0) continue;
    commands << line.mid(indent);
    if (line.trimmed() == QStringLiteral("SQL")) break;
  }
  ASSERT_FALSE(commands.isEmpty()) << "the README shows no sqlite3 command on data/VARENLUX1000.db reading up to SQL";
  ASSERT_EQ(commands.last(), QStringLiteral("SQL")) << commands.join(QLatin1Char('\n')).toStdString();

  QTemporaryDir checkout;
  ASSERT_TRUE(checkout.isValid());
  const QProcessEnvironment environment = handEnvironment();
  const Ran host = runProgram(VL_HOST_PROGRAM, {QStringLiteral("--data"), checkout.filePath(QStringLiteral("data"))}, environment);
  ASSERT_EQ(host.exitCode, 0) << host.output.toStdString();
  QProcess shell;
  shell.setProcessEnvironment(environment);
  shell.setWorkingDirectory(checkout.path());
  shell.setProcessChannelMode(QProcess::MergedChannels);
  shell.start(QStringLiteral("bash"), {QStringLiteral("-euc"), commands.join(QLatin1Char('\n')) + QLatin1Char('\n')});
  ASSERT_TRUE(shell.waitForFinished(60000));
  const QString said = QString::fromLocal8Bit(shell.readAll());
  ASSERT_EQ(shell.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(shell.exitCode(), 0) << said.toStdString();

  const auto db = platform::db::Connection::open(checkout.filePath(QStringLiteral("data/VARENLUX1000.db")));
  const QString sample = QStringLiteral("SELECT %1 FROM Samples WHERE Sam_AccessionNum = 'HAND-0001'");
  EXPECT_EQ(db->scalar(sample.arg(QStringLiteral("COUNT(*)"))).toInt(), 1);
  EXPECT_EQ(db->scalar(sample.arg(QStringLiteral("Sam_Type || ' ' || Sam_Status || ' ' || Sam_CupNum"))).toString(),
            QStringLiteral("1 0 7"));
  // Made now by the workstation's clock, as the programs stamp what they make.
  EXPECT_NEAR(db->scalar(sample.arg(QStringLiteral("Sam_TimeCreated"))).toDouble(), platform::Clock::now(), 1.0 / 24);
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT PS_LName || ', ' || PS_FName FROM PatientSamples WHERE PS_SamplesID = (%1)")
                           .arg(sample.arg(QStringLiteral("Sam_ID"))))
                .toString(),
            QStringLiteral("Doe, Jane"));
}
