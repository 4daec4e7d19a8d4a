// The host as a program, stopped between two status messages right after one that finished a patient
// sample (its result's and sample's screen events still waiting in memory), then started again on the
// same analyser, LIS and data folder: killed, told to stop with SIGTERM, or stopped by another
// program holding the main database's write lock. Every finished result reaches the LIS once and
// every finished sample is printed once, across both runs.
#include "tools/lissim/lissimulator.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>

namespace {

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;

constexpr int kCycleMs = 60;
constexpr int kFinished = 20;

enum class Stop { Kill, Terminate, WriteLock };

class HostStops : public ::testing::TestWithParam<Stop> {
 protected:
  HostStops() {
    analysersim::SimulatorOptions options;
    options.cycleMs = kCycleMs;
    options.ackTimeoutMs = 300;
    options.maxSendAttempts = 1000;  // an unanswered message is kept until a host answers it
    options.carousel = DemoRun::carousel();
    analyser = std::make_unique<AnalyserSimulator>(options);
    lissim::SimulatorOptions lisOptions;
    lisOptions.receiverId = QStringLiteral("VARENLUX1000");
    lis = std::make_unique<lissim::LisSimulator>(lisOptions);
  }
  ~HostStops() override {
    for (auto& process : hosts) {
      if (process->state() != QProcess::NotRunning) process->kill();
      process->waitForFinished(10000);
    }
  }

  QString folder() const { return dir.filePath(QStringLiteral("data")); }
  QString mainDatabase() const { return QDir(folder()).filePath(QStringLiteral("VARENLUX1000.db")); }

  QProcess* startHost(const QStringList& extra) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), QDir(folder()).filePath(QStringLiteral("VARENLUX1000.ini")));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VL_HOST_PROGRAM),
                   QStringList{QStringLiteral("--data"), folder(), QStringLiteral("--device"), analyser->devicePath(),
                               QStringLiteral("--cycle-ms"), QString::number(kCycleMs), QStringLiteral("--lis-device"),
                               lis->devicePath(), QStringLiteral("--lis-drain-seconds"), QStringLiteral("20")} +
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
    return analyser->waitFor(
        [&](const analysersim::SimulatorState& s) {
          return QSet<int>(s.statusAcknowledged.begin(), s.statusAcknowledged.end()).size() >= messages;
        },
        60000);
  }
  // The LIS holds what it was sent and the host has booked it: nothing the stop could cut.
  bool lisSettled() {
    for (int i = 0; i < 400; ++i) {
      if (lis->state().lineQuiet &&
          scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0")) == 0)
        return true;
      QThread::msleep(50);
    }
    return false;
  }
  QString output(QProcess* process) { return QString::fromLocal8Bit(process->readAll()); }

  QTemporaryDir dir;
  std::unique_ptr<AnalyserSimulator> analyser;
  std::unique_ptr<lissim::LisSimulator> lis;
  std::vector<std::unique_ptr<QProcess>> hosts;
};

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

  QString firstLog;
  switch (GetParam()) {
    case Stop::Kill:
      first->kill();
      ASSERT_TRUE(first->waitForFinished(10000));
      firstLog = output(first);
      break;
    case Stop::Terminate:
      ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
      ASSERT_TRUE(first->waitForFinished(60000));
      firstLog = output(first);
      EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(first->exitCode(), 0) << firstLog.toStdString();
      break;
    case Stop::WriteLock: {
      // Another program holds the write lock for 7 s while the next message comes: the host cannot
      // store it, leaves it unanswered and stops.
      const auto other = platform::db::Connection::open(mainDatabase());
      other->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
      analyser->queueStatus(messages[given++]);
      QThread::msleep(7000);
      other->executeScript(QStringLiteral("COMMIT"));
      ASSERT_TRUE(first->waitForFinished(60000));
      firstLog = output(first);
      EXPECT_EQ(first->exitCode(), 7) << firstLog.toStdString();
      break;
    }
  }

  // A kill leaves the finished result whose screen event waited in the engine's record of the results
  // automatic sending has still to judge: the next start reads it there.
  if (GetParam() == Stop::Kill) EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")), 0);

  // Started again without the worklist; the rest of the run comes.
  QProcess* second = startHost({QStringLiteral("--silence-seconds"), QStringLiteral("5")});
  for (int i = given; i < messages.size(); ++i) analyser->queueStatus(messages[i]);
  ASSERT_TRUE(second->waitForFinished(240000));
  const QString secondLog = output(second);
  const QString logs = firstLog + QStringLiteral("\n--- started again ---\n") + secondLog;
  SCOPED_TRACE(logs.toStdString());
  ASSERT_TRUE(lisSettled());
  ASSERT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= %1").arg(kFinished)),
            finishedBeforeStop);

  // Every finished result went to the LIS exactly once: booked once, and as many deliveries as results.
  const QString sendable = QStringLiteral("Res_Status BETWEEN %1 AND 39").arg(kFinished);
  const int finished = scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1").arg(sendable));
  EXPECT_GT(finished, 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE %1 AND Res_LISSendCount = 1 AND Res_LISSendTag = 0")
                       .arg(sendable)),
            finished);
  EXPECT_EQ(lis->state().results.size(), finished);
  // Every finished result was judged, sent or not: the next start has nothing to read.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ResultAutoSendsDue")), 0);
  // Every finished patient and control sample printed exactly once, across both runs.
  QMap<QString, int> printed;
  static const QRegularExpression line(QStringLiteral("report printed: the .+? report of (sample [^\\s;,]+)"));
  for (auto match = line.globalMatch(logs); match.hasNext();) ++printed[match.next().captured(1)];  // adjustments aside
  const auto db = platform::db::Connection::open(mainDatabase());
  const int reportable =
      db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = %1 AND Sam_Type IN (1, 2)").arg(kFinished))
          .toInt();
  EXPECT_EQ(printed.size(), reportable);
  for (auto it = printed.begin(); it != printed.end(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status = %1 AND Sam_ID NOT IN "
                                      "(SELECT SAP_SamplesID FROM SampleAutoPrints)")
                           .arg(kFinished))
                .toInt(),
            0);
  // A clean stop printed what it held; after a kill the next start prints it and the event log says so.
  // (The host stopped for the lock may still print it while the message it cannot store goes by: either
  // way once.)
  if (GetParam() != Stop::WriteLock) {
    const bool late = GetParam() == Stop::Kill;
    EXPECT_EQ(secondLog.contains(QStringLiteral("automatic reports printed late")), late);
    EXPECT_EQ(secondLog.contains(QStringLiteral("warning 0x80047C08 HomeMain|PrintMissedReports")), late);
    const auto events = platform::db::Connection::open(QDir(folder()).filePath(QStringLiteral("VARENLUX1000Errors.db")));
    EXPECT_EQ(
        events->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source LIKE '%PrintMissedReports%'")).toInt() > 0,
        late);
  }
  // The end message counts from the database.
  static const QRegularExpression end(QStringLiteral("the main database holds (\\d+) finished results"));
  const auto held = end.match(secondLog);
  ASSERT_TRUE(held.hasMatch());
  EXPECT_EQ(held.captured(1).toInt(),
            scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status >= %1").arg(kFinished)));
  EXPECT_TRUE(secondLog.contains(QStringLiteral("0 still queued for it")));
}

INSTANTIATE_TEST_SUITE_P(Stops, HostStops, ::testing::Values(Stop::Kill, Stop::Terminate, Stop::WriteLock),
                         [](const ::testing::TestParamInfo<Stop>& info) {
                           switch (info.param) {
                             case Stop::Kill: return std::string("Killed");
                             case Stop::Terminate: return std::string("Terminated");
                             case Stop::WriteLock: return std::string("WriteLockedBySomeoneElse");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
