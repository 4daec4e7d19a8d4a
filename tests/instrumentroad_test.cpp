// The whole instrument road: the simulated analyser plays the demonstration run on a pseudo-terminal,
// the host runs proxy and home screen layer on it, and line faults are shown along the way. Every
// sample's results must be stored once, with dose and status, the controls judged, the adjustment
// computed and the finished samples printed.
#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "host/instrumentsession.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "reports/reportmanagerfactory.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <map>

namespace {

// The road ends at the report writer's door: its requests are counted here, while the pages themselves
// (layouts, printer, a GUI application for fonts) are the report writer's own tests.
class RequestedReports : public docuforge::IReportManager {
 public:
  void PrintReport(globals::enumReportName, int32_t, const QVariantList*, double, double) override {}
};

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;
using analysersim::Fault;

constexpr double kToday = 45950.25;  // a day on which every demo kit is valid

class InstrumentRoadTest : public ::testing::Test {
 protected:
  InstrumentRoadTest() {
    qputenv(platform::SettingsStore::kLocationVariable, m_dir.filePath(QStringLiteral("settings.ini")).toUtf8());
    platform::Clock::setFixed(kToday);
    data.prepare();
    docuforge::ReportManagerFactory::Install([] { return std::make_shared<RequestedReports>(); });
    // Each status message counts as a whole cycle, however fast the shortened run goes.
    frontdesk::HomeMain::setCycleClock([this] { return m_cycleClock += 30.0 / 86400.0; });
  }
  ~InstrumentRoadTest() override {
    frontdesk::HomeMain::setCycleClock({});
    docuforge::ReportManagerFactory::Install({});
    platform::Clock::reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  // Plays the run; `faults` are shown on the status messages with those numbers (1 is the first).
  // The analyser's cycle sets the pace: a run without faults may go faster.
  host::SessionCounts play(const DemoRun& run, const std::map<int, Fault>& faults, QStringList& log, int cycleMs = 40) {
    analysersim::SimulatorOptions options;
    options.cycleMs = cycleMs;
    options.ackTimeoutMs = 300;
    options.carousel = DemoRun::carousel();
    AnalyserSimulator simulator(options);
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    host::DemoWorklist::add(data.mainDatabasePath(), run);

    host::SessionOptions session;
    session.devicePath = simulator.devicePath();
    session.errorsDatabasePath = data.errorsDatabasePath();
    session.languagesDatabasePath = data.languagesDatabasePath();
    session.userId = QStringLiteral("e2e");
    session.silenceSeconds = 20;
    host::InstrumentSession host(session, [&](const QString& line) { log << line; });
    auto pending = faults;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    const int messages = static_cast<int>(run.statusMessages().size());
    const int outcome = host.run([&] {
      const analysersim::SimulatorState state = simulator.state();
      if (!pending.empty() && state.statusWrites + 1 >= pending.begin()->first) {
        simulator.injectFault(pending.begin()->second);
        pending.erase(pending.begin());
      }
      const QSet<int> answered(state.statusAcknowledged.begin(), state.statusAcknowledged.end());
      return answered.size() >= messages || std::chrono::steady_clock::now() > deadline;
    });
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    return host.counts();
  }

  QVariant scalar(const QString& sql, const QVariantList& parameters = {}) {
    return database().scalar(sql, parameters);
  }
  platform::db::Connection& database() {
    if (!m_db) m_db = platform::db::Connection::open(data.mainDatabasePath());
    return *m_db;
  }

  QTemporaryDir m_dir;
  host::DataFolder data{m_dir.filePath(QStringLiteral("data"))};
  double m_cycleClock = kToday;
  std::shared_ptr<platform::db::Connection> m_db;
};

TEST_F(InstrumentRoadTest, TheDemoRunReachesStoredJudgedAndPrintedResultsThroughLineFaults) {
  const DemoRun run(1);
  // Faults while the results are read (from message 60 on) and while tubes are loaded.
  const std::map<int, Fault> faults{{9, Fault::Split},         {12, Fault::Noise},      {61, Fault::Repeat},
                                    {63, Fault::Lose},         {65, Fault::BadChecksum}, {67, Fault::Joined},
                                    {70, Fault::SequenceGap}, {73, Fault::Noise}};
  QStringList log;
  const host::SessionCounts counts = play(run, faults, log);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());

  // Every tube has exactly one result row, finished with a dose.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), run.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20 OR Res_Status >= 40")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Type <> 3 AND Res_CalcAnswer = -999")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples WHERE Sam_Status <> 20")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Samples")).toInt(), run.samples().size());
  // The controls are judged, the adjustment accepted, the ratios paired.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QCEvaluation")).toInt(), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT AdjHist_CalibrationStatus FROM AdjustmentHistories WHERE AdjHist_KitsID = 5 "
                                  "ORDER BY AdjHist_ID DESC LIMIT 1"))
                .toInt(),
            10);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RatioResults")).toInt(), 3);
  // Screen events: every result and sample once; the adjustor report, two controls and three patients print.
  EXPECT_EQ(counts.resultsCreated, run.testCount());
  EXPECT_EQ(counts.resultsFinished, run.testCount());
  EXPECT_EQ(counts.samplesFinished, run.samples().size());
  EXPECT_EQ(counts.adjustmentsFinished, 1);
  EXPECT_EQ(counts.reportsPrinted, 6);
  // Every status message is stored raw (a refused one as it came, before it was sent again).
  EXPECT_GE(scalar(QStringLiteral("SELECT COUNT(*) FROM RawData")).toInt(), run.statusMessages().size());
  // The faults did reach the proxy: a message that failed its check and a gap were asked again.
  EXPECT_FALSE(log.filter(QStringLiteral("error 0x80047761")).isEmpty());
  EXPECT_FALSE(log.filter(QStringLiteral("error 0x80047768")).isEmpty());
  // The result list shows each result with its own test's units.
  const QStringList tpsa = log.filter(QStringLiteral(", TPSA "));
  EXPECT_EQ(tpsa.size(), 3);
  for (const QString& line : tpsa) EXPECT_TRUE(line.endsWith(QStringLiteral("ug/L"))) << line.toStdString();
  // The analyser's plan never leaves a cup at the transfer point nor interrupts the adjustor's replicates.
  EXPECT_TRUE(log.filter(QStringLiteral("error 0x80047C02")).isEmpty());
  EXPECT_TRUE(log.filter(QStringLiteral("error 0x80047BFF")).isEmpty());
  // The error events went into the event log.
  const auto errors = platform::db::Connection::open(data.errorsDatabasePath());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors")).toInt(), counts.errorEvents);
}

TEST_F(InstrumentRoadTest, ASecondRunAddsItsOwnSamplesAndKeepsTheFirst) {
  QStringList log;
  const DemoRun first(1), second(2);
  play(first, {}, log, 30);
  const int afterFirst = scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt();
  play(second, {}, log, 30);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(afterFirst, first.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results")).toInt(), first.testCount() + second.testCount());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_Status < 20")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT Res_SamplesID) FROM Results")).toInt(),
            first.samples().size() + second.samples().size());
}

}  // namespace
