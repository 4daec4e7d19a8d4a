// The host as a program, stopped between two status messages right after one that finished a patient
// sample (its result's and sample's screen events still waiting in memory), then started again on the
// same analyser, LIS and data folder: killed, told to stop with SIGTERM or by a hang-up (SIGHUP), or stopped by another
// program holding the main database's write lock. Every finished result reaches the LIS once and
// every finished sample is printed once, across both runs. Likewise a short patient sample that
// joined a page a stop cut before it was written, and an adjustment finished just before a kill; a page
// a full print folder kept from being written, whose samples the next start prints saying why; a
// start on thousands of finished results never judged, stopped while it judges them; and a message of the
// LIS killed right after its last frame was answered, or stopped in the middle of a long one.
#include "tools/lissim/lissimulator.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/smalltmpfs.h"
#include "platform/db/connection.h"
#include "tests/roadwait.h"
#include "platform/core/testing/defaultsignals.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The start of a host line saying a report printed: at once, or late for a sample an earlier run left in process.
constexpr const char* kReportPrinted = "report printed(?: late \\([^)]*\\))?: ";


using analysersim::AnalyserSimulator;
using analysersim::DemoRun;

constexpr int kCycleMs = 60;
constexpr int kFinished = 20;
// How long a host stopped by a signal may take to end: generous for a loaded machine, far short of what
// the signal cuts short (a wait of ten minutes for the LIS or the analyser, or the protocol's retries).
constexpr int kStopLimitMs = 120000;
// The stop's budget for handing on what finished before it (docs/host.md, "A stop").
constexpr int kStopBudgetMs = 5000;

// Terminate and HangUp are the two signals that stop a host cleanly (SIGTERM; SIGHUP, its terminal or SSH
// session closed): the same stop, said with the signal's name.
enum class Stop { Kill, Terminate, HangUp, WriteLock };

class HostStopFixture : public ::testing::Test {
 protected:
  HostStopFixture() {
    analysersim::SimulatorOptions options;
    options.cycleMs = kCycleMs;
    options.ackTimeoutMs = 300;
    options.maxSendAttempts = roadtest::kPatientAnalyser;  // an unanswered message is kept until a host answers it
    options.carousel = DemoRun::carousel();
    analyser = std::make_unique<AnalyserSimulator>(options);
    lissim::SimulatorOptions lisOptions;
    lisOptions.receiverId = QStringLiteral("VARENLUX1000");
    lis = std::make_unique<lissim::LisSimulator>(lisOptions);
  }
  ~HostStopFixture() override {
    for (auto& process : hosts) {
      if (process->state() != QProcess::NotRunning) process->kill();
      process->waitForFinished(10000);
    }
  }

  QString folder() const { return dir.filePath(QStringLiteral("data")); }
  QString mainDatabase() const { return QDir(folder()).filePath(QStringLiteral("VARENLUX1000.db")); }

  QProcessEnvironment hostEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), QDir(folder()).filePath(QStringLiteral("VARENLUX1000.ini")));
    return environment;
  }
  // The host's environment with `library` preloaded into it. A sanitized host has its runtime first: the
  // preloaded library is no instrumented code of its own.
  QProcessEnvironment preloading(const char* library) const {
    QProcessEnvironment environment = hostEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(library));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    return environment;
  }
  // The host's environment on a slow disk: while the file slowFlag() is there, every flush of every file
  // by every thread takes `ms` milliseconds longer (tests/slowflushes.c); each flush is noted in the file
  // slowFlushesNoted() reads, as begun "after the mark" once the file signalMark() is there.
  QProcessEnvironment everyFlushSlow(int ms) const {
    QProcessEnvironment slowDisk = preloading(VL_SLOW_FLUSHES);
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_OF"), QString());
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_ANY_THREAD"), QStringLiteral("1"));
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_MS"), QString::number(ms));
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSHES"), QStringLiteral("100000"));
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_WHILE"), slowFlag());
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_NOTES"), dir.filePath(QStringLiteral("slow-flushes")));
    slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_MARK"), signalMark());
    return slowDisk;
  }
  QString slowFlag() const { return dir.filePath(QStringLiteral("slow-from-now")); }
  QString signalMark() const { return dir.filePath(QStringLiteral("signal-sent")); }
  QString slowFlushesNoted() const {
    QFile file(dir.filePath(QStringLiteral("slow-flushes")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
  }
  // Signals the host, then marks the moment: any flush noted "after the mark" began after the signal.
  bool signalAndMark(QProcess* host, int signal) {
    const bool signalled = roadtest::signalHost(host, signal);
    QFile(signalMark()).open(QIODevice::WriteOnly);
    return signalled;
  }
  // The flushes noted as begun after the mark, each with the file it flushed.
  QStringList flushesAfterTheMark() const {
    QStringList after;
    static const QRegularExpression line(QStringLiteral("(?m)^begun after the mark (.*)$"));
    for (auto found = line.globalMatch(slowFlushesNoted()); found.hasNext();) after << found.next().captured(1);
    return after;
  }
  QProcess* startHost(const QStringList& extra, const QProcessEnvironment& environment = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(environment.isEmpty() ? hostEnvironment() : environment);
    // A hang-up or Ctrl-C sent here reaches the host however this test program was started.
    platform::testing::startsWithDefaultSignals(*process);
    process->start(QStringLiteral(VL_HOST_PROGRAM),
                   QStringList{QStringLiteral("--data"), folder(), QStringLiteral("--device"), analyser->devicePath(),
                               QStringLiteral("--cycle-ms"), QString::number(hostCycleMs), QStringLiteral("--lis-device"),
                               lisLine.isEmpty() ? lis->devicePath() : lisLine, QStringLiteral("--lis-drain-seconds"),
                               QString::number(lisDrainSeconds)} +
                       extra);
    hosts.push_back(std::move(process));
    return hosts.back().get();
  }

  int scalar(const QString& sql) {
    const auto db = platform::db::Connection::open(mainDatabase());
    return db->scalar(sql).toInt();
  }
  int finishedSamples() {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = %1 AND Sam_Type = 1").arg(kFinished));
  }
  bool answered(int messages) {
    const bool reached = roadtest::analyserReaches(
        *analyser, [&](const analysersim::SimulatorState& s) { return roadtest::answeredCount(s) >= messages; },
        [](const analysersim::SimulatorState& s) { return std::vector<qint64>{roadtest::answeredCount(s)}; });
    EXPECT_TRUE(reached) << roadtest::described(analyser->state()).toStdString();
    return reached;
  }
  // The LIS holds what it was sent and the host has booked it: nothing the stop could cut.
  bool lisSettled() {
    const QString waiting = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
    return roadtest::waitWhileMoving([&] { return lis->state().lineQuiet && scalar(waiting) == 0; },
                                     [&] { return std::vector<qint64>{scalar(waiting), qint64(lis->state().results.size())}; },
                                     [] { QThread::msleep(50); });
  }
  // What moves while a host plays the analyser's run and sends its results: the messages the analyser
  // writes and has answered, and the frames and results the LIS takes.
  roadtest::Progress runProgress() const {
    return [this] {
      const analysersim::SimulatorState state = analyser->state();
      const lissim::SimulatorState atTheLis = lis->state();
      return std::vector<qint64>{state.statusWrites, roadtest::answeredCount(state), atTheLis.framesAccepted,
                                 atTheLis.results.size()};
    };
  }
  QString output(QProcess* process) { return QString::fromLocal8Bit(process->readAll()); }
  // Gives the run's status messages one at a time from `given` on, each answered before the next,
  // until `reached` holds after one; false when the run ended first.
  bool giveUntil(const QList<analysersim::StatusContent>& messages, int& given, const std::function<bool()>& reached) {
    while (given < messages.size()) {
      analyser->queueStatus(messages[given++]);
      if (!answered(given)) return false;
      if (reached()) return true;
    }
    return false;
  }
  // Stops the host the given way; answers its log. Held out of the database by another program, the
  // host cannot store the next message, leaves it unanswered and stops.
  QString stop(QProcess* process, Stop how, const QList<analysersim::StatusContent>& messages, int& given) {
    QString log;
    switch (how) {
      case Stop::Kill:
        kill(process);
        return output(process);
      case Stop::Terminate:
      case Stop::HangUp:
        roadtest::signalHost(process, how == Stop::HangUp ? SIGHUP : SIGTERM);
        break;
      case Stop::WriteLock: {
        // Another program holds the write lock while the next message comes, until the host's wait for
        // it has run out and the host says so.
        static const QRegularExpression databaseError(QStringLiteral("severe error 0x80040E14 "));
        log = output(process);
        const auto other = platform::db::Connection::open(mainDatabase());
        other->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
        analyser->queueStatus(messages[given++]);
        QString held;
        EXPECT_TRUE(waitForLine(process, held, databaseError).hasMatch()) << (log + held).toStdString();
        log += held;
        other->executeScript(QStringLiteral("COMMIT"));
        break;
      }
    }
    EXPECT_TRUE(roadtest::waitForEnd(process, log, kStopLimitMs));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), how == Stop::WriteLock ? 7 : 0) << log.toStdString();
    // The stop line names the true cause: another program held the database's write lock.
    if (how == Stop::WriteLock) {
      EXPECT_TRUE(log.contains(QStringLiteral("the database's write lock was not had: another program held its write lock")))
          << log.toStdString();
    }
    if (how == Stop::Terminate || how == Stop::HangUp) {
      EXPECT_TRUE(log.contains(QStringLiteral("stopped by %1: the message in hand was finished")
                                   .arg(how == Stop::HangUp ? QStringLiteral("a hang-up (SIGHUP: the terminal or the connection closed)")
                                                            : QStringLiteral("SIGTERM"))))
          << log.toStdString();
    }
    return log;
  }
  // Started again without the worklist, the rest of the run given: its log once it ended. The host
  // ends as a run does, once it has handled every message the analyser has still to have answered (the
  // one a stop left unanswered, and the rest), never on a pause of the analyser's.
  QString runTheRest(const QList<analysersim::StatusContent>& messages, int given) {
    const int unanswered = static_cast<int>(messages.size()) - roadtest::answeredCount(analyser->state());
    QProcess* again = startHost({QStringLiteral("--cycles"), QString::number(unanswered), QStringLiteral("--silence-seconds"),
                                 roadtest::kNeverSilentSeconds});
    for (int i = given; i < messages.size(); ++i) analyser->queueStatus(messages[i]);
    QString log;
    EXPECT_TRUE(roadtest::waitForEnd(again, log, runProgress())) << roadtest::described(analyser->state()).toStdString() << "\n"
                                                  << log.toStdString();
    answered(static_cast<int>(messages.size()));
    return log;
  }
  // Started again without the worklist, the rest of the run given from `given` on: the host runs until
  // the analyser has played what it was given and every sample is finished and with the LIS (the run's
  // last messages, which carry no reading, are not asked for at its end while no tube waits for one);
  // the analyser then plays idle cycles up to the count the host was told, so that it ends as a run does
  // (exit code 0). The stopped host's number is taken up however long the host was away. The count it
  // is told lies well beyond the run's messages: a message it drops while it asks for one missing before
  // it counts too. `meanwhile`, when given, runs once the rest is queued, with the host and its log so
  // far (false: it did not get where it waits for). Whether the run was played and the host ended so;
  // its log in `log`.
  bool playTheRestAsAnUnstoppedRun(const QList<analysersim::StatusContent>& messages, int given, QString& log,
                                   const std::function<bool(QProcess*, QString&)>& meanwhile = {}) {
    const int cycles = static_cast<int>(messages.size()) + 40;
    hostCycleMs = 1000;
    QProcess* second = startHost({QStringLiteral("--cycles"), QString::number(cycles), QStringLiteral("--silence-seconds"),
                                  roadtest::kNeverSilentSeconds});
    for (int i = given; i < messages.size(); ++i) analyser->queueStatus(messages[i]);
    if (meanwhile && !meanwhile(second, log)) return false;
    const QString unfinished = QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> %1").arg(kFinished);
    const QString waiting = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
    const bool played = roadtest::waitReading(
        second, log,
        [&] {
          return roadtest::runPlayed(analyser->state()) && scalar(unfinished) == 0 && lis->state().lineQuiet &&
                 scalar(waiting) == 0;
        },
        runProgress());
    if (!played) return false;
    static const QRegularExpression cycleLine(QStringLiteral("cycle (\\d+) of (\\d+):"));
    int counted = 0;
    for (auto lines = cycleLine.globalMatch(log); lines.hasNext();) counted = lines.next().captured(1).toInt();
    for (int i = counted; i < cycles; ++i) analyser->queueStatus(AnalyserSimulator::demoContent(i));
    const bool ended = roadtest::waitForEnd(second, log, runProgress());
    EXPECT_TRUE(ended);
    EXPECT_EQ(second->exitCode(), 0);
    return ended && second->exitCode() == 0;
  }
  void kill(QProcess* process) {
    process->kill();
    EXPECT_TRUE(process->waitForFinished(10000));
  }
  // The data folder made, and its configuration changed, before the first run.
  void prepare(const QString& configuration) {
    QProcess prepare;
    prepare.setProcessChannelMode(QProcess::MergedChannels);
    prepare.setProcessEnvironment(hostEnvironment());
    prepare.start(QStringLiteral(VL_HOST_PROGRAM), {QStringLiteral("--data"), folder()});
    ASSERT_TRUE(prepare.waitForFinished(roadtest::kCeilingMs));
    ASSERT_EQ(prepare.exitCode(), 0) << output(&prepare).toStdString();
    platform::db::Connection::open(mainDatabase())->Execute(configuration);
  }
  // How many lines of the logs say a report that begins with `report` printed (late too, for a sample an
  // earlier run left in process).
  static int reportLines(const QString& logs, const QString& report) {
    const QRegularExpression line(QString::fromLatin1(kReportPrinted) + QRegularExpression::escape(report));
    int count = 0;
    for (auto found = line.globalMatch(logs); found.hasNext(); found.next()) ++count;
    return count;
  }
  // How often each sample is named by the reports printed in these logs: a report of one sample, or a
  // short patient page of several.
  static QMap<QString, int> printedSamples(const QString& logs) {
    QMap<QString, int> printed;
    static const QRegularExpression line(QString::fromLatin1(kReportPrinted) + QStringLiteral("([^\\n]*)"));
    static const QRegularExpression sample(QStringLiteral("sample ([^\\s;,]+)"));
    for (auto lines = line.globalMatch(logs); lines.hasNext();) {
      const QString text = lines.next().captured(1);
      for (auto named = sample.globalMatch(text); named.hasNext();) ++printed[named.next().captured(1)];
    }
    return printed;
  }
  // How often each sample's report was written to the print folder: a report of one sample is a PDF
  // named after the report and the sample (adjustments' reports aside, or, with `adjustments`, those
  // alone, by adjustment). The line that says a report printed comes at the next cycle, so a kill may cut
  // the line of a report already written and noted.
  QMap<QString, int> printedFiles(bool adjustments = false) const {
    QMap<QString, int> printed;
    static const QRegularExpression sample(QStringLiteral("^(?!Adjustor-)[A-Za-z]+-(.+)-\\d{8}-\\d{6}-\\d{3}\\.pdf$"));
    static const QRegularExpression adjustment(QStringLiteral("^Adjustor-(adjustment-\\d+)-\\d{8}-\\d{6}-\\d{3}\\.pdf$"));
    const QRegularExpression& name = adjustments ? adjustment : sample;
    const QDir reports(QDir(folder()).filePath(QStringLiteral("reports")));
    for (const QString& file : reports.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
      const QRegularExpressionMatch found = name.match(file);
      if (found.hasMatch()) ++printed[found.captured(1)];
    }
    return printed;
  }
  // A demonstration run in the short patient format given until its first patient sample finished and
  // the next message published that: the sample has joined the page, which waits for more samples. The
  // host, or null (the failure said) when the run did not get there.
  QProcess* runUntilAPatientWaitsOnThePage(const QList<analysersim::StatusContent>& messages, int& given) {
    QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
    const bool finished = host->waitForStarted(10000) &&
                          giveUntil(messages, given, [&] { return finishedSamples() > 0; }) && finishedSamples() == 1;
    EXPECT_TRUE(finished) << output(host).toStdString();
    if (!finished) return nullptr;
    analyser->queueStatus(messages[given++]);
    const bool joined = answered(given) && given < messages.size();
    EXPECT_TRUE(joined) << output(host).toStdString();
    return joined ? host : nullptr;
  }
  // Every finished result went to the LIS exactly once: booked once, and as many deliveries as results
  // (and `twiceAtTheLis` more, results the LIS took from a message whose answer a stop cut and that were
  // sent again); every finished patient and control sample printed exactly once, across the stop, and
  // every adjustment's report at most once (printed, or still owed where the run ended first).
  void expectSentAndPrintedOnce(int twiceAtTheLis = 0) {
    const QString sendable = QStringLiteral("Res_Status BETWEEN %1 AND 39").arg(kFinished);
    const int finished = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1").arg(sendable));
    EXPECT_GT(finished, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND Res_LISSendCount = 1 AND Res_LISSendTag = 0")
                         .arg(sendable)),
              finished);
    EXPECT_EQ(lis->state().results.size(), finished + twiceAtTheLis);
    QSet<QString> atTheLis;
    for (const lissim::DeliveredResult& result : lis->state().results) atTheLis.insert(result.specimen + u'/' + result.test);
    const auto db = platform::db::Connection::open(mainDatabase());
    EXPECT_EQ(atTheLis.size(),
              db->scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT Sam_AccessionNum, Kits_TestsID FROM Results "
                                        "JOIN Samples ON Sam_ID = Res_SamplesID JOIN Kits ON Kits_ID = Res_KitsID WHERE %1)")
                             .arg(sendable))
                  .toInt());
    // Every finished result was judged, sent or not: the next start has nothing to read.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")), 0);
    const QMap<QString, int> printed = printedFiles();
    const int reportable =
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = %1 AND Sam_Type IN (1, 2)").arg(kFinished))
            .toInt();
    EXPECT_EQ(printed.size(), reportable);
    for (auto it = printed.begin(); it != printed.end(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    const QMap<QString, int> adjustments = printedFiles(true);
    for (auto it = adjustments.begin(); it != adjustments.end(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = %1 AND Sam_ID NOT IN "
                                        "(SELECT SAP_SamplesID FROM SampleAutoPrints)")
                             .arg(kFinished))
                  .toInt(),
              0);
  }
  // Every cup of `run` loaded once, on its own sample, every result stored on it and finished, every sample
  // finished; no reading of the run left without its sample.
  void expectEveryCupLoadedAndMeasuredOnce(const DemoRun& run) {
    const auto events = platform::db::Connection::open(errorsDatabase());
    const auto eventCount = [&](uint32_t number, const QString& additional) {
      return events
          ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND AdditionalString LIKE ?"),
                   {platform::objectError(number), additional})
          .toInt();
    };
    EXPECT_EQ(eventCount(0x800477A2u, QStringLiteral("%")), 0);  // no reading without its sample
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")), run.testCount());
    for (const DemoRun::Sample& sample : run.samples()) {
      SCOPED_TRACE(sample.accession.toStdString());
      EXPECT_EQ(eventCount(0x80047C06u, QString::number(sample.cup)), 1);  // its cup loaded
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results JOIN Samples ON Res_SamplesID = Sam_ID WHERE "
                                      "Sam_AccessionNum = '%1' AND Sam_CupNum = %2 AND Res_Status BETWEEN %3 AND 39")
                           .arg(sample.accession)
                           .arg(sample.cup)
                           .arg(kFinished)),
                sample.tests.size());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> %1").arg(kFinished)), 0);
  }
  // Every cup of `run` loaded once, on its own sample, every result stored on it and finished, the
  // adjustment of the first cup made on its sample and printed, each sample printed and every result
  // sent to the LIS once; no reading of the run left without its sample.
  void expectEveryCupLoadedMeasuredPrintedAndSentOnce(const DemoRun& run, int twiceAtTheLis = 0) {
    expectEveryCupLoadedAndMeasuredOnce(run);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories JOIN AdjustorSamples ON "
                                    "AS_AdjustmentHistoriesID = AdjHist_ID JOIN Samples ON Sam_ID = AS_SamplesID WHERE "
                                    "AdjHist_CalibrationStatus = 10 AND Sam_AccessionNum = '%1'")
                         .arg(run.samples().front().accession)),
              1);
    EXPECT_EQ(printedFiles(true).size(), 1);
    expectSentAndPrintedOnce(twiceAtTheLis);
  }
  QString errorsDatabase() const { return QDir(folder()).filePath(QStringLiteral("VARENLUX1000Errors.db")); }
  // How many events of this number the event log holds (whose text is like `additional`).
  int events(uint32_t number, const QString& additional = QStringLiteral("%")) const {
    return platform::db::Connection::open(errorsDatabase())
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND AdditionalString LIKE ?"),
                 {platform::objectError(number), additional})
        .toInt();
  }
  // The data folder's LIS line log as it stands (empty when there is none).
  QString lisLog() const {
    QFile log(QDir(folder()).filePath(QStringLiteral("LIS.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
  }
  // How many results the LIS line log says a start sent again for this reason.
  int sentAgainSaid(const QString& why) const {
    return static_cast<int>(
        lisLog().count(QStringLiteral(" is sent again: the host stopped before the LIS acknowledged its message (%1)").arg(why)));
  }

  // Reads the running host's output into `log` until `pattern` matches a line of it; the match, or an
  // empty one when the host ended or the time was up first.
  static QRegularExpressionMatch waitForLine(QProcess* process, QString& log, const QRegularExpression& pattern) {
    QRegularExpressionMatch match;
    roadtest::waitReading(process, log, [&] {
      match = pattern.match(log);
      return match.hasMatch() || process->state() == QProcess::NotRunning;
    });
    return match;
  }

  // A demonstration run given until its first patient sample finished and the LIS took what had finished:
  // the host, or null (the failure said) when the run did not get there.
  QProcess* runUntilTheLisTookAFinishedSample(const QList<analysersim::StatusContent>& messages, int& given) {
    QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
    const bool there =
        host->waitForStarted(10000) && giveUntil(messages, given, [&] { return finishedSamples() > 0; }) && lisSettled();
    EXPECT_TRUE(there) << output(host).toStdString();
    return there ? host : nullptr;
  }

  // A demonstration run whose host waits ten minutes at the run's end for the LIS to take what is
  // queued: the host once the run has ended, its log so far in `log` (null when it never got there).
  QProcess* runTheDemonstrationToItsEnd(const QStringList& extra, QString& log) {
    const DemoRun run(1);
    const int drainSeconds = std::exchange(lisDrainSeconds, 600);
    QProcess* host = startHost(QStringList{QStringLiteral("--demo-run"), QStringLiteral("1")} + extra);
    lisDrainSeconds = drainSeconds;
    for (const auto& message : run.statusMessages()) analyser->queueStatus(message);
    static const QRegularExpression released(QStringLiteral("Home screen layer released"));
    return waitForLine(host, log, released).hasMatch() ? host : nullptr;
  }

  // SIGTERM to a host held at the run's end: it must end without what it waited for, and cleanly, without
  // the LIS having taken anything. Its output joins `log`.
  void expectACleanEndOnSigtermWithNothingSent(QProcess* host, QString& log) {
    roadtest::signalHost(host, SIGTERM);
    ASSERT_TRUE(roadtest::waitForEnd(host, log, kStopLimitMs)) << log.toStdString();
    EXPECT_EQ(host->exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(host->exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(lis->state().results.isEmpty());
  }

  QTemporaryDir dir;
  std::unique_ptr<AnalyserSimulator> analyser;
  std::unique_ptr<lissim::LisSimulator> lis;
  QString lisLine;  // the name the host is given for the LIS line; empty: the simulator's terminal
  int lisDrainSeconds = roadtest::kCeilingMs / 1000;
  int hostCycleMs = kCycleMs;  // the cycle the host is told
  std::vector<std::unique_ptr<QProcess>> hosts;
};

// The LIS program ends during a run and another program's terminal takes the name the host was given for
// the LIS line (a link here, as a lab names a device): the host never opens that terminal as its LIS line.
// Nothing is booked as sent that the lab's LIS did not acknowledge; what it did not take stays tagged for
// the next start, and the LIS line's log says why the line stays closed.
TEST_F(HostStopFixture, ALisLineThatWentAwayIsNotOpenedAgainAsAnotherProgramsTerminalOfItsName) {
  lisLine = dir.filePath(QStringLiteral("lis-line"));
  ASSERT_TRUE(QFile::link(lis->devicePath(), lisLine));
  // Longer than the host waits before it tries a line that went down again.
  lisDrainSeconds = 12;
  const QList<analysersim::StatusContent> messages = DemoRun(1).statusMessages();
  int given = 0;
  QProcess* host = runUntilTheLisTookAFinishedSample(messages, given);
  ASSERT_NE(host, nullptr);
  const int takenByTheLis = static_cast<int>(lis->state().results.size());
  ASSERT_GT(takenByTheLis, 0);

  lissim::SimulatorOptions options;
  options.receiverId = QStringLiteral("VARENLUX1000");
  lis.reset();
  lis = std::make_unique<lissim::LisSimulator>(options);  // another program, which would answer
  ASSERT_TRUE(QFile::remove(lisLine));
  ASSERT_TRUE(QFile::link(lis->devicePath(), lisLine));

  for (int i = given; i < messages.size(); ++i) analyser->queueStatus(messages[i]);
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log, runProgress())) << log.toStdString();
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(lis->state().enquiriesSeen, 0);
  EXPECT_TRUE(lis->state().results.isEmpty());
  const QString finished = QStringLiteral("Res_Status BETWEEN %1 AND 39").arg(kFinished);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND Res_LISSendCount > 0").arg(finished)),
            takenByTheLis);
  EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND Res_LISSendTag <> 0 AND Res_LISSendCount = 0")
                       .arg(finished)),
            0);
  QFile lisLog(QDir(folder()).filePath(QStringLiteral("LIS.log")));
  ASSERT_TRUE(lisLog.open(QIODevice::ReadOnly));
  // Refused as a terminal closed since, or, while the line still held the one that hung up, as another
  // device at its name.
  const QString lineLog = QString::fromLocal8Bit(lisLog.readAll());
  EXPECT_TRUE(lineLog.contains(QStringLiteral("not opened again by its name")) ||
              lineLog.contains(lisLine + QStringLiteral(" is now another device")))
      << lineLog.toStdString();
}

// The LIS sends a download, restarts and sends the same download again, while the host runs: the order
// of that accession and test is still open, so it is not stored twice and no second waiting sample is
// made; the event log says the LIS sent it again.
TEST_F(HostStopFixture, AnOrderDownloadTheLisSendsAgainMakesNoSecondWaitingSample) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(host->waitForStarted(10000));
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [] { return true; })) << output(host).toStdString();
  const QString orders = QStringLiteral("SELECT COUNT(*) FROM LISTests WHERE LISTst_AccessionNum = 'ORD-7'");
  const auto downloadTaken = [&](int messagesSent) {
    return roadtest::waitWhileMoving([&] { return lis->state().messagesSent >= messagesSent && lis->state().lineQuiet; },
                                     [&] { return std::vector<qint64>{lis->state().framesAccepted, lis->state().messagesSent}; },
                                     [] { QThread::msleep(50); });
  };
  lis->queueDownload(QStringLiteral("ORD-7"), {QStringLiteral("TSH"), QStringLiteral("TPSA")});
  ASSERT_TRUE(downloadTaken(1));
  ASSERT_TRUE(roadtest::waitWhileMoving([&] { return scalar(orders) == 2; }, [&] { return std::vector<qint64>{scalar(orders)}; },
                                        [] { QThread::msleep(50); }));
  // Sent again as a new message (its header numbered anew), as after the LIS's restart.
  lis->queueDownload(QStringLiteral("ORD-7"), {QStringLiteral("TSH"), QStringLiteral("TPSA")});
  ASSERT_TRUE(downloadTaken(2));
  const auto events = platform::db::Connection::open(errorsDatabase());
  const QString noted = QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = %1 AND AdditionalString LIKE "
                                       "'accession ORD-7, test %%'")
                            .arg(platform::objectError(0x80047CD1u));
  ASSERT_TRUE(roadtest::waitWhileMoving([&] { return events->scalar(noted).toInt() == 2; },
                                        [&] { return std::vector<qint64>{events->scalar(noted).toInt()}; },
                                        [] { QThread::msleep(50); }));
  kill(host);
  EXPECT_EQ(scalar(orders), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = 'ORD-7'")), 1);
}

// The LIS stops answering during a run (its program ends) and the lab switches it off while the host
// runs: what finished while the LIS was on stays tagged for a start after it is switched on again; what
// finishes after the switch is neither tagged nor on the record of what automatic sending owes, so no
// later start sends it.
TEST_F(HostStopFixture, WhatFinishesAfterTheLisIsSwitchedOffUnderARunningHostIsNotKeptForALaterStart) {
  lisDrainSeconds = 1;
  const QList<analysersim::StatusContent> messages = DemoRun(1).statusMessages();
  int given = 0;
  QProcess* host = runUntilTheLisTookAFinishedSample(messages, given);
  ASSERT_NE(host, nullptr);
  lis->injectFault(lissim::Fault::Timeout, 1 << 20);  // it answers no more
  const QString finished = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN %1 AND 39").arg(kFinished);
  const int finishedAtFirst = scalar(finished);
  ASSERT_TRUE(giveUntil(messages, given, [&] { return scalar(finished) > finishedAtFirst; })) << output(host).toStdString();
  // switch-lis.sh off, as vl-maindb makes it: the configuration and the lab's choice in one transaction.
  {
    const auto db = platform::db::Connection::open(mainDatabase());
    db->BeginTrans();
    db->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISMode = 0"));
    db->Execute(QStringLiteral("INSERT INTO LISChoices (LISChoice_Mode, LISChoice_MadeUTC) "
                               "VALUES (0, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"));
    db->CommitTrans();
  }
  const QStringList finishedBefore = [&] {
    QStringList ids;
    const auto db = platform::db::Connection::open(mainDatabase());
    auto query = db->prepareCached(QStringLiteral("SELECT Res_ID FROM Results WHERE Res_Status BETWEEN 20 AND 39"));
    while (query->step()) ids << query->value(0).toString();
    return ids;
  }();
  const QString afterTheSwitch =
      QStringLiteral("Res_Status BETWEEN 20 AND 39 AND Res_ID NOT IN (%1)").arg(finishedBefore.join(QLatin1Char(',')));
  for (int i = given; i < messages.size(); ++i) analyser->queueStatus(messages[i]);
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log, runProgress())) << log.toStdString();
  SCOPED_TRACE(log.toStdString());
  ASSERT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1").arg(afterTheSwitch)), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND (Res_LISSendTag <> 0 OR Res_LISSendCount <> 0 OR "
                                  "Res_ID IN (SELECT RASD_ResultsID FROM ResultAutoSendsDue))")
                       .arg(afterTheSwitch)),
            0);
  // What finished while the LIS was on and it did not take stays owed.
  EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID IN (%1) AND Res_LISSendTag <> 0")
                       .arg(finishedBefore.join(QLatin1Char(',')))),
            0);
}

class HostStops : public HostStopFixture, public ::testing::WithParamInterface<Stop> {};

TEST_P(HostStops, EveryFinishedResultReachesTheLisAndEveryFinishedSampleIsPrintedOnceAcrossTheStop) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));

  // Status messages one at a time, until one finishes a patient sample; the analyser then waits.
  int given = 0;
  bool sampleFinished = false;
  while (given < messages.size() && !sampleFinished) {
    const int before = QFileInfo::exists(mainDatabase()) && given > 0 ? finishedSamples() : 0;
    analyser->queueStatus(messages[given++]);
    ASSERT_TRUE(answered(given)) << output(first).toStdString();
    sampleFinished = finishedSamples() > before;
  }
  ASSERT_TRUE(sampleFinished);
  ASSERT_LT(given, messages.size());
  ASSERT_TRUE(lisSettled());
  // Its result and sample are finished in the database; their screen events wait for the next message.
  const int finishedBeforeStop = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= %1").arg(kFinished));

  const QString firstLog = stop(first, GetParam(), messages, given);
  // Stopped by a signal on a healthy disk, the host handed on what waited in memory before it ended: the
  // result is at the LIS and the sample printed.
  if (GetParam() == Stop::Terminate || GetParam() == Stop::HangUp) {
    SCOPED_TRACE(firstLog.toStdString());
    EXPECT_TRUE(firstLog.contains(QRegularExpression(QStringLiteral(
        "Stopping: [1-9]\\d* screen events of finished results and samples were handed on to the LIS and the printer within "
        "the stop's 5 s"))));
    expectSentAndPrintedOnce();
  }

  // A kill leaves the finished result whose screen event waited in the engine's record of the results
  // automatic sending has still to judge: the next start reads it there.
  if (GetParam() == Stop::Kill) {
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")), 0);
  }

  const QString secondLog = runTheRest(messages, given);
  const QString logs = firstLog + QStringLiteral("\n--- started again ---\n") + secondLog;
  SCOPED_TRACE(logs.toStdString());
  ASSERT_TRUE(lisSettled());
  ASSERT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= %1").arg(kFinished)),
            finishedBeforeStop);

  expectSentAndPrintedOnce();
  // Killed, the host left what it held in memory: the next start prints it and the event log says so.
  // Stopped by a signal, it left nothing to print late. (The host stopped for the lock may still print it
  // while the message it cannot store goes by: either way once.)
  if (GetParam() != Stop::WriteLock) {
    const bool killed = GetParam() == Stop::Kill;
    EXPECT_EQ(secondLog.contains(QStringLiteral("automatic reports printed late")), killed);
    EXPECT_EQ(secondLog.contains(QStringLiteral("warning 0x80047C08 HomeMain|PrintMissedReports")), killed);
    const auto events = platform::db::Connection::open(errorsDatabase());
    EXPECT_EQ(events->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source LIKE '%PrintMissedReports%'")).toInt() > 0,
              killed);
  }
  // The end message counts from the database.
  static const QRegularExpression end(QStringLiteral("the main database holds (\\d+) finished results"));
  const auto held = end.match(secondLog);
  ASSERT_TRUE(held.hasMatch());
  EXPECT_EQ(held.captured(1).toInt(),
            scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= %1").arg(kFinished)));
  EXPECT_TRUE(secondLog.contains(QStringLiteral("0 still queued for it")));
}

std::string stopName(const ::testing::TestParamInfo<Stop>& info) {
  switch (info.param) {
    case Stop::Kill: return "Killed";
    case Stop::Terminate: return "Terminated";
    case Stop::HangUp: return "HungUp";
    case Stop::WriteLock: return "WriteLockedBySomeoneElse";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Stops, HostStops, ::testing::Values(Stop::Kill, Stop::Terminate, Stop::HangUp, Stop::WriteLock),
                         stopName);

// The host stopped while it waits for the LIS's answer to the last frame of a message of results, killed
// or by SIGTERM (which ends that wait at once), once it listed that frame as gone. Either the LIS took the
// message and its answer never reached the host (its reply held), or the frame never reached the LIS (it
// neither takes nor answers it). Only an acknowledgement books a result: the next start sends those
// results again, names each in the LIS line's log and the event log, and the run ends with every result
// booked once and at the LIS: once where the LIS never had it, twice where it had.
struct HeldReplyCase {
  const char* name;
  lissim::Fault fault;
  bool lisTakesTheMessage;
  Stop stop;
};

void PrintTo(const HeldReplyCase& c, std::ostream* os) { *os << c.name; }

class HeldReplyStops : public HostStopFixture, public ::testing::WithParamInterface<HeldReplyCase> {};

TEST_P(HeldReplyStops, ResultsTheLisDidNotAcknowledgeBeforeTheStopAreSentAgainAndNamed) {
  const HeldReplyCase& c = GetParam();
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  lis->injectFault(c.fault);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [&] {
    return lis->waitFor([](const lissim::SimulatorState& s) { return s.replyHeld || s.lastFramesDropped > 0; }, 100);
  })) << output(first).toStdString();
  // The host lists the results of a last frame as gone right after the frame's bytes are on the line:
  // stopped once it has.
  QString listedLog;
  ASSERT_TRUE(roadtest::waitReading(first, listedLog, [&] {
    QFile list(QDir(folder()).filePath(QStringLiteral("VARENLUX1000-LISFramesWent.txt")));
    const int listed = list.open(QIODevice::ReadOnly) ? static_cast<int>(list.readAll().count('\n')) : 0;
    return listed > 0 && listed == scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered"));
  })) << (listedLog + output(first)).toStdString();
  const QString firstLog = listedLog + stop(first, c.stop, messages, given);
  const int noted = scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered"));
  EXPECT_GT(noted, 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered JOIN Results ON Res_ID = RSU_ResultsID "
                                  "WHERE Res_LISSendTag <> 0 AND Res_LISSendCount = 0")),
            noted);
  const int bookedBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendCount > 0"));
  if (c.lisTakesTheMessage) {
    // The LIS takes the message as it lets its reply go (or as the stopped host's EOT ended the session).
    lis->releaseHeldReply();
    ASSERT_TRUE(lis->waitFor([](const lissim::SimulatorState& s) { return !s.replyHeld; }, roadtest::kCeilingMs));
  }
  EXPECT_EQ(static_cast<int>(lis->state().results.size()), bookedBefore + (c.lisTakesTheMessage ? noted : 0));

  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(lisSettled());
  expectSentAndPrintedOnce(c.lisTakesTheMessage ? noted : 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered")), 0);
  // The next start named them, each result of the unanswered message with its sample: in the LIS line's
  // log with why, and in the event log for the lab, as the LIS may have them twice.
  EXPECT_EQ(sentAgainSaid(QStringLiteral("its last frame went out unanswered: the LIS may receive it twice")), noted)
      << lisLog().toStdString();
  const auto events = platform::db::Connection::open(errorsDatabase());
  const QString named = events
                            ->scalar(QStringLiteral("SELECT AdditionalString FROM ZEPErrors WHERE Number = ?"),
                                     {platform::objectError(0x80047CD3u)})
                            .toString();
  EXPECT_EQ(named.count(QStringLiteral(" of sample ")), noted) << named.toStdString();
  EXPECT_TRUE(secondLog.contains(QStringLiteral("0x80047CD3"))) << secondLog.toStdString();
}

std::string heldReplyName(const ::testing::TestParamInfo<HeldReplyCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Stops, HeldReplyStops,
    ::testing::Values(HeldReplyCase{"TheLisTookItKilled", lissim::Fault::HoldReply, true, Stop::Kill},
                      HeldReplyCase{"TheLisTookItTerminated", lissim::Fault::HoldReply, true, Stop::Terminate},
                      HeldReplyCase{"TheLisNeverHadItKilled", lissim::Fault::DropLastFrame, false, Stop::Kill},
                      HeldReplyCase{"TheLisNeverHadItTerminated", lissim::Fault::DropLastFrame, false, Stop::Terminate}),
    heldReplyName);

// The host killed just before the last frame of its first message of results reaches the LIS line: the
// results are noted as sent, but the LIS never had them. The next start sends them again, names none of
// them as sent unanswered, and the run ends with every result at the LIS once.
TEST_F(HostStopFixture, ResultsWhoseLastFrameTheKilledHostNeverWroteAreSentAgainOnce) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcessEnvironment killedBeforeTheLastFrame = preloading(VL_KILL_BEFORE_LAST_FRAME);
  killedBeforeTheLastFrame.insert(QStringLiteral("VL_KILL_BEFORE_LAST_FRAME_ON"), lis->devicePath());
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, killedBeforeTheLastFrame);
  ASSERT_TRUE(first->waitForStarted(10000));
  const auto ended = [&] { return first->state() == QProcess::NotRunning || first->waitForFinished(0); };
  int given = 0;
  while (!ended() && given < messages.size()) {
    analyser->queueStatus(messages[given++]);
    ASSERT_TRUE(roadtest::waitWhileMoving(
        [&] { return roadtest::answeredCount(analyser->state()) >= given || ended(); },
        [&] { return std::vector<qint64>{roadtest::answeredCount(analyser->state())}; },
        [&] { analyser->waitFor([&](const analysersim::SimulatorState& s) { return roadtest::answeredCount(s) >= given; },
                                roadtest::kLookMs); }))
        << output(first).toStdString();
  }
  ASSERT_TRUE(ended()) << "the run went to its end without a message of results";
  const QString firstLog = output(first);
  EXPECT_EQ(first->exitStatus(), QProcess::CrashExit) << firstLog.toStdString();
  const int noted = scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered"));
  EXPECT_GT(noted, 0) << firstLog.toStdString();
  EXPECT_TRUE(lis->state().results.isEmpty());

  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(lisSettled());
  expectSentAndPrintedOnce();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered")), 0);
  // The LIS cannot have them: the LIS line's log says why they went again, the lab is not asked to look.
  EXPECT_FALSE(secondLog.contains(QStringLiteral("0x80047CD3")));
  EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("VARENLUX1000-LISFramesWent.txt"))));
  EXPECT_EQ(sentAgainSaid(QStringLiteral("its last frame never went out")), noted) << lisLog().toStdString();
}

// The short patient format: the first patient sample joins the page and the host stops before that
// page is written. Killed, the next start prints it, at once and once, and says so; stopped by a signal,
// the stop writes the page within its budget. Every patient sample is on exactly one written page across both runs.
class ShortPageStops : public HostStopFixture, public ::testing::WithParamInterface<Stop> {};

TEST_P(ShortPageStops, ASampleOnAPageAStopCutIsPrintedOnceAcrossTheStop) {
  prepare(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 0, IC_ZEPModeOn = 0, IC_AutoPrintPat = -1"));
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  int given = 0;
  QProcess* first = runUntilAPatientWaitsOnThePage(messages, given);
  ASSERT_NE(first, nullptr);
  const QString patient = QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_Status = %1 AND Sam_Type = 1").arg(kFinished);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID IN (%1)").arg(patient)), 0);

  const QString firstLog = stop(first, GetParam(), messages, given);

  const QString secondLog = runTheRest(messages, given);
  const QString logs = firstLog + QStringLiteral("\n--- started again ---\n") + secondLog;
  SCOPED_TRACE(logs.toStdString());
  // The run's patients, all finished.
  QStringList patients;
  for (const DemoRun::Sample& sample : run.samples())
    if (sample.kind == DemoRun::Kind::Patient) patients << sample.accession;
  ASSERT_EQ(patients.size(), 5);
  EXPECT_EQ(finishedSamples(), patients.size());

  // Every finished patient sample on exactly one written page; noted, and owed nothing.
  const QMap<QString, int> printed = printedSamples(logs);
  const auto db = platform::db::Connection::open(mainDatabase());
  for (const QString& accession : patients) EXPECT_EQ(printed.value(accession), 1) << accession.toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID IN (%1)").arg(patient)),
            patients.size());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")), 0);
  EXPECT_GT(reportLines(logs, QStringLiteral("the short patient page of sample PAT-1-")), 0);
  // Killed: the first run wrote no page, and the next start wrote the cut one at once and says so.
  // Stopped by a signal, the stop wrote it within its budget. (The host stopped for the lock writes it at
  // its teardown, or the next start does: either way once.)
  if (GetParam() == Stop::WriteLock) return;
  const bool killed = GetParam() == Stop::Kill;
  EXPECT_EQ(firstLog.contains(QStringLiteral("report printed: the short patient page")), !killed);
  if (!killed) return;
  // Prints run beside the analyser's line: a kill may also find a control's report still owed, so the
  // count of late reports is at least the cut page's.
  EXPECT_TRUE(secondLog.contains(QRegularExpression(QStringLiteral("\\b[1-9][0-9]* automatic reports printed late"))));
  const auto events = platform::db::Connection::open(errorsDatabase());
  EXPECT_EQ(events->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source LIKE '%PrintMissedReports%' AND "
                                          "AdditionalString LIKE '%accession PAT-1-1'"))
                .toInt(),
            1);
}

INSTANTIATE_TEST_SUITE_P(Stops, ShortPageStops, ::testing::Values(Stop::Kill, Stop::Terminate, Stop::WriteLock), stopName);

// The short patient format with the print folder on a full disk: the first patient sample joins the
// page, and the host cannot write it once the page's wait ran out; then the host is told to stop. The
// sample stays owed with why; the next start, with room again, prints it once and its event log row says
// that the earlier print had failed, and why, not that the host had stopped before printing it.
TEST_F(HostStopFixture, APageAFullPrintFolderKeptFromBeingWrittenIsPrintedAtTheNextStartWithWhy) {
  platform::testing::SmallTmpfs disk(4 * 1024 * 1024);  // room for the next start's printouts once freed
  if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
  // The page waits a minute, two cycles, for more samples.
  prepare(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 0, IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, "
                         "IC_AutoprintWaitTimer = 1"));
  {
    // The host's settings file, written the way the host reads it; this process's choice put back after.
    const QByteArray before = qgetenv(platform::SettingsStore::kLocationVariable);
    const bool had = qEnvironmentVariableIsSet(platform::SettingsStore::kLocationVariable);
    qputenv(platform::SettingsStore::kLocationVariable, hostEnvironment().value(QString::fromLatin1(platform::SettingsStore::kLocationVariable)).toLocal8Bit());
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PRINT_TO_FOLDER"), disk.path());
    if (had)
      qputenv(platform::SettingsStore::kLocationVariable, before);
    else
      qunsetenv(platform::SettingsStore::kLocationVariable);
  }
  ASSERT_GT(disk.fill(), 0);
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  int given = 0;
  QProcess* first = runUntilAPatientWaitsOnThePage(messages, given);
  ASSERT_NE(first, nullptr);
  const auto owed = [&](const QString& accession) {
    return platform::db::Connection::open(mainDatabase())
        ->scalar(QStringLiteral("SELECT SAPD_PrintFailure FROM SampleAutoPrintsDue CROSS JOIN Samples ON Sam_ID = "
                                "SAPD_SamplesID WHERE Sam_AccessionNum = ?"),
                 {accession})
        .toString();
  };
  // The page's wait runs out as the messages go on, and its print fails.
  ASSERT_TRUE(giveUntil(messages, given, [&] { return !owed(QStringLiteral("PAT-1-1")).isEmpty(); }))
      << output(first).toStdString();
  const QString firstLog = stop(first, Stop::Terminate, messages, given);
  SCOPED_TRACE(firstLog.toStdString());

  // The page failed: the sample is owed its print, with the file and the reason; so is a control whose
  // report of its own failed in the run.
  const QString why = owed(QStringLiteral("PAT-1-1"));
  for (const QString& failure : {why, owed(QStringLiteral("QC-TSH-L1-1"))})
    EXPECT_TRUE(failure.contains(disk.path() + QLatin1Char('/')) && failure.endsWith(QStringLiteral("cannot be written: the disk is full")))
        << failure.toStdString();
  EXPECT_FALSE(firstLog.contains(QStringLiteral("report printed: the short patient page")));

  ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE(secondLog.toStdString());
  EXPECT_EQ(printedSamples(firstLog + secondLog).value(QStringLiteral("PAT-1-1")), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")), 0);
  const auto events = platform::db::Connection::open(errorsDatabase());
  const QString late = QStringLiteral(
      "SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND Source LIKE '%PrintMissedReports%' AND AdditionalString = ?");
  EXPECT_EQ(events->scalar(late, {static_cast<int32_t>(0x80047C09u), QStringLiteral("sample %1, accession PAT-1-1; %2")
                                                                          .arg(scalar(QStringLiteral("SELECT Sam_ID FROM Samples WHERE Sam_AccessionNum = 'PAT-1-1'")))
                                                                          .arg(why)})
                .toInt(),
            1);
  EXPECT_EQ(events->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ? AND AdditionalString LIKE '%accession PAT-1-1'"),
                           {static_cast<int32_t>(0x80047C08u)})
                .toInt(),
            0);
}

// A start on a folder whose record holds thousands of finished results never judged, with the LIS on
// (as an outage or an upgrade leaves them): the analyser's first cycle does not wait for their judging,
// SIGTERM in the middle of it ends the host as a stop during the run does and leaves the rest on the
// record, and the next start judges the rest. Every result reaches the LIS exactly once.
class HostBacklog : public HostStopFixture {
 protected:
  // Copies of the controls the demonstration sent, `copies` each, finished and never judged: the
  // engine puts each on the record of results still to judge. Answers how many.
  int addBacklog(int copies) {
    const auto db = platform::db::Connection::open(mainDatabase());
    const QString columns =
        db->scalar(QStringLiteral("SELECT group_concat(name, ', ') FROM pragma_table_info('Results') WHERE name <> 'Res_ID'"))
            .toString();
    QString values = columns;
    values.replace(QStringLiteral("Res_LISSendCount"), QStringLiteral("0")).replace(QStringLiteral("Res_LISSendTag"), QStringLiteral("0"));
    db->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                               "INSERT INTO Results (%1) SELECT %2 FROM Results, n WHERE Res_Type = 2 AND "
                               "Res_LISSendCount = 1 ORDER BY i, Res_ID")
                    .arg(columns, values),
                {copies});
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue"));
  }
  // A whole demonstration run: it makes the data folder, turns the LIS on and sends its results.
  void runTheDemonstration() {
    const DemoRun run(1);
    QProcess* demo = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
    for (const auto& message : run.statusMessages()) analyser->queueStatus(message);
    QString log;
    ASSERT_TRUE(roadtest::waitForEnd(demo, log, runProgress())) << roadtest::described(analyser->state()).toStdString();
    ASSERT_EQ(demo->exitCode(), 0) << log.toStdString();
    ASSERT_TRUE(lisSettled());
  }
  // Idle cycles for the analyser to send, one a cycle.
  void queueIdleCycles(int count) {
    for (int i = 0; i < count; ++i) analyser->queueStatus(DemoRun::idleCycle(i));
  }
  int toJudge() { return scalar(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")); }
};

TEST_F(HostBacklog, TheFirstCycleAndAStopDoNotWaitForTheBacklogAndEachResultReachesTheLisOnce) {
  // More than the start's first slice, the send queue's bound and the slices of the first cycles together.
  constexpr int kCopies = 5000;
  runTheDemonstration();
  ASSERT_FALSE(HasFatalFailure());
  const int deliveredBefore = static_cast<int>(lis->state().results.size());
  const QString copies = QStringLiteral("Res_ID > %1 AND Res_Type = 2")
                             .arg(scalar(QStringLiteral("SELECT MAX(Res_ID) FROM Results")));
  const int backlog = addBacklog(kCopies);
  ASSERT_GE(backlog, 2 * kCopies);
  ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1").arg(copies)), backlog);

  // (a) The first cycle comes while the backlog is still being judged.
  QProcess* second = startHost({QStringLiteral("--silence-seconds"), QStringLiteral("600")});
  queueIdleCycles(100000);
  QString log;
  static const QRegularExpression cycleLine(QStringLiteral("(?m)^.*cycle \\d+: .*$"));
  ASSERT_TRUE(waitForLine(second, log, cycleLine).hasMatch()) << log.toStdString();
  const int leftAtFirstCycle = toJudge();
  EXPECT_GT(leftAtFirstCycle, 0) << log.toStdString();

  // (b) SIGTERM in the middle: the host ends as a stop during the run ends it, without judging the rest
  // first (the judging goes in slices and the LIS gets a second for what is on its way), and what it had
  // not judged stays on the record.
  roadtest::signalHost(second, SIGTERM);
  ASSERT_TRUE(roadtest::waitForEnd(second, log, kStopLimitMs));
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  // The stop lands between two idle messages or in one; either way it ends the run.
  EXPECT_TRUE(log.contains(QStringLiteral("stopped by SIGTERM: the message in hand was finished")) ||
              log.contains(QStringLiteral("stopped by SIGTERM: the rest of the message in hand is left to the next start")));
  EXPECT_TRUE(log.contains(QStringLiteral("run ended after")));
  const int leftAtStop = toJudge();
  EXPECT_GT(leftAtStop, 0);
  EXPECT_LE(leftAtStop, leftAtFirstCycle);
  const QString waiting = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
  // Nothing judged twice so far: a copy is on the record, or tagged, or booked once.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND Res_LISSendCount > 1").arg(copies)), 0);

  // Started again: the rest is judged and sent, and the record ends empty.
  QProcess* third = startHost({QStringLiteral("--silence-seconds"), QStringLiteral("600")});
  QString thirdLog;
  EXPECT_TRUE(roadtest::waitReading(third, thirdLog, [&] { return toJudge() == 0 && scalar(waiting) == 0; },
                                    [&] { return std::vector<qint64>{toJudge(), scalar(waiting)}; }))
      << toJudge() << " to judge, " << scalar(waiting) << " waiting for the LIS";
  ASSERT_TRUE(lisSettled());
  roadtest::signalHost(third, SIGTERM);
  ASSERT_TRUE(roadtest::waitForEnd(third, thirdLog, kStopLimitMs));
  EXPECT_EQ(third->exitCode(), 0) << thirdLog.toStdString();
  EXPECT_EQ(toJudge(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND Res_LISSendCount = 1 AND "
                                  "Res_LISSendTag = 0")
                       .arg(copies)),
            backlog);
  EXPECT_EQ(static_cast<int>(lis->state().results.size()) - deliveredBefore, backlog);
}

// The LIS set not active takes nothing: what automatic sending tags waits in the send queue, in memory.
// The catch-up then stops at a bounded few thousand queued, cycle after cycle, and the rest of the
// backlog waits on the record.
TEST_F(HostBacklog, WhileTheLisTakesNothingTheQueueStaysBoundedAndTheRestWaitsOnTheRecord) {
  constexpr int kCopies = 5000;
  constexpr int kMostQueued = 3000;  // the queue's bound and one slice
  runTheDemonstration();
  ASSERT_FALSE(HasFatalFailure());
  const int backlog = addBacklog(kCopies);
  platform::db::Connection::open(mainDatabase())->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_LISActive = 0"));

  QProcess* host = startHost({QStringLiteral("--silence-seconds"), QStringLiteral("600")});
  queueIdleCycles(100000);
  const QString tagged = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
  QString log;
  EXPECT_TRUE(roadtest::waitReading(
      host, log, [&] { return scalar(tagged) >= 2000 || host->state() == QProcess::NotRunning; },
      [&] { return std::vector<qint64>{scalar(tagged)}; }));
  // Fifty cycles more, each with its chance to judge.
  static const QRegularExpression cycle(QStringLiteral("cycle (\\d+): "));
  const auto lastCycle = [&] {
    int last = 0;
    for (auto it = cycle.globalMatch(log); it.hasNext();) last = it.next().captured(1).toInt();
    return last;
  };
  const int from = lastCycle();
  EXPECT_TRUE(roadtest::waitReading(
      host, log, [&] { return lastCycle() >= from + 50 || host->state() == QProcess::NotRunning; },
      [&] { return std::vector<qint64>{lastCycle()}; }));
  roadtest::signalHost(host, SIGTERM);
  ASSERT_TRUE(roadtest::waitForEnd(host, log, kStopLimitMs));
  SCOPED_TRACE(log.toStdString());
  EXPECT_GE(lastCycle(), from + 50);
  EXPECT_EQ(host->exitCode(), 0);
  const int queued = scalar(tagged);
  EXPECT_GE(queued, 2000);
  EXPECT_LE(queued, kMostQueued);
  // Each result of the backlog either tagged or still on the record, none sent.
  EXPECT_EQ(queued + toJudge(), backlog);
  EXPECT_TRUE(log.contains(QStringLiteral("LIS not active")));
}

// At the run's end the host waits for the LIS to take what is queued; an LIS line that is not there
// keeps it waiting for as long as it was told. SIGTERM then ends the wait: the host ends soon and
// cleanly, and the results the LIS did not take stay tagged for the next start.
TEST_F(HostStopFixture, ASignalEndsTheWaitForTheLisAtTheRunsEnd) {
  QString log;
  lisLine = dir.filePath(QStringLiteral("no-lis"));
  QProcess* host = runTheDemonstrationToItsEnd({}, log);
  ASSERT_TRUE(host) << log.toStdString();
  // Without the signal the host would wait ten minutes.
  expectACleanEndOnSigtermWithNothingSent(host, log);
  SCOPED_TRACE(log.toStdString());
  EXPECT_TRUE(log.contains(QStringLiteral("run ended after")));
  const int tagged = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0"));
  EXPECT_GT(tagged, 0);
  EXPECT_TRUE(log.contains(QStringLiteral("%1 still queued for it").arg(tagged)));
}

// A host that stops because it could not store what the analyser sent (another program holds the main
// database) does not wait for an LIS that takes nothing: the analyser's next host may start at once.
// The results the LIS did not take stay tagged for it.
TEST_F(HostStopFixture, AHostThatCannotStoreStopsWithoutWaitingForTheLis) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  // Ten minutes for the LIS at the end, and an LIS line that is not there.
  lisDrainSeconds = 600;
  lisLine = dir.filePath(QStringLiteral("no-lis"));
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(host->waitForStarted(10000));
  const QString tagged = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [&] { return scalar(tagged) > 0; })) << output(host).toStdString();
  ASSERT_LT(given, messages.size());
  // Without the bound the host would wait the ten minutes before it lets the analyser go.
  const QString log = stop(host, Stop::WriteLock, messages, given);
  SCOPED_TRACE(log.toStdString());
  EXPECT_TRUE(log.contains(QStringLiteral("%1 still queued for it").arg(scalar(tagged))));
  EXPECT_GT(scalar(tagged), 0);
}

// An LIS that refuses the line for ever (NAK to every ENQ) holds the LIS manager in its wait for the
// line, the protocol's retries taking a minute a try. SIGTERM at the run's end does not wait for
// them: the host ends soon and cleanly, and the results the LIS did not take stay tagged.
TEST_F(HostStopFixture, ASignalEndsTheWaitForTheLineOfABusyLis) {
  lis->injectFault(lissim::Fault::Busy, 1000000);
  QString log;
  QProcess* host = runTheDemonstrationToItsEnd({}, log);
  ASSERT_TRUE(host) << log.toStdString();
  ASSERT_TRUE(lis->waitFor([](const lissim::SimulatorState& s) { return s.enquiriesSeen > 0; }, roadtest::kCeilingMs));
  // Without the cancel the host would wait for the protocol to give up.
  expectACleanEndOnSigtermWithNothingSent(host, log);
  SCOPED_TRACE(log.toStdString());
  EXPECT_TRUE(log.contains(QStringLiteral("LIS manager stopped")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendCount > 0")), 0);
  EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0")), 0);
}

// Killed right after the message that finished an adjustment (its screen event still waiting in
// memory): the next start prints its report, once, and the event log says it was printed late.
TEST_F(HostStopFixture, AnAdjustmentFinishedJustBeforeAKillIsPrintedOnceAtTheNextStart) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  const QString accepted = QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories WHERE AdjHist_CalibrationStatus = 10");
  int before = -1;
  ASSERT_TRUE(giveUntil(messages, given, [&] {
    const int now = scalar(accepted);
    const bool more = before >= 0 && now > before;
    before = now;
    return more;
  })) << output(first).toStdString();
  ASSERT_LT(given, messages.size());
  const int adjustment = scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories WHERE AdjHist_CalibrationStatus = 10"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentAutoPrintsDue WHERE AAPD_AdjustmentHistoriesID = %1").arg(adjustment)),
            1);
  kill(first);
  const QString firstLog = output(first);

  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());

  const QString report = QStringLiteral("the adjustor report of adjustment %1").arg(adjustment);
  EXPECT_EQ(reportLines(firstLog, report), 0);
  EXPECT_EQ(reportLines(secondLog, report), 1);
  EXPECT_TRUE(secondLog.contains(QStringLiteral("automatic reports printed late")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentAutoPrintsDue")), 0);
  const auto events = platform::db::Connection::open(errorsDatabase());
  EXPECT_EQ(events->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source LIKE '%PrintMissedReports%' AND "
                                          "AdditionalString = 'adjustment %1'")
                               .arg(adjustment))
                .toInt(),
            1);
  // The samples of the run are printed once as well.
  const QMap<QString, int> printed = printedSamples(firstLog + secondLog);
  EXPECT_FALSE(printed.isEmpty());
  for (auto it = printed.cbegin(); it != printed.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

// The analyser switched off and on while the host was away, in maker mode (whose rules send a result
// in error to the LIS), and the lab entered a sample of its own on the cup of the stopped run's sample
// measured in part: the new run's first cup closes that sample (its cup is taken), whose tests never
// measured are finished as interrupted. Those results reach the LIS during the new run, as the closed
// samples' reports are printed then, not only at the host's next start.
TEST_F(HostStopFixture, TheResultsOfAStoppedRunThatANewRunClosedReachTheLisDuringTheNewRun) {
  prepare(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = -1"));
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  // Stopped once the first patient's first test was read (the run's first message is number 1; its next
  // test is read with the next message): that sample is measured in part.
  const DemoRun::Sample& patient = run.samples().at(3);
  ASSERT_EQ(patient.kind, DemoRun::Kind::Patient);
  int stopAfter = 0;
  for (int i = 0; i < messages.size() && stopAfter == 0; ++i)
    if (messages[i].sampleNumber == patient.cup) stopAfter = i + 1;
  ASSERT_GT(stopAfter, 0);
  analyser->holdAfter(stopAfter);
  for (const auto& message : messages) analyser->queueStatus(message);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  ASSERT_TRUE(answered(stopAfter)) << output(first).toStdString();
  kill(first);
  const QString firstLog = output(first);
  const QString inProcess = QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19");
  ASSERT_GT(scalar(inProcess), 0) << firstLog.toStdString();
  const QString ofThePatient = QStringLiteral("SELECT COUNT(*) FROM Results JOIN Samples ON Sam_ID = Res_SamplesID WHERE "
                                              "Sam_AccessionNum = '%1' AND Res_Status %2")
                                   .arg(patient.accession);
  ASSERT_EQ(scalar(ofThePatient.arg(QStringLiteral(">= 20"))), 1) << firstLog.toStdString();
  ASSERT_EQ(scalar(ofThePatient.arg(QStringLiteral("< 20"))), 2) << firstLog.toStdString();
  const int finishedAtTheStop = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39"));
  // The tray played again measures the samples in process at the stop anew (those waiting again, and the
  // lab's sample on the cup taken); the cups of the samples finished before are held, their readings kept.
  int measuredAgain = 0;
  for (const DemoRun::Sample& sample : run.samples())
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum = '%1' AND Sam_Status BETWEEN 1 AND 19")
                   .arg(sample.accession)) > 0)
      measuredAgain += static_cast<int>(sample.tests.size());
  {
    const auto db = platform::db::Connection::open(mainDatabase());
    db->Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_SeqNum, Sam_CupNum, Sam_AccessionNum) VALUES "
                               "(1, 0, 0, ?, ?)"),
                {patient.cup, patient.accession + QStringLiteral("-AGAIN")});
    db->Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID) SELECT MAX(Sam_ID) FROM Samples"));
  }

  analyser->powerCycle(1);
  analyser->holdAfter(std::nullopt);
  for (const auto& message : messages) analyser->queueStatus(message);
  const int answeredBefore = static_cast<int>(analyser->state().statusAcknowledged.size());
  QProcess* second = startHost({QStringLiteral("--silence-seconds"), roadtest::kNeverSilentSeconds});
  QString secondLog;
  const QString waiting = QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0");
  EXPECT_TRUE(roadtest::waitReading(
      second, secondLog,
      [&] {
        const QList<int> answers = analyser->state().statusAcknowledged.mid(answeredBefore);
        return QSet<int>(answers.begin(), answers.end()).size() >= messages.size() &&
               scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")) >=
                   finishedAtTheStop + measuredAgain &&
               lis->state().lineQuiet && scalar(waiting) == 0;
      },
      runProgress()))
      << roadtest::described(analyser->state()).toStdString();
  ASSERT_TRUE(roadtest::signalHost(second, SIGTERM));
  EXPECT_TRUE(roadtest::waitForEnd(second, secondLog, kStopLimitMs));
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- switched off and on, started again ---\n") + secondLog).toStdString());

  // The stopped run closed, its tests never measured interrupted.
  EXPECT_EQ(scalar(inProcess), 0);
  QSet<QString> interrupted;
  {
    const auto db = platform::db::Connection::open(mainDatabase());
    auto rows = db->prepareCached(QStringLiteral("SELECT Res_ID FROM Results WHERE Res_Status = 57"));
    while (rows->step()) interrupted << rows->value(0).toString();
  }
  ASSERT_FALSE(interrupted.isEmpty());
  // Each reached the LIS during the new run: acknowledged there, and booked.
  QSet<QString> acknowledged;
  static const QRegularExpression line(QStringLiteral("results acknowledged by the LIS(?: and booked)?: ([0-9, ]+)"));
  for (auto found = line.globalMatch(secondLog); found.hasNext();)
    for (const QString& id : found.next().captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts)) acknowledged << id.trimmed();
  for (const QString& id : interrupted) EXPECT_TRUE(acknowledged.contains(id)) << id.toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status = 57 AND Res_LISSendCount = 0")), 0);
}

// Stopped right after the run's first message (the worklist in, nothing loaded yet), killed or told to
// stop with SIGTERM. The message that loads the first cup (the adjustor's, cup 10) comes while no host
// is there, and again to the next host before the analyser has reported its carousel to it. Every cup
// is loaded once, on its own sample, every result stored on it and finished, the adjustment made, and
// each sample and the adjustment printed and every result sent to the LIS once; no reading of the run is
// left without its sample.
class FirstCycleStops : public HostStopFixture, public ::testing::WithParamInterface<Stop> {};

TEST_P(FirstCycleStops, EveryCupOfARunStoppedInItsFirstCycleIsLoadedMeasuredPrintedAndSentOnce) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  analyser->queueStatus(messages[given++]);
  ASSERT_TRUE(answered(given)) << output(first).toStdString();
  QString said;
  ASSERT_TRUE(waitForLine(first, said, QRegularExpression(QStringLiteral("cycle 1(?: of \\d+)?:"))).hasMatch()) << said.toStdString();
  const QString firstLog = said + stop(first, GetParam(), messages, given);

  // The first cup's message, sent while no host answers.
  const int writesBefore = analyser->state().statusWrites;
  analyser->queueStatus(messages[given++]);
  ASSERT_TRUE(analyser->waitFor([&](const analysersim::SimulatorState& s) { return s.statusWrites > writesBefore; },
                                roadtest::kCeilingMs));

  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(lisSettled());

  expectEveryCupLoadedMeasuredPrintedAndSentOnce(run);
}

INSTANTIATE_TEST_SUITE_P(Stops, FirstCycleStops, ::testing::Values(Stop::Kill, Stop::Terminate), stopName);

// The host stopped after the run's first message (the worklist in, nothing loaded yet) or in its last
// cycles, and kept away until the analyser, sending each unanswered message five times, gave up as many
// as a few seconds or a minute and more take: none (back at once), one, two, the run's last three or six.
// The next host takes the stopped host's number up whether or not a sample was in process, and asks for
// every message the analyser gave up: when a later one shows them missing, and at the run's end, where
// none follows, once the line stays quiet. With the analyser's report of its carousel to the new host
// lost, the tubes loaded before another report take the reagents of the carousel the stopped host
// stored. The run ends as an unstopped one does.
struct Away {
  const char* name;
  bool lastCycles;  // stopped three messages before the run's end, else after its first
  int givenUp;      // messages the analyser gave up while no host answered
  Stop how;
  bool carouselLost = false;  // the analyser's carousel report to the next host lost on the line
};

class HostAway : public HostStopFixture, public ::testing::WithParamInterface<Away> {};

TEST_P(HostAway, EveryMessageTheAnalyserGaveUpIsAskedForAndTheRunEndsAsAnUnstoppedOne) {
  const Away& c = GetParam();
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  const int stopAfter = c.lastCycles ? static_cast<int>(messages.size()) - 3 : 1;
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  while (given < stopAfter) analyser->queueStatus(messages[given++]);
  ASSERT_TRUE(answered(given)) << output(first).toStdString();
  QString said;
  ASSERT_TRUE(waitForLine(first, said, QRegularExpression(QStringLiteral("cycle %1(?: of \\d+)?:").arg(stopAfter))).hasMatch())
      << said.toStdString();
  const QString firstLog = said + stop(first, c.how, messages, given);

  // While no host answers, the analyser sends each message five times, then gives it up; the one after
  // the last it gives up it keeps until a host answers.
  const int writesBefore = analyser->state().statusWrites;
  const int givenUpBefore = analyser->state().messagesGivenUp;
  const int lastGivenUp = given + c.givenUp;  // messages are numbered from 1
  if (c.givenUp > 0) {
    analyser->setMaxSendAttempts(5);
    analyser->setPatience(roadtest::kPatientAnalyser, lastGivenUp + 1);
  }
  for (int i = 0; i < c.givenUp && given < messages.size(); ++i) analyser->queueStatus(messages[given++]);
  if (c.givenUp == 0) {
    analyser->queueStatus(messages[given++]);
    ASSERT_TRUE(analyser->waitFor([&](const analysersim::SimulatorState& s) { return s.statusWrites > writesBefore; },
                                  roadtest::kCeilingMs));
  } else {
    ASSERT_TRUE(roadtest::analyserReaches(
        *analyser, [&](const analysersim::SimulatorState& s) { return s.messagesGivenUp >= givenUpBefore + c.givenUp; },
        [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.messagesGivenUp, s.statusWrites}; }))
        << roadtest::described(analyser->state()).toStdString();
  }
  if (c.carouselLost) analyser->loseNextCarousel();

  QString secondLog;
  const bool played = playTheRestAsAnUnstoppedRun(messages, given, secondLog);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- away, %1 messages given up ---\n").arg(c.givenUp) + secondLog).toStdString());
  ASSERT_TRUE(played) << roadtest::described(analyser->state()).toStdString();
  ASSERT_TRUE(lisSettled());

  // The stopped host's number taken up, and the first message given up after it asked for.
  EXPECT_TRUE(secondLog.contains(QStringLiteral("status message %1: the messages after it are asked for").arg(stopAfter)));
  if (c.givenUp > 0) {
    EXPECT_TRUE(analyser->state().retransmitRequests.contains(stopAfter + 1));
  }
  if (c.carouselLost) {
    EXPECT_EQ(analyser->state().carouselsLost, 1);
  }
  // A kill can fall after a message of results went out whole and before its answer was booked: the next
  // start sends those again and names each as one the LIS may receive twice. Only those may reach it twice.
  const int namedTwice = sentAgainSaid(QStringLiteral("its last frame went out unanswered: the LIS may receive it twice"));
  const int finished = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN %1 AND 39").arg(kFinished));
  const int twiceAtTheLis = static_cast<int>(lis->state().results.size()) - finished;
  EXPECT_LE(twiceAtTheLis, namedTwice) << lisLog().toStdString();
  expectEveryCupLoadedMeasuredPrintedAndSentOnce(run, std::max(twiceAtTheLis, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Away, HostAway,
    ::testing::Values(Away{"FirstCycleKilledBackAtOnce", false, 0, Stop::Kill},
                      Away{"FirstCycleKilledOneGivenUp", false, 1, Stop::Kill},
                      Away{"FirstCycleTerminatedTwoGivenUp", false, 2, Stop::Terminate},
                      Away{"FirstCycleKilledSixGivenUp", false, 6, Stop::Kill},
                      Away{"FirstCycleKilledOneGivenUpCarouselLost", false, 1, Stop::Kill, true},
                      Away{"LastCyclesKilledBackAtOnce", true, 0, Stop::Kill},
                      Away{"LastCyclesTerminatedOneGivenUp", true, 1, Stop::Terminate},
                      Away{"LastCyclesKilledAllThreeGivenUp", true, 3, Stop::Kill},
                      Away{"LastCyclesTerminatedAllThreeGivenUp", true, 3, Stop::Terminate}),
    [](const ::testing::TestParamInfo<Away>& info) { return std::string(info.param.name); });

// The data folder on a slow disk: once results go to the LIS, a flush of the main database's log by the
// LIS thread takes three times as long as a connection waits for the write lock, while the analyser's
// messages go on coming. The host waits for its own thread instead of stopping; the run goes on to its end
// by itself, every result stored, sent and printed once.
TEST_F(HostStopFixture, AFlushOfTheHostsOwnThreadSlowerThanTheLockWaitStopsNothing) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  const QString notes = dir.filePath(QStringLiteral("slow-flushes"));
  const QString slow = dir.filePath(QStringLiteral("slow-from-now"));
  QProcessEnvironment slowDisk = preloading(VL_SLOW_FLUSHES);
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_OF"), QStringLiteral("VARENLUX1000.db-wal"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_MS"), QString::number(3 * platform::db::Connection::kDefaultBusyTimeoutMs));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSHES"), QStringLiteral("1"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_WHILE"), slow);
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_NOTES"), notes);
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, slowDisk);
  ASSERT_TRUE(host->waitForStarted(10000));
  const auto slowFlushes = [&](const char* said) {
    QFile file(notes);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count(said)) : 0;
  };
  // One message at a time until a result is finished; from then on the LIS thread's next flush is slow,
  // and the messages go on one at a time, each answered before the next.
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= %1").arg(kFinished)) > 0;
  })) << output(host).toStdString();
  QFile(slow).open(QIODevice::WriteOnly);
  // Every message is given and answered while the host runs.
  ASSERT_FALSE(giveUntil(messages, given, [&] { return host->state() == QProcess::NotRunning; }))
      << output(host).toStdString();
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log, runProgress())) << log.toStdString();
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host->exitCode(), 0);
  EXPECT_EQ(slowFlushes("begun"), 1);
  EXPECT_EQ(slowFlushes("done"), 1);
  answered(static_cast<int>(messages.size()));
  ASSERT_TRUE(lisSettled());
  expectSentAndPrintedOnce();
}

// The host's own thread holds the main database's write lock for longer than the LIS waits for a frame
// (a flush of its log that takes 40 s on a slow disk) while the LIS link sends results: the LIS turned
// the link's first call for the line away, and the message goes at the link's next call, 10 s into that
// flush, which goes on for more than the LIS's 15 s after it. The message's going was noted before the line was called for, so its last frame is not held
// back behind the host's own writes: the LIS takes it at once, the answer is booked once the flush is
// done, and no error says a message did not get through. Every result is sent and printed once.
TEST_F(HostStopFixture, AResultsMessageGoesWhileTheHostsOwnThreadHoldsTheDatabaseLongerThanTheLisWaits) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcessEnvironment slowDisk = preloading(VL_SLOW_FLUSHES);
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_OF"), QStringLiteral("VARENLUX1000.db-wal"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_FIRST_THREAD_ONLY"), QStringLiteral("1"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_MS"), QStringLiteral("40000"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSHES"), QStringLiteral("1"));
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_WHILE"), slowFlag());
  slowDisk.insert(QStringLiteral("VL_SLOW_FLUSH_NOTES"), dir.filePath(QStringLiteral("slow-flushes")));
  // The link's first call for the line is turned away: it calls again after the standard's 10 s.
  lis->injectFault(lissim::Fault::Busy);
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, slowDisk);
  ASSERT_TRUE(host->waitForStarted(10000));
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [&] { return lis->state().enquiriesSeen > 0; })) << output(host).toStdString();
  ASSERT_EQ(lis->state().results.size(), 0);
  // The next message's unit: its commit flushes the log for 40 s, the write lock held.
  QFile(slowFlag()).open(QIODevice::WriteOnly);
  ASSERT_FALSE(giveUntil(messages, given, [&] { return host->state() == QProcess::NotRunning; }))
      << output(host).toStdString();
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log, runProgress())) << log.toStdString();
  SCOPED_TRACE((log + QStringLiteral("\n--- slow flushes ---\n") + slowFlushesNoted() + QStringLiteral("\n--- LIS line ---\n") +
                lisLog())
                   .toStdString());
  EXPECT_EQ(host->exitCode(), 0);
  EXPECT_EQ(slowFlushesNoted().count(QStringLiteral("done ")), 1);
  ASSERT_TRUE(lisSettled());
  EXPECT_FALSE(lisLog().contains(QStringLiteral("held back")));
  EXPECT_EQ(platform::db::Connection::open(errorsDatabase())
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"), {platform::objectError(0x80047683u)})
                .toInt(),
            0);
  expectSentAndPrintedOnce();
}

// A signal (SIGTERM, SIGINT, SIGHUP) on a disk where every flush of every file takes twice the stop's budget:
// in the middle of a status message, or between two messages while a finished sample's screen events wait in
// memory. In the middle of a message the host ends once the flush under way is done, past the budget,
// beginning none after the signal (the rest of the message, what the waiting screen events set off, the
// databases' closing); the message in hand stays unanswered. Between two messages it hands on the first
// screen event, whose write takes past the budget, and leaves the rest, said. The next start takes the
// message again and finishes what the stop left owed: every cup loaded, measured, printed and sent once.
struct SlowDiskStop {
  const char* name;
  int signal;
  bool midMessage;  // else between two messages, a finished sample's screen events waiting
};

class SlowDiskStops : public HostStopFixture, public ::testing::WithParamInterface<SlowDiskStop> {};

TEST_P(SlowDiskStops, ASignalWaitsForTheFlushUnderWayAndNoMoreAndTheNextStartFinishesTheRest) {
  const SlowDiskStop c = GetParam();
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  const QString slow = slowFlag();
  const auto noted = [&] { return slowFlushesNoted(); };
  // Past the budget even when the signal comes seconds after the flush under way began.
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, everyFlushSlow(2 * kStopBudgetMs));
  ASSERT_TRUE(host->waitForStarted(10000));
  int given = 0;
  if (c.midMessage) {
    // Three cycles at the disk's usual speed; then every flush is slow, and the fourth message comes.
    ASSERT_TRUE(giveUntil(messages, given, [&] { return given == 3; })) << output(host).toStdString();
    QFile(slow).open(QIODevice::WriteOnly);
    analyser->queueStatus(messages[given++]);
    ASSERT_TRUE(roadtest::waitWhileMoving([&] { return noted().contains(QStringLiteral("begun")); },
                                          [&] { return std::vector<qint64>{roadtest::answeredCount(analyser->state())}; },
                                          [] { QThread::msleep(20); }))
        << output(host).toStdString();
  } else {
    // Until a message finished a patient sample: its screen events wait for the next message, and the
    // analyser waits. The LIS has taken what it was given.
    ASSERT_TRUE(giveUntil(messages, given, [&] { return finishedSamples() > 0; })) << output(host).toStdString();
    ASSERT_LT(given, messages.size());
    ASSERT_TRUE(lisSettled());
    QFile(slow).open(QIODevice::WriteOnly);
  }
  // Marked at once, while a flush under way takes seconds more: any flush begun from here on began after
  // the signal.
  ASSERT_TRUE(signalAndMark(host, c.signal));
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log, kStopLimitMs)) << log.toStdString();
  SCOPED_TRACE((log + QStringLiteral("\n--- slow flushes ---\n") + noted()).toStdString());
  EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host->exitCode(), 0);
  EXPECT_EQ(noted().count(QStringLiteral("begun")), noted().count(QStringLiteral("done ")));
  EXPECT_EQ(log.contains(QStringLiteral("the rest of the message in hand is left to the next start")), c.midMessage);
  if (c.midMessage) {
    EXPECT_EQ(noted().count(QStringLiteral("begun after the mark")), 0);
  } else {
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
        "Stopping: \\d+ screen events of finished results and samples were handed on to the LIS and the printer; [1-9]\\d* "
        "screen events and \\d+ steps of the print thread that were still waiting did not fit in the stop's 5 s and are "
        "left to the next start"))));
  }

  QFile::remove(slow);
  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE(secondLog.toStdString());
  ASSERT_TRUE(lisSettled());
  expectEveryCupLoadedMeasuredPrintedAndSentOnce(run);
  EXPECT_EQ(secondLog.contains(QStringLiteral("automatic reports printed late")), !c.midMessage);
}

INSTANTIATE_TEST_SUITE_P(Stops, SlowDiskStops,
                         ::testing::Values(SlowDiskStop{"TerminatedMidMessage", SIGTERM, true},
                                           SlowDiskStop{"InterruptedMidMessage", SIGINT, true},
                                           SlowDiskStop{"HungUpMidMessage", SIGHUP, true},
                                           SlowDiskStop{"TerminatedWithAFinishedSampleWaiting", SIGTERM, false}),
                         [](const ::testing::TestParamInfo<SlowDiskStop>& info) { return std::string(info.param.name); });

// When the analyser reports its carousel to the host started again: as it comes (after the messages the
// host asked for, or amid them), or lost on the line and read again later, as after a reagent change:
// once the tubes loaded before it entered the incubator, or once they were read too.
enum class CarouselToTheRestart { AsItComes, AfterTheTubesEnteredTheIncubator, AfterTheirFirstReadings };

class SlowStartStops : public HostStopFixture, public ::testing::WithParamInterface<CarouselToTheRestart> {};

// SIGTERM a moment after the run command on a slow disk (every flush 3 s), while the host logs the
// analyser's report of its carousel: the host waits for that write and begins none after it (no lot
// exchange, none of its event log writes, no copy of a log into its database). None of the run's status
// messages was stored. The analyser gives the run's first two messages up while no host answers; the
// next start asks for the run's messages from its first, and every cup is loaded and measured, each result
// stored, finished, printed and sent once. However late the carousel comes to the next host, each tube
// finds its kit: a tube that entered the incubator before it waits for it (its reading too, kept with its
// count), and the adjustor's replicates make the adjustment.
TEST_P(SlowStartStops, AStopAtTheRunsStartOnASlowDiskWaitsForTheWriteInHandAndTheNextStartAsksFromTheRunsFirst) {
  const CarouselToTheRestart late = GetParam();
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, everyFlushSlow(3000));
  ASSERT_TRUE(first->waitForStarted(10000));
  QString firstLog;
  ASSERT_TRUE(waitForLine(first, firstLog, QRegularExpression(QStringLiteral("Home screen layer started"))).hasMatch())
      << firstLog.toStdString();
  QFile(slowFlag()).open(QIODevice::WriteOnly);
  // The run command went, and the carousel's event is being written: its flush is under way.
  ASSERT_TRUE(roadtest::waitReading(first, firstLog, [&] {
    return firstLog.contains(QStringLiteral("Run mode")) && slowFlushesNoted().contains(QStringLiteral("Errors.db-wal"));
  })) << firstLog.toStdString();
  ASSERT_TRUE(signalAndMark(first, SIGTERM));
  ASSERT_TRUE(roadtest::waitForEnd(first, firstLog, kStopLimitMs)) << firstLog.toStdString();
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- slow flushes ---\n") + slowFlushesNoted()).toStdString());
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
  // After the signal only the rest of the event log's commit in hand: its log flushed, and the folder
  // the log was made in.
  const QStringList after = flushesAfterTheMark();
  EXPECT_LE(after.size(), 2) << after.join(u'\n').toStdString();
  for (const QString& file : after)
    EXPECT_TRUE(file.endsWith(QStringLiteral("VARENLUX1000Errors.db-wal")) || file == folder()) << file.toStdString();
  EXPECT_FALSE(firstLog.contains(QStringLiteral("Reagent lot message handed over")));
  EXPECT_EQ(analyser->state().statusAcknowledged.size(), 0);

  // The run's first two messages given up while no host answers; the third kept until one does.
  QFile::remove(slowFlag());
  const int givenUp = 2;
  analyser->setMaxSendAttempts(5);
  analyser->setPatience(roadtest::kPatientAnalyser, givenUp + 1);
  int given = 0;
  for (; given < givenUp; ++given) analyser->queueStatus(messages[given]);
  ASSERT_TRUE(roadtest::analyserReaches(
      *analyser, [&](const analysersim::SimulatorState& s) { return s.messagesGivenUp >= givenUp; },
      [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.messagesGivenUp, s.statusWrites}; }))
      << roadtest::described(analyser->state()).toStdString();

  // The adjustor's two replicates, then a control's tube, are the first tubes read.
  constexpr int kReadBeforeTheCarousel = 3;
  const auto carouselLate = [&](QProcess* host, QString& log) {
    if (late == CarouselToTheRestart::AsItComes) return true;
    const bool reached = roadtest::waitReading(
        host, log,
        [&] {
          return late == CarouselToTheRestart::AfterTheTubesEnteredTheIncubator
                     ? scalar(QStringLiteral("SELECT COUNT(*) FROM Results")) >= 4
                     : events(0x80047C1Fu) >= kReadBeforeTheCarousel;
        },
        runProgress());
    EXPECT_TRUE(reached) << log.toStdString();
    if (reached) analyser->sendReagentCarousel(DemoRun::carousel());
    return reached;
  };
  if (late != CarouselToTheRestart::AsItComes) analyser->loseNextCarousel();
  QString secondLog;
  const bool played = playTheRestAsAnUnstoppedRun(messages, given, secondLog, carouselLate);
  SCOPED_TRACE((QStringLiteral("--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(played) << roadtest::described(analyser->state()).toStdString();
  ASSERT_TRUE(lisSettled());
  EXPECT_TRUE(secondLog.contains(QStringLiteral(
      "The stopped host sent the run command and stored none of the run's status messages: they are asked for from "
      "the run's first (number 1)")));
  EXPECT_TRUE(analyser->state().retransmitRequests.contains(1));
  expectEveryCupLoadedAndMeasuredOnce(run);
  // Every result on its kit, and the adjustment made on the adjustor's replicates, never interrupted.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_KitsID = 0")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentHistories JOIN AdjustorSamples ON AS_AdjustmentHistoriesID = "
                                  "AdjHist_ID JOIN Samples ON Sam_ID = AS_SamplesID WHERE AdjHist_CalibrationStatus = 10 AND "
                                  "Sam_AccessionNum = '%1'")
                       .arg(run.samples().front().accession)),
            1);
  EXPECT_EQ(events(0x80047BFFu), 0);  // no adjustment interrupted
  EXPECT_EQ(events(0x80047BF8u), 0);  // no tube without its reagent
  EXPECT_EQ(events(0x800477A6u), 0);  // no reading without its kit or result
  const int waited = events(0x80047C1Eu);
  if (late == CarouselToTheRestart::AsItComes) {
    EXPECT_EQ(waited, 0);
  } else {
    EXPECT_GE(waited, 2);  // at least the adjustor's replicates waited
    EXPECT_EQ(events(0x80047C20u), waited);  // each found its kit as the carousel came
  }
  if (late == CarouselToTheRestart::AfterTheirFirstReadings) {
    EXPECT_GE(events(0x80047C1Fu), kReadBeforeTheCarousel);
    // Each held reading was calculated as its kit was found: counted and analysed before the report.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_CorrectedCPS = 0")), 0);
  }
  expectSentAndPrintedOnce();
}

INSTANTIATE_TEST_SUITE_P(Carousel, SlowStartStops,
                         ::testing::Values(CarouselToTheRestart::AsItComes, CarouselToTheRestart::AfterTheTubesEnteredTheIncubator,
                                           CarouselToTheRestart::AfterTheirFirstReadings),
                         [](const ::testing::TestParamInfo<CarouselToTheRestart>& info) {
                           switch (info.param) {
                             case CarouselToTheRestart::AsItComes: return std::string("AsItComes");
                             case CarouselToTheRestart::AfterTheTubesEnteredTheIncubator: return std::string("AfterTheTubesEnteredTheIncubator");
                             case CarouselToTheRestart::AfterTheirFirstReadings: return std::string("AfterTheirFirstReadings");
                           }
                           return std::string();
                         });

// The analyser's report of its carousel to the host lost on the line at the run command: every tube
// waits for its kit, and the first readings are kept with their counts. SIGTERM then: the host names each
// result still without its kit, with what to do; none is left unfinished unsaid. Started again while the
// analyser runs, the host takes the stopped one's positions up with their waits, the analyser reports its
// carousel to it, and every result finds its kit: the readings kept are calculated, the adjustment made,
// every cup measured, printed and sent once.
TEST_F(HostStopFixture, ResultsWaitingForTheCarouselAtAStopAreNamedAndFindTheirKitsAtTheNextStart) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  analyser->loseNextCarousel();
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  // The adjustor's two replicates and a control's tube read while their kits wait.
  ASSERT_TRUE(giveUntil(messages, given, [&] { return events(0x80047C1Fu) >= 3; })) << output(first).toStdString();
  QString firstLog = output(first);
  ASSERT_TRUE(roadtest::signalHost(first, SIGTERM));
  ASSERT_TRUE(roadtest::waitForEnd(first, firstLog, kStopLimitMs)) << firstLog.toStdString();
  EXPECT_EQ(first->exitCode(), 0) << firstLog.toStdString();
  EXPECT_EQ(analyser->state().carouselsLost, 1);
  const int waiting = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_KitsID = 0 AND Res_Status = 1"));
  EXPECT_GE(waiting, 3);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_KitsID = 0 AND Res_Status <> 1")), 0);
  // Each named as the host ended, the ones read with their readings kept, with what to do.
  EXPECT_EQ(events(0x80047C1Eu, QStringLiteral("% is not calculated: %Start the host again while the analyser runs%")), waiting)
      << firstLog.toStdString();
  EXPECT_EQ(events(0x80047C1Eu, QStringLiteral("% is not calculated: % (its reading is kept with its count)%")),
            events(0x80047C1Fu));
  EXPECT_EQ(events(0x800477A6u), 0);  // no reading refused for want of its kit

  QString secondLog;
  const bool played = playTheRestAsAnUnstoppedRun(messages, given, secondLog);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(played) << roadtest::described(analyser->state()).toStdString();
  ASSERT_TRUE(lisSettled());
  EXPECT_EQ(events(0x80047C20u), waiting);  // each found its kit at the next start
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_KitsID = 0")), 0);
  EXPECT_EQ(events(0x80047BFFu), 0);  // no adjustment interrupted
  expectEveryCupLoadedMeasuredPrintedAndSentOnce(run);
}

// A print held where no stop reaches it (its file never put in place, as under a lock of the system's): SIGTERM
// ends the host all the same while that print is still held, and the host's log names the print it left.
// Nothing of it was written: it stays owed, and the next start prints it.
TEST_F(HostStopFixture, AStopEndsTheHostWhileAPrintIsHeldWhereNoCutReachesAndTheNextStartPrintsIt) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  const QString held = dir.filePath(QStringLiteral("print-held"));
  QProcessEnvironment printsHang = preloading(VL_HANG_PDF_WRITES);
  printsHang.insert(QStringLiteral("VL_HANG_PDF_NOTE"), held);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, printsHang);
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [&] { return QFileInfo::exists(held); })) << output(first).toStdString();
  ASSERT_TRUE(roadtest::signalHost(first, SIGTERM));
  QString firstLog;
  ASSERT_TRUE(roadtest::waitForEnd(first, firstLog, kStopLimitMs)) << firstLog.toStdString();
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0) << firstLog.toStdString();
  EXPECT_TRUE(firstLog.contains(QRegularExpression(
      QStringLiteral("The host ends without its print thread: the print thread was still printing the report of "
                     "(sample|adjustment) \\d+ \\(for \\d+ s\\) \\d+ s after its waits were cut"))))
      << firstLog.toStdString();
  EXPECT_TRUE(printedFiles().isEmpty());

  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(lisSettled());
  expectSentAndPrintedOnce();
  EXPECT_TRUE(secondLog.contains(QStringLiteral("automatic reports printed late")));
}



// The host killed at message 76 of the run and started again once the analyser had given up the run's last
// messages while no host answered: the restart asks for them, finishes the last patient's last result and
// prints its report, which takes a while (held until the test lets it go). Meanwhile the analyser, its run
// ended, stays quiet and answers the link test, so the host takes it up again as at a start: the take-up
// waits for the print in hand instead of stopping the host, the report is printed, and an analyser that
// merely ended its run is not said to have been switched off and on.
TEST_F(HostStopFixture, AnAnalyserQuietAtItsRunsEndIsTakenUpOnceTheReportInHandIsPrinted) {
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  ASSERT_GT(messages.size(), 76);
  QProcess* first = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(first->waitForStarted(10000));
  int given = 0;
  ASSERT_TRUE(giveUntil(messages, given, [&] { return given == 76; })) << output(first).toStdString();
  kill(first);
  const QString firstLog = output(first);

  // The run's last messages, given up while no host answers.
  analyser->setMaxSendAttempts(5);
  for (int i = given; i < messages.size(); ++i) analyser->queueStatus(messages[i]);
  ASSERT_TRUE(roadtest::analyserReaches(
      *analyser, [](const analysersim::SimulatorState& s) { return s.queuedStatus == 0 && s.unanswered == 0; },
      [](const analysersim::SimulatorState& s) { return std::vector<qint64>{s.statusWrites, s.messagesGivenUp}; }))
      << roadtest::described(analyser->state()).toStdString();

  const QString held = dir.filePath(QStringLiteral("print-held")), letGo = dir.filePath(QStringLiteral("print-let-go"));
  const QString lastPatient = run.samples().last().accession;
  QProcessEnvironment printsTakeLong = preloading(VL_HANG_PDF_WRITES);
  printsTakeLong.insert(QStringLiteral("VL_HANG_PDF_NOTE"), held);
  printsTakeLong.insert(QStringLiteral("VL_HANG_PDF_UNTIL"), letGo);
  printsTakeLong.insert(QStringLiteral("VL_HANG_PDF_NAMED"), lastPatient);
  QProcess* second = startHost({QStringLiteral("--silence-seconds"), roadtest::kNeverSilentSeconds}, printsTakeLong);
  QString log;
  // The analyser, its run ended, falls quiet and is taken up while the last patient's report is in hand.
  const QString takenUp = QStringLiteral("The analyser is taken up again as at a start (");
  const bool tookUp = roadtest::waitReading(second, log, [&] { return QFileInfo::exists(held) && log.contains(takenUp); });
  const qsizetype heldFrom = log.indexOf(takenUp);
  QFile release(letGo);
  ASSERT_TRUE(release.open(QIODevice::WriteOnly));
  release.close();
  ASSERT_TRUE(tookUp) << (firstLog + QStringLiteral("\n--- started again ---\n") + log).toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status BETWEEN 20 AND 39")), run.testCount());
  // Taken up once the prints in hand ended: the run command again, every report printed.
  const bool settled = roadtest::waitReading(second, log, [&] {
    return log.indexOf(QStringLiteral("Run mode"), heldFrom) >= 0 &&
           scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrintsDue")) == 0;
  });
  ASSERT_TRUE(roadtest::signalHost(second, SIGTERM));
  ASSERT_TRUE(roadtest::waitForEnd(second, log, kStopLimitMs));
  SCOPED_TRACE((firstLog + QStringLiteral("\n--- started again ---\n") + log).toStdString());
  EXPECT_TRUE(settled);
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_FALSE(log.contains(QStringLiteral("cannot be taken up while the print thread holds")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status BETWEEN 1 AND 19")), 0);
  EXPECT_EQ(printedFiles().value(lastPatient), 1) << lastPatient.toStdString();
  // Said only as one of what a quiet analyser may be, never as what happened.
  EXPECT_EQ(log.count(QStringLiteral("switched off and on")), log.count(QStringLiteral("its run ended, or it was switched off and on")));
}

// The records of a message of the LIS of `patients` patient records, each with one order of its own
// accession (prefix and number).
QStringList onePatientPerOrder(const QString& prefix, int patients) {
  QStringList records;
  for (int i = 1; i <= patients; ++i) {
    const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    records << QStringLiteral("P|%1|%2P%3|||Kept^Patient%3||19700101|F").arg(i).arg(prefix, number);
    records << QStringLiteral("O|1|%1-%2||TSH|R").arg(prefix, number);
  }
  return records;
}

class LisMessageStops : public HostStopFixture {
 protected:
  int ordersOf(const QString& prefix) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM LISTests WHERE LISTst_AccessionNum LIKE '%1-%%'").arg(prefix));
  }
  // Each order of the prefix stored once, with one sample of its accession.
  void expectEachStoredOnce(const QString& prefix, int orders) {
    EXPECT_EQ(ordersOf(prefix), orders);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT LISTst_AccessionNum) FROM LISTests WHERE LISTst_AccessionNum "
                                    "LIKE '%1-%%'")
                         .arg(prefix)),
              orders);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_AccessionNum LIKE '%1-%%'").arg(prefix)), orders);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM LisMessagesReceived")), 0);
  }
  // A host started on the same folder, left to its start until the orders of the prefix are stored, then
  // ended by SIGTERM: its log.
  QString nextHostStores(const QString& prefix, int orders) {
    QProcess* next = startHost({QStringLiteral("--silence-seconds"), roadtest::kNeverSilentSeconds});
    QString log;
    EXPECT_TRUE(roadtest::waitReading(next, log, [&] { return ordersOf(prefix) >= orders; })) << log.toStdString();
    roadtest::signalHost(next, SIGTERM);
    EXPECT_TRUE(roadtest::waitForEnd(next, log, kStopLimitMs)) << log.toStdString();
    return log;
  }
  // A host playing the demonstration, its first status message answered: the host, or null.
  QProcess* runningHost() {
    const DemoRun run(1);
    const QList<analysersim::StatusContent> messages = run.statusMessages();
    // Not ended by the analyser's silence while the LIS's message comes, however slowly.
    QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1"), QStringLiteral("--silence-seconds"),
                                roadtest::kNeverSilentSeconds});
    int given = 0;
    const bool up = host->waitForStarted(10000) && giveUntil(messages, given, [] { return true; });
    EXPECT_TRUE(up) << output(host).toStdString();
    return up ? host : nullptr;
  }
  // Until the LIS has had the answer to the last frame of one more message than `before`.
  bool lisSentMore(int before) {
    return lis->waitFor([&](const lissim::SimulatorState& s) { return s.messagesSent > before; }, roadtest::kCeilingMs);
  }
};

// The host answers the last frame of a message of the LIS only once the message is kept in the main
// database: killed 0, 50 or 300 ms after that answer (the LIS counts the message delivered), the host
// loses none of its 300 orders, and the next start stores each of them once.
class KilledAfterTheLastFrame : public LisMessageStops, public ::testing::WithParamInterface<int> {};

TEST_P(KilledAfterTheLastFrame, EveryOrderOfTheMessageIsStoredOnceByTheNextStart) {
  QProcess* host = runningHost();
  ASSERT_TRUE(host);
  const int before = lis->state().messagesSent;
  lis->queueRecords(onePatientPerOrder(QStringLiteral("KEPT"), 300), QStringLiteral("300 orders"));
  ASSERT_TRUE(lisSentMore(before)) << output(host).toStdString();
  if (GetParam() > 0) QThread::msleep(static_cast<unsigned long>(GetParam()));
  kill(host);
  const QString log = nextHostStores(QStringLiteral("KEPT"), 300);
  SCOPED_TRACE(log.toStdString());
  expectEachStoredOnce(QStringLiteral("KEPT"), 300);
}

std::string afterMs(const ::testing::TestParamInfo<int>& info) { return "After" + std::to_string(info.param) + "Ms"; }

INSTANTIATE_TEST_SUITE_P(Stops, KilledAfterTheLastFrame, ::testing::Values(0, 50, 300), afterMs);

// The LIS keeps refusing the line to the host's own send of results, and sends a message of its own
// meanwhile: the message is not held behind that send. Killed 2 s after the answer to its last frame,
// the host has it kept or stored, and the next start leaves each order stored once.
TEST_F(LisMessageStops, AMessageTheLisSendsWhileTheHostsSendWaitsForTheLineIsStoredAcrossAKill) {
  lis->injectFault(lissim::Fault::Busy, 1000000);
  QString log;
  QProcess* host = runTheDemonstrationToItsEnd({}, log);
  ASSERT_TRUE(host) << log.toStdString();
  // The host's send waits for the line.
  ASSERT_TRUE(lis->waitFor([](const lissim::SimulatorState& s) { return s.enquiriesSeen > 0; }, roadtest::kCeilingMs));
  const int before = lis->state().messagesSent;
  lis->queueRecords(onePatientPerOrder(QStringLiteral("WAIT"), 5), QStringLiteral("5 orders"));
  ASSERT_TRUE(lisSentMore(before)) << (log + output(host)).toStdString();
  QThread::msleep(2000);
  kill(host);
  // Not a result went: the LIS refused the line throughout.
  EXPECT_TRUE(lis->state().results.isEmpty());
  const QString next = nextHostStores(QStringLiteral("WAIT"), 5);
  SCOPED_TRACE((log + QStringLiteral("\n--- started again ---\n") + next).toStdString());
  expectEachStoredOnce(QStringLiteral("WAIT"), 5);
}

// A long message of the LIS (688 records, a frame every 0.15 s, over 100 s in all) is under way when the
// host is told to stop, after its third frame: the host does not wait for its end. It takes the frames
// that come within its stop's bound, refuses the rest, so the LIS gives the message up, and ends; nothing
// of the message is stored. The LIS sends it again to the next host, which stores each order once.
TEST_F(LisMessageStops, AStopRefusesTheRestOfALongMessageAndTheMessageSentAgainIsStoredOnce) {
  QProcess* host = runningHost();
  ASSERT_TRUE(host);
  const QStringList records = onePatientPerOrder(QStringLiteral("LONG"), 344);
  lis->setFrameGap(150);
  lis->pauseNextMessage(3);
  lis->queueRecords(records, QStringLiteral("688 records"));
  ASSERT_TRUE(lis->waitFor([](const lissim::SimulatorState& s) { return s.messagePaused; }, roadtest::kCeilingMs));
  ASSERT_TRUE(roadtest::signalHost(host, SIGTERM));
  lis->releasePausedMessage();
  QString log;
  ASSERT_TRUE(roadtest::waitForEnd(host, log, kStopLimitMs)) << log.toStdString();
  EXPECT_EQ(host->exitCode(), 0) << log.toStdString();
  // The LIS gave the message up (refused, or unanswered once the host had ended): it was not delivered.
  ASSERT_TRUE(lis->waitFor([](const lissim::SimulatorState& s) { return s.messagesGivenUp + s.messagesSent > 0; },
                           roadtest::kCeilingMs));
  EXPECT_EQ(lis->state().messagesSent, 0) << log.toStdString();
  EXPECT_EQ(lis->state().messagesGivenUp, 1);
  EXPECT_EQ(ordersOf(QStringLiteral("LONG")), 0);
  // Sent again, at the LIS's own pace.
  lis->setFrameGap(0);
  lis->queueRecords(records, QStringLiteral("688 records again"));
  const QString next = nextHostStores(QStringLiteral("LONG"), 344);
  SCOPED_TRACE((log + QStringLiteral("\n--- started again ---\n") + next).toStdString());
  expectEachStoredOnce(QStringLiteral("LONG"), 344);
}


// A signal on a disk where every flush takes 3 s, a moment after a patient sample completed (its report
// printing and its results on their way to the LIS), while the LIS takes a message of results, or while the
// LIS holds its answer to the last frame of one. The host ends within the stop's budget and the write under
// way as it ran out (docs/host.md, "A stop"), counted from the signal, every flush it began finished. The LIS
// link's stop is no outage: no "LIS unavailable" is said or logged for it. Each message to the LIS is
// either answered and booked, or left owed and sent by the next start: across the stop every result is
// booked once and at the LIS (twice only where the LIS took a message whose answer the stop cut), and every
// sample printed once.
enum class SlowStopMoment { AfterASampleCompleted, WhileTheLisTakesResults, WhileTheLisHoldsItsAnswer };

class SlowDiskLisStops : public HostStopFixture, public ::testing::WithParamInterface<SlowStopMoment> {
 protected:
  static constexpr int kFlushMs = 3000;
  // What docs/host.md states: the budget, and the one commit under way as it ran out (its log's flush and
  // its folder's).
  static constexpr int kStatedEndMs = kStopBudgetMs + 2 * kFlushMs;
  // Room for a machine at load 50: the stop's own work (a report's page set, the last events) runs slower.
  static constexpr int kLoadRoomMs = 5000;
};

TEST_P(SlowDiskLisStops, TheHostEndsWithinTheStatedBudgetAndEveryResultIsBookedOnceOrSentByTheNextStart) {
  const SlowStopMoment moment = GetParam();
  const DemoRun run(1);
  const QList<analysersim::StatusContent> messages = run.statusMessages();
  if (moment == SlowStopMoment::WhileTheLisHoldsItsAnswer) lis->injectFault(lissim::Fault::HoldReply);
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")}, everyFlushSlow(kFlushMs));
  ASSERT_TRUE(host->waitForStarted(10000));
  int given = 0;
  QString log;
  switch (moment) {
    case SlowStopMoment::AfterASampleCompleted: {
      // At the disk's usual speed until a message finished a patient sample: its screen events wait for the
      // next message. The disk slow from then on, the next message hands them on.
      ASSERT_TRUE(giveUntil(messages, given, [&] { return finishedSamples() > 0; })) << output(host).toStdString();
      ASSERT_TRUE(lisSettled());
      QFile(slowFlag()).open(QIODevice::WriteOnly);
      analyser->queueStatus(messages[given++]);
      ASSERT_TRUE(waitForLine(host, log, QRegularExpression(QStringLiteral("sample complete: [^\\n]*a patient"))).hasMatch())
          << log.toStdString();
      break;
    }
    case SlowStopMoment::WhileTheLisTakesResults: {
      // The disk slow once a message has finished a patient sample; the next messages until the LIS is
      // asked for its line for the results.
      ASSERT_TRUE(giveUntil(messages, given, [&] { return finishedSamples() > 0; })) << output(host).toStdString();
      ASSERT_TRUE(lisSettled());
      const int enquiries = lis->state().enquiriesSeen;
      QFile(slowFlag()).open(QIODevice::WriteOnly);
      analyser->queueStatus(messages[given++]);
      ASSERT_TRUE(roadtest::waitReading(host, log, [&] { return lis->state().enquiriesSeen > enquiries; }))
          << log.toStdString();
      break;
    }
    case SlowStopMoment::WhileTheLisHoldsItsAnswer:
      // The LIS took a message whole and holds its answer; the disk slow from then on.
      ASSERT_TRUE(giveUntil(messages, given, [&] {
        return lis->waitFor([](const lissim::SimulatorState& s) { return s.replyHeld; }, 100);
      })) << output(host).toStdString();
      QFile(slowFlag()).open(QIODevice::WriteOnly);
      break;
  }
  QElapsedTimer sinceTheSignal;
  sinceTheSignal.start();
  ASSERT_TRUE(signalAndMark(host, SIGTERM));
  ASSERT_TRUE(roadtest::waitForEnd(host, log, kStopLimitMs)) << log.toStdString();
  const qint64 tookMs = sinceTheSignal.elapsed();
  SCOPED_TRACE((log + QStringLiteral("\n--- slow flushes ---\n") + slowFlushesNoted() + QStringLiteral("\n--- LIS line ---\n") +
                lisLog())
                   .toStdString());
  EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host->exitCode(), 0);
  EXPECT_LE(tookMs, kStatedEndMs + kLoadRoomMs);
  EXPECT_EQ(slowFlushesNoted().count(QStringLiteral("begun")), slowFlushesNoted().count(QStringLiteral("done ")));
  // The stop is no outage of the LIS, and what it left to the next start is said.
  EXPECT_FALSE(log.contains(QStringLiteral("LIS unavailable")));
  const int owedAfterTheStop = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0"));
  if (owedAfterTheStop > 0) {
    EXPECT_TRUE(log.contains(QStringLiteral("%1 still queued for it (left by the stop to the next start, which sends them)")
                                 .arg(owedAfterTheStop)));
  }
  if (moment == SlowStopMoment::WhileTheLisHoldsItsAnswer) {
    EXPECT_GT(owedAfterTheStop, 0);
    EXPECT_TRUE(lisLog().contains(QStringLiteral("the results message was cut short by the stop: left unanswered")));
  }
  EXPECT_EQ(platform::db::Connection::open(errorsDatabase())
                ->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"), {platform::objectError(0x80047683u)})
                .toInt(),
            0);
  // Whatever a message to the LIS was at the stop, answered and booked or owed: nothing booked that the LIS
  // does not hold, nothing booked twice, and what the LIS holds unbooked is noted for the next start, which
  // sends it again (the LIS then has it twice). The LIS takes what its held answer covered as it lets it go.
  const int noted = scalar(QStringLiteral("SELECT COUNT(*) FROM ResultsSentUnanswered"));
  if (moment == SlowStopMoment::WhileTheLisHoldsItsAnswer) {
    EXPECT_GT(noted, 0);
    lis->releaseHeldReply();
    ASSERT_TRUE(lis->waitFor([](const lissim::SimulatorState& s) { return !s.replyHeld; }, roadtest::kCeilingMs));
  }
  const int booked = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendCount > 0"));
  const int atTheLis = static_cast<int>(lis->state().results.size());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendCount > 1")), 0);
  EXPECT_GE(atTheLis, booked);
  EXPECT_LE(atTheLis, booked + noted);

  QFile::remove(slowFlag());
  const QString secondLog = runTheRest(messages, given);
  SCOPED_TRACE((QStringLiteral("--- started again ---\n") + secondLog).toStdString());
  ASSERT_TRUE(lisSettled());
  expectEveryCupLoadedMeasuredPrintedAndSentOnce(run, atTheLis - booked);
}

INSTANTIATE_TEST_SUITE_P(Stops, SlowDiskLisStops,
                         ::testing::Values(SlowStopMoment::AfterASampleCompleted, SlowStopMoment::WhileTheLisTakesResults,
                                           SlowStopMoment::WhileTheLisHoldsItsAnswer),
                         [](const ::testing::TestParamInfo<SlowStopMoment>& info) {
                           switch (info.param) {
                             case SlowStopMoment::AfterASampleCompleted: return std::string("AfterASampleCompleted");
                             case SlowStopMoment::WhileTheLisTakesResults: return std::string("WhileTheLisTakesResults");
                             case SlowStopMoment::WhileTheLisHoldsItsAnswer: return std::string("WhileTheLisHoldsItsAnswer");
                           }
                           return std::string("Unknown");
                         });

// The analyser and the host at one-second cycles, as a lab runs them, and SIGTERM 0.3, 0.8, 1.5 or 3 s after
// the host said its first result finished: whatever the stop lands on (a message in hand, screen events
// waiting for the next cycle, a print or a message to the LIS under way), on a healthy disk every result
// finished before the host ended is at the LIS and booked, and every finished sample printed, before it
// ended; nothing is left for the next start to judge.
class SecondCycleStops : public HostStopFixture, public ::testing::WithParamInterface<int> {
 protected:
  SecondCycleStops() {
    analysersim::SimulatorOptions options;
    options.cycleMs = kLabCycleMs;
    options.ackTimeoutMs = 300;
    options.maxSendAttempts = roadtest::kPatientAnalyser;
    options.carousel = DemoRun::carousel();
    analyser = std::make_unique<AnalyserSimulator>(options);
    hostCycleMs = kLabCycleMs;
  }
  static constexpr int kLabCycleMs = 1000;
};

TEST_P(SecondCycleStops, WhatFinishedBeforeTheStopIsAtTheLisAndPrintedBeforeTheHostEnds) {
  const DemoRun run(1);
  QProcess* host = startHost({QStringLiteral("--demo-run"), QStringLiteral("1")});
  ASSERT_TRUE(host->waitForStarted(10000));
  for (const auto& message : run.statusMessages()) analyser->queueStatus(message);
  QString log;
  static const QRegularExpression finished(QStringLiteral("result finished: "));
  ASSERT_TRUE(waitForLine(host, log, finished).hasMatch()) << log.toStdString();
  // Where in the cycle the stop lands is what the delay varies; no outcome depends on its length.
  QThread::msleep(static_cast<unsigned long>(GetParam()));
  ASSERT_TRUE(roadtest::signalHost(host, SIGTERM)) << log.toStdString();
  ASSERT_TRUE(roadtest::waitForEnd(host, log, kStopLimitMs)) << log.toStdString();
  SCOPED_TRACE(log.toStdString());
  EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host->exitCode(), 0);
  EXPECT_FALSE(log.contains(QStringLiteral("are left to the next start")));
  expectSentAndPrintedOnce();
}

INSTANTIATE_TEST_SUITE_P(Stops, SecondCycleStops, ::testing::Values(300, 800, 1500, 3000),
                         [](const ::testing::TestParamInfo<int>& info) { return "After" + std::to_string(info.param) + "ms"; });

}  // namespace
