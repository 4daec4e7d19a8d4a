// The kit adjustment's age on the instrument road, the clock as a lab's PC has it: the simulated analyser
// plays the demonstration run on a pseudo-terminal and the host (proxy and home screen layer) stores and
// judges its results. The TSH kit was adjusted at a moment the test sets; the PC's clock reads a zone's
// local time (summer time and all) and moves on while the tubes incubate. Every TSH result (two controls,
// three patients) must carry the status that its analysis deserves, and the "Kit adjustment overdue"
// warning exactly when it is stored overdue.
#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "host/instrumentsession.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/namedstore.h"
#include "platform/db/connection.h"
#include "reports/reportmanagerfactory.h"
#include "tests/hostinprocess.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>

namespace {

using roadtest::RequestedReports;
using analysersim::AnalyserSimulator;
using analysersim::DemoRun;

constexpr int kKitTSH = 1;
constexpr int kTestTSH = 1;
const QString kOverdueWarning = QStringLiteral("warning 0x80047BFA");

class KitClockRoad : public ::testing::Test {
 protected:
  KitClockRoad() {
    platform::testing::nameEmptyStore(m_dir.filePath(QStringLiteral("settings.ini")));
    platform::Clock::setFixed(45950.25);
    data.prepare();
    docuforge::ReportManagerFactory::Install([] { return std::make_shared<RequestedReports>(); });
    // Each status message counts as a whole cycle, however fast the shortened run goes.
    frontdesk::HomeMain::setCycleClock([this] { return m_cycleClock += 30.0 / 86400.0; });
    // TSH is adjusted every 14 days; no kit expires in the years the rows visit.
    execute(QStringLiteral("UPDATE Tests SET Tests_CalibrationFreq = 14 WHERE Tests_ID = ?"), {kTestTSH});
    execute(QStringLiteral("UPDATE Kits SET Kits_ExpDate = 60000"));
  }
  ~KitClockRoad() override {
    frontdesk::HomeMain::setCycleClock({});
    docuforge::ReportManagerFactory::Install({});
    platform::Clock::reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  // The PC's clock in the zone reads the moment `utc` (seconds since the epoch).
  static double localOf(const QTimeZone& zone, qint64 utc) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(utc, zone);
    return platform::OleDate::fromDateTime(QDateTime(at.date(), at.time(), Qt::UTC));
  }
  static void setClock(const QTimeZone& zone, qint64 utc) {
    const double local = localOf(zone, utc);
    platform::Clock::setSource([local] { return local; });
    platform::Clock::setUtcSource([utc] { return utc; });
  }

  // The TSH kit adjusted (accepted, with the demo adjustment's slope and intercept) while the clock reads
  // `utc` in the zone, stamped by the database as every adjustment is.
  void adjustTSH(const QTimeZone& zone, qint64 utc) {
    setClock(zone, utc);
    execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate, "
                           "AdjHist_Slope, AdjHist_Intercept, AdjHist_AdjustorCPS) SELECT AdjHist_KitsID, 10, vl_now(), "
                           "AdjHist_Slope, AdjHist_Intercept, AdjHist_AdjustorCPS FROM AdjustmentHistories WHERE "
                           "AdjHist_KitsID = ? AND AdjHist_CalibrationStatus = 10 ORDER BY AdjHist_ID DESC LIMIT 1"),
            {kKitTSH});
  }

  // Plays the demonstration run; the clock reads `loading` (UTC) until every tube of the run is loaded
  // and `measuring` from then on. Answers the host's log.
  QStringList play(int runNumber, const QTimeZone& zone, qint64 loading, qint64 measuring) {
    const DemoRun run(runNumber);
    m_firstResultOfRun = database().scalar(QStringLiteral("SELECT COALESCE(MAX(Res_ID), 0) + 1 FROM Results")).toInt();
    AnalyserSimulator simulator(roadtest::quickAnalyser());
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
    host::DemoWorklist::add(data.mainDatabasePath(), run);

    // Read by the host's threads; moved on between the host's slices.
    auto loaded = std::make_shared<std::atomic<bool>>(false);
    const double localLoading = localOf(zone, loading), localMeasuring = localOf(zone, measuring);
    platform::Clock::setSource([=] { return loaded->load() ? localMeasuring : localLoading; });
    platform::Clock::setUtcSource([=] { return loaded->load() ? measuring : loading; });

    QStringList log;
    host::InstrumentSession host(roadtest::sessionOn(simulator.devicePath(), data), [&](const QString& line) { log << line; });
    const int outcome = roadtest::runUntilAnswered(host, simulator, run.statusMessages().size(), [&] {
      if (host.counts().resultsCreated >= run.testCount()) loaded->store(true);
    });
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    EXPECT_TRUE(loaded->load()) << "every tube of the run was loaded";
    EXPECT_EQ(host.counts().resultsFinished, run.testCount());
    return log;
  }

  // The TSH results of the run played last (two controls, three patients): their statuses.
  QList<int> tshStatuses() {
    QList<int> statuses;
    const QVariant text = database().scalar(
        QStringLiteral("SELECT group_concat(Res_Status, ' ') FROM (SELECT Res_Status FROM Results WHERE Res_KitsID = ? AND "
                       "Res_ID >= ? ORDER BY Res_ID)"),
        {kKitTSH, m_firstResultOfRun});
    for (const QString& status : text.toString().split(u' ', Qt::SkipEmptyParts)) statuses << status.toInt();
    return statuses;
  }
  // The "Kit adjustment overdue" warnings of the TSH kit the host said.
  static qsizetype tshOverdueWarnings(const QStringList& log) {
    qsizetype count = 0;
    for (const QString& line : log)
      if (line.contains(kOverdueWarning) && line.contains(QStringLiteral("[TSH "))) ++count;
    return count;
  }

  void execute(const QString& sql, const QVariantList& parameters = {}) { database().Execute(sql, parameters); }
  platform::db::Connection& database() {
    if (!m_db) m_db = platform::db::Connection::open(data.mainDatabasePath());
    return *m_db;
  }

  QTemporaryDir m_dir;
  host::DataFolder data{m_dir.filePath(QStringLiteral("data"))};
  double m_cycleClock = 45950.25;
  int m_firstResultOfRun = 0;
  std::shared_ptr<platform::db::Connection> m_db;
};

// Summer time ends in Berlin on 2026-10-25 at 01:00 UTC: 03:00 CEST becomes 02:00 CET. The kit adjusted at
// 02:40 CEST, its tubes loaded at 02:05 CET and measured at 02:10 CET, and at the same moments with the
// clock on UTC: the adjustment is half an hour old, valid, and no warning is said.
TEST_F(KitClockRoad, ResultsMeasuredInTheRepeatedHourAfterTheirAdjustmentAreValid) {
  const qint64 adjusted = 1792890000 - 20 * 60;  // 00:40 UTC
  int runNumber = 0;
  for (const QTimeZone& zone : {QTimeZone("Europe/Berlin"), QTimeZone::utc()}) {
    SCOPED_TRACE(zone.id().toStdString());
    ASSERT_TRUE(zone.isValid());
    adjustTSH(zone, adjusted);
    const QStringList log = play(++runNumber, zone, adjusted + 25 * 60, adjusted + 30 * 60);
    SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(tshStatuses(), (QList<int>{20, 20, 20, 20, 20}));
    EXPECT_EQ(tshOverdueWarnings(log), 0);
    EXPECT_TRUE(log.filter(QStringLiteral("0x800477C9")).isEmpty());
  }
}

// The adjustment's last valid day: tubes loaded at 23:59:32 of it and measured at 00:00:20 of the next.
// Each TSH result is stored overdue and has its warning, said once (at its analysis: its load was still
// on a valid day).
TEST_F(KitClockRoad, AResultStoredOverdueHasItsWarningThoughItsTubeWasLoadedOnAValidDay) {
  const QTimeZone utc = QTimeZone::utc();
  const qint64 lastDay = 1790000000 - 1790000000 % 86400;  // a midnight, UTC
  adjustTSH(utc, lastDay - 14 * 86400 + 10 * 3600);
  const QStringList log = play(1, utc, lastDay + 86400 - 28, lastDay + 86400 + 20);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(tshStatuses(), (QList<int>{32, 32, 32, 32, 32}));
  EXPECT_EQ(tshOverdueWarnings(log), 5);
}

}  // namespace
