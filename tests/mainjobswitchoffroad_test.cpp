// The main job as a person runs it (scripts/run-main.sh with this build), its analyser simulator switched
// off in the middle of the run ("off" written into the command pipe the job names) and on again, or never
// again, or the run cut short by the person's own --cycles: the job's summary counts the results measured,
// closed as interrupted and never measured apart, says the analyser was switched off and on, names the
// samples put back to wait for their cups and those left in process, and ends with the exit code of what
// is left; the next main job on the same data folder closes what the last one left, says so in its
// summary, and leaves no sample in process. No result reaches the LIS without its specimen, and no sample
// loses its name.
#include "platform/db/connection.h"
#include "tests/roadwait.h"
#include "tests/saidlines.h"
#include "tests/scratchenvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace {

// Writes `command` as a line into the analyser simulator's command pipe, which the job named at its start.
bool tellSimulator(const QString& said, const char* command) {
  static const QRegularExpression named(QStringLiteral("the analyser simulator takes commands \\([^)]*\\) as lines written into (\\S+)\n"));
  const QString commands = named.match(said).captured(1);
  QFile pipe(commands);
  if (commands.isEmpty() || !pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  const QByteArray line = QByteArray(command) + '\n';
  return pipe.write(line) == line.size();
}

struct Job {
  int exitCode = -1;
  QString output;
};

// How the analyser is switched off during the run: at the host's cycle `offAt` of the run (0: never),
// and on again once the host has seen it fall silent and at least `offMs` have passed (or never).
struct SwitchOff {
  int offAt = 0;
  bool onAgain = true;
  int offMs = 3000;
};

// The main job with this build on `data` (its temporary folders under `tmp`), the analyser switched off as
// `switchOff` says through the command pipe the job names; it ends by itself, waited for while it says anything.
Job runMainJob(const QString& data, const QString& tmp, const QStringList& arguments, const SwitchOff& switchOff = {}) {
  QProcessEnvironment environment = scratchEnvironment(tmp);
  environment.remove(QStringLiteral("VARENLUX1000_SETTINGS"));
  environment.insert(QStringLiteral("VL_DATA_DIR"), data);
  environment.insert(QStringLiteral("VL_BUILD_DIR"), QStringLiteral(VL_BUILD_FOLDER));
  environment.insert(QStringLiteral("VL_CYCLE_MS"), QStringLiteral("100"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("bash"), QStringList{QStringLiteral(VL_SCRIPTS_FOLDER "/run-main.sh")} + arguments);
  Job job;
  if (!process.waitForStarted(roadtest::kCeilingMs)) return job;
  const roadtest::Progress saying = [&] { return std::vector<qint64>{job.output.size()}; };
  const auto said = [&](const QString& line) {
    return roadtest::waitReading(&process, job.output, [&] { return job.output.contains(line); }, saying);
  };
  if (switchOff.offAt > 0) {
    if (!said(QStringLiteral("cycle %1 of ").arg(switchOff.offAt)) || !tellSimulator(job.output, "off")) {
      job.output += QStringLiteral("\n(the test could not switch the analyser off at cycle %1)").arg(switchOff.offAt);
    } else if (switchOff.onAgain) {
      const QDeadlineTimer offFor(switchOff.offMs);
      const int from = static_cast<int>(job.output.size());
      const bool silenceSeen = roadtest::waitReading(
          &process, job.output,
          [&] { return job.output.indexOf(QStringLiteral("The analyser sent no status message for"), from) >= 0 && offFor.hasExpired(); },
          saying);
      if (!silenceSeen || !tellSimulator(job.output, "on")) job.output += QStringLiteral("\n(the test could not switch the analyser on)");
    }
  }
  if (roadtest::waitForEnd(&process, job.output, saying) && process.exitStatus() == QProcess::NormalExit)
    job.exitCode = process.exitCode();
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
  }
  return job;
}

qlonglong scalar(const QString& data, const QString& sql) {
  return platform::db::Connection::open(data + QStringLiteral("/VARENLUX1000.db"))->scalar(sql).toLongLong();
}

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString kAllSamplesOfRun1 = QStringLiteral(
    "sample ADJ-CORT-1 (record 1), sample QC-TSH-L1-1 (record 2), sample QC-TSH-L2-1 (record 3), sample PAT-1-1 (record 4), "
    "sample PAT-1-2 (record 5), sample PAT-1-3 (record 6), sample PAT-1-4 (record 7), sample PAT-1-5 (record 8)");

}  // namespace

TEST(MainJobSwitchOffRoad, TheSummarySaysWhatASwitchOffLeftAndTheNextJobClosesIt) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString program = scratch.filePath(QStringLiteral("program.txt"));
  {
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write("PROGRAM LINE 1\nPROGRAM LINE 2\n"), 0);
  }
  const QString putBack = QStringLiteral("  put back on the worklist by a new run of the analyser, to wait for their cups: ") +
                          kAllSamplesOfRun1 + QLatin1Char('\n');
  const QString switchedOffAndOn = QStringLiteral(
      "  the analyser was switched off and on 1 time(s) while the host ran: each time it began a new run, which the host "
      "took up (the log says when)\n");
  const QString leftInProcess = QStringLiteral(
      "  samples left in process at the run's end (loaded, not all their results measured): 8 (") + kAllSamplesOfRun1 +
                                QStringLiteral(")\n");
  const QString notDone = QStringLiteral(
      "\nNOT DONE: 8 samples are left in process, loaded but not all their results measured (the analyser's run did not "
      "finish while the host ran; named below): the next main job on this data folder (scripts/run-main.sh again) closes "
      "a demonstration's before its run and says so");
  const QString closedByTheNext = QStringLiteral(
      "\n  before this run: earlier demonstration runs ended before every sample was finished (stopped, or the analyser's "
      "run cut short) and left 8 samples in process, 0 samples not yet loaded and 15 results never measured: this run "
      "closed them before it began");
  const struct {
    const char* name;
    QStringList arguments;
    SwitchOff switchOff;
    int exitCode;
    bool finished;  // every sample of the run measured under its name
    QStringList lines;
    QStringList neverLines;
  } cases[] = {
      {"off at cycle 30 for 3 s: the tray played again is measured under its names",
       {},
       {30, true},
       0,
       true,
       {switchedOffAndOn, putBack,
        QStringLiteral("  this run's results: 15 measured, 0 closed as interrupted (never measured: the analyser began a new run), "
                       "0 not measured by the run's end\n"),
        QStringLiteral("15 of this run's results sent")},
       {QStringLiteral("NOT DONE"), QStringLiteral("FAILED"), QStringLiteral("left in process")}},
      {"off at cycle 30 for 3 s with a program download",
       {QStringLiteral("--download"), program},
       {30, true},
       0,
       true,
       {switchedOffAndOn, putBack, QStringLiteral("this run's results: 15 measured, 0 closed as interrupted"),
        QStringLiteral("15 of this run's results sent")},
       {QStringLiteral("NOT DONE"), QStringLiteral("FAILED"), QStringLiteral("left in process")}},
      // 20 s: longer than a busy machine ever holds the analyser's next message up.
      {"off at cycle 30 and never on again: the host stops after 20 s of silence",
       {QStringLiteral("--silence-seconds"), QStringLiteral("20")},
       {30, false},
       6,
       false,
       {leftInProcess, QStringLiteral("\nFAILED: the host ended with exit code 6"),
        QStringLiteral("this run's results: 0 measured, 0 closed as interrupted (never measured: the analyser began a new run), "
                       "15 not measured by the run's end\n")},
       {QStringLiteral("the analyser was switched off and on"), QStringLiteral("none of the"), QStringLiteral("late reports")}},
      {"the run cut short by --cycles 40",
       {QStringLiteral("--cycles"), QStringLiteral("40")},
       {},
       18,
       false,
       {leftInProcess, notDone + QStringLiteral("; exit code 18\n"), QStringLiteral(", 15 not measured by the run's end\n")},
       {QStringLiteral("the analyser was switched off and on"), QStringLiteral("FAILED"), QStringLiteral("late reports")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    const Job first = runMainJob(data, tmp, c.arguments, c.switchOff);
    EXPECT_EQ(first.exitCode, c.exitCode) << first.output.toStdString();
    roadtest::expectSaid(first.output, c.lines, c.neverLines);
    // The summary names the one exit code the job ends with, and no other.
    EXPECT_EQ(first.output.count(QStringLiteral("; exit code ")), c.exitCode == 0 ? 0 : 1) << first.output.toStdString();
    // Every sample keeps its name; none reaches the LIS without its specimen.
    EXPECT_FALSE(first.output.contains(QStringLiteral("samples of this run without an accession number")))
        << first.output.toStdString();
    EXPECT_EQ(scalar(data, QStringLiteral("SELECT COUNT(*) FROM Samples WHERE COALESCE(TRIM(Sam_AccessionNum), '') = ''")), 0);
    EXPECT_EQ(scalar(data, QStringLiteral("SELECT COUNT(*) FROM Samples")), 8);
    EXPECT_FALSE(fileText(data + QStringLiteral("/runs/run-1-lis.log")).contains(QStringLiteral("specimen ,")));
    EXPECT_EQ(scalar(data, QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")),
              c.finished ? 0 : 8);
    EXPECT_EQ(scalar(data, QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 20")), c.finished ? 15 : 0);

    // The next main job on the same folder closes what this one left, says so, and leaves nothing in process.
    const Job next = runMainJob(data, tmp, {});
    EXPECT_EQ(next.exitCode, 0) << next.output.toStdString();
    EXPECT_EQ(next.output.contains(closedByTheNext), !c.finished) << next.output.toStdString();
    EXPECT_FALSE(next.output.contains(QStringLiteral("recovery mode ("))) << next.output.toStdString();
    EXPECT_FALSE(next.output.contains(QStringLiteral("left in process"))) << next.output.toStdString();
    EXPECT_EQ(scalar(data, QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status < 20")), 0);
    EXPECT_EQ(scalar(data, QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20")), 0);
  }
}
