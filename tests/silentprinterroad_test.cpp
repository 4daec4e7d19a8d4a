// The analyser's line while the printer service hangs: the host runs the demonstration on the simulated
// analyser with a CUPS scheduler on 127.0.0.1 that answers which queue is the default and then never
// answers a new job. Printing must not hold the thread that answers the analyser; the reports stay owed
// with the printing error, and are printed once, late, when the queue answers again.
#include "host/datafolder.h"
#include "host/demoworklist.h"
#include "host/instrumentsession.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "instrument/datatype.h"
#include "platform/core/testing/namedstore.h"
#include "platform/core/clock.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/db/connection.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/testing/silentcupsscheduler.h"
#include "schema/dueconditions.h"
#include "tests/hostinprocess.h"
#include "tests/roadwait.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>

namespace {

using analysersim::AnalyserSimulator;
using analysersim::DemoRun;
using reporting::testing::SilentCupsScheduler;
using Clock = std::chrono::steady_clock;

constexpr double kToday = 45950.25;  // a day on which every demo kit is valid
// How long the print waits for the silent scheduler, in seconds: the longest a print could hold the
// line if it ran on the line's thread. Long beside the analyser's cycle, so that a busy machine's pause
// between two messages is never taken for a print on the line's thread.
constexpr int kServiceWait = 20;
// Why a print that a stop cut short stays owed.
const QString kStopCut = QStringLiteral("not printed: the host stopped while the printer service had not answered for");

// When the host handled each of the analyser's status messages.
class HandledMessages : public platform::ISubscriber {
 public:
  bool OnPublisherEvent(int32_t, QVariant&) override {
    times.push_back(Clock::now());
    return true;
  }
  Clock::duration longestGap() const {
    Clock::duration longest{};
    for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
  }
  std::vector<Clock::time_point> times;
};

class SilentPrinterRoadTest : public ::testing::Test {
 protected:
  SilentPrinterRoadTest() {
    platform::testing::nameEmptyStore(m_dir.filePath(QStringLiteral("settings.ini")));
    platform::Clock::setFixed(kToday);
    data.prepare();
    // To the system's printer, not into a folder.
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
    frontdesk::HomeMain::setCycleClock([this] { return m_cycleClock += 30.0 / 86400.0; });
  }
  ~SilentPrinterRoadTest() override {
    frontdesk::HomeMain::setCycleClock({});
    platform::Clock::reset();
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  // One host on a simulator that plays `run` (none: the host starts and stops at run mode, once it has
  // said `printsAwaited` reports printed; or once `stopAt` holds); answers the host's outcome.
  int host(const DemoRun* run, QStringList& log, HandledMessages* handled = nullptr, int printsAwaited = 0,
           const std::function<bool()>& stopAt = {}) {
    AnalyserSimulator simulator(roadtest::quickAnalyser());
    if (run) {
      for (const auto& content : run->statusMessages()) simulator.queueStatus(content);
      host::DemoWorklist::add(data.mainDatabasePath(), *run);
    }
    host::SessionOptions session = roadtest::sessionOn(simulator.devicePath(), data);
    if (handled)
      session.newDataChannelReady = [handled](platform::IEventChannel& channel) { channel.Subscribe(handled, instrument::RawMessage); };
    host::InstrumentSession host(session, [&](const QString& line) { log << line; });
    // For as long as the analyser writes or has messages answered, the host handles them or says
    // something.
    const auto progress = [&] {
      const analysersim::SimulatorState state = simulator.state();
      return std::vector<qint64>{state.statusWrites, roadtest::answeredCount(state), host.counts().statusMessages, log.size()};
    };
    roadtest::StallWatch watch(progress());
    bool stalled = false;
    // Every message of the run handled by the host and answered (as the analyser counts answers, which
    // may run one message ahead of the host).
    const int outcome = host.run([&] {
      if (stopAt && stopAt()) return true;
      if (!run ? !log.filter(QStringLiteral("Run mode")).isEmpty() &&
                     log.filter(QStringLiteral("report printed: ")).size() >= printsAwaited
               : roadtest::answeredCount(simulator.state()) >= run->statusMessages().size() &&
                     host.counts().statusMessages >= run->statusMessages().size())
        return true;
      stalled = watch.stalled(progress());
      return stalled;
    });
    EXPECT_FALSE(stalled) << "the run stood still for " << roadtest::kStallMs << " ms: "
                          << roadtest::described(simulator.state()).toStdString() << "; the host handled "
                          << host.counts().statusMessages << " status messages; its last lines:\n"
                          << log.mid(std::max<qsizetype>(0, log.size() - 30)).join(QLatin1Char('\n')).toStdString();
    return outcome;
  }

  // The queue answers again: the next start prints each owed report once, saying why it is late
  // (matching `why`); answers the jobs printed.
  QStringList printedOnceAtTheNextStart(SilentCupsScheduler& scheduler, const QString& why) {
    scheduler.takeJobs(true);
    QStringList again;
    // Stopped once each owed report is printed, however long a busy machine takes to make them: a stop
    // sooner would leave some owed again, rightly, for the start after.
    EXPECT_EQ(host(nullptr, again, nullptr, owedReports()), host::InstrumentSession::kFinished);
    SCOPED_TRACE(again.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(owed(), 0);
    const QStringList printed = scheduler.printedJobs();
    EXPECT_FALSE(printed.isEmpty());
    EXPECT_EQ(QSet<QString>(printed.begin(), printed.end()).size(), printed.size()) << printed.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(again.filter(QStringLiteral("printed late")).filter(QRegularExpression(why)).isEmpty());
    return printed;
  }

  QVariant scalar(const QString& sql) { return platform::db::Connection::open(data.mainDatabasePath())->scalar(sql); }
  // Of those, the ones with a report of their own (the demonstration prints patients, controls and
  // adjustments; an adjustor sample has none, its adjustment's report is its print).
  int owedReports() {
    return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue CROSS JOIN Samples ON Sam_ID = SAPD_SamplesID "
                                 "WHERE %1 AND Sam_Type IN (1, 2)) + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue)")
                      .arg(schema::DueConditions::sampleOwedPrint()))
        .toInt();
  }
  // The samples and adjustments still owed their automatic print, and of those the ones that keep `why`.
  int owed() {
    return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue CROSS JOIN Samples ON Sam_ID = SAPD_SamplesID "
                                 "WHERE %1) + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue)")
                      .arg(schema::DueConditions::sampleOwedPrint()))
        .toInt();
  }
  // Those owed whose print was never tried: a stop left them waiting for the print thread.
  int owedUntried() {
    return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue CROSS JOIN Samples ON Sam_ID = SAPD_SamplesID "
                                 "WHERE %1 AND SAPD_PrintFailure IS NULL) + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue "
                                 "WHERE AAPD_PrintFailure IS NULL)")
                      .arg(schema::DueConditions::sampleOwedPrint()))
        .toInt();
  }
  int owedFor(const QString& why) {
    return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM SampleAutoPrintsDue CROSS JOIN Samples ON Sam_ID = SAPD_SamplesID "
                                 "WHERE %1 AND SAPD_PrintFailure LIKE '%%2%') + (SELECT COUNT(*) FROM AdjustmentAutoPrintsDue "
                                 "WHERE AAPD_PrintFailure LIKE '%%2%')")
                      .arg(schema::DueConditions::sampleOwedPrint(), why))
        .toInt();
  }

  QTemporaryDir m_dir;
  host::DataFolder data{m_dir.filePath(QStringLiteral("data"))};
  double m_cycleClock = kToday;
};

TEST_F(SilentPrinterRoadTest, TheLineIsAnsweredWhileAPrintWaitsAndTheOwedReportsPrintOnceWhenTheQueueAnswers) {
  SilentCupsScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  // Nothing of the machine's own choice of queue in the way.
  const platform::testing::EnvironmentVariable lpdest("LPDEST", SilentCupsScheduler::kQueue);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", QByteArray::number(kServiceWait));
  const QString silence = QStringLiteral("the printer service did not answer within %1 s").arg(kServiceWait);

  const DemoRun run(1);
  QStringList log;
  HandledMessages handled;
  EXPECT_EQ(host(&run, log, &handled), host::InstrumentSession::kFinished);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  ASSERT_GE(handled.times.size(), run.statusMessages().size());
  // The prints waited on the scheduler, each for the whole wait, but never on the line's thread.
  EXPECT_GT(scheduler.unanswered(), 0);
  EXPECT_LT(handled.longestGap(), std::chrono::seconds(kServiceWait))
      << std::chrono::duration_cast<std::chrono::milliseconds>(handled.longestGap()).count() << " ms without a status message handled";
  // Nothing counted as printed: every report owed, with why (the stop cut the one in hand short), or never
  // tried (the stop left those behind it).
  const int owedAfterRun = owed();
  EXPECT_GT(owedAfterRun, 0);
  EXPECT_EQ(owedFor(silence) + owedFor(kStopCut) + owedUntried(), owedAfterRun);
  EXPECT_TRUE(log.filter(QStringLiteral("report printed:")).isEmpty());
  EXPECT_TRUE(scheduler.printedJobs().isEmpty());

  // Started again owing them while the queue is still silent: the owed prints wait where the run's
  // wait, and the analyser is answered from its first message on (a start that printed them first
  // would wait the whole wait for each before answering).
  {
    const DemoRun next(2);
    QStringList second;
    HandledMessages handledNext;
    const auto started = Clock::now();
    EXPECT_EQ(host(&next, second, &handledNext), host::InstrumentSession::kFinished);
    SCOPED_TRACE(second.join(QLatin1Char('\n')).toStdString());
    ASSERT_GE(handledNext.times.size(), next.statusMessages().size());
    EXPECT_LT(handledNext.times.front() - started, std::chrono::seconds(kServiceWait))
        << std::chrono::duration_cast<std::chrono::milliseconds>(handledNext.times.front() - started).count()
        << " ms before the first status message was handled";
    EXPECT_LT(handledNext.longestGap(), std::chrono::seconds(kServiceWait));
    // Nothing printed: what was owed still is, with why, and this run's reports with it.
    EXPECT_GT(owed(), owedAfterRun);
    EXPECT_EQ(owedFor(silence) + owedFor(kStopCut) + owedUntried(), owed());
    EXPECT_TRUE(second.filter(QStringLiteral("printed late")).isEmpty());
    EXPECT_TRUE(scheduler.printedJobs().isEmpty());
  }

  const QStringList printed = printedOnceAtTheNextStart(scheduler, QStringLiteral("%1|%2").arg(silence, kStopCut));

  QStringList third;
  EXPECT_EQ(host(nullptr, third), host::InstrumentSession::kFinished);
  EXPECT_EQ(scheduler.printedJobs(), printed);
}

// A print service that holds every job for a minute: the stop gives the print in hand one bounded wait,
// then cuts it; it stays owed with why, those behind it stay owed untried, and the next start prints each
// once.
TEST_F(SilentPrinterRoadTest, AStopWaitsOnceForThePrintsAndLeavesWhatIsNotPrintedOwedWithWhy) {
  SilentCupsScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  const platform::testing::EnvironmentVariable lpdest("LPDEST", SilentCupsScheduler::kQueue);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "60");
  const QString silence = QStringLiteral("the printer service did not answer within 60 s");

  const DemoRun run(1);
  QStringList log;
  EXPECT_EQ(host(&run, log), host::InstrumentSession::kFinished);
  SCOPED_TRACE(log.join(QLatin1Char('\n')).toStdString());
  const int owedAfterRun = owed();
  EXPECT_GT(owedAfterRun, 0);
  // The print the stop found waiting was cut short, none waited its minute; those behind it were never
  // tried.
  EXPECT_GT(owedFor(kStopCut), 0);
  EXPECT_GT(owedUntried(), 0);
  EXPECT_EQ(owedFor(kStopCut) + owedFor(silence) + owedUntried(), owedAfterRun);
  EXPECT_TRUE(scheduler.printedJobs().isEmpty());

  printedOnceAtTheNextStart(scheduler, kStopCut);
}

// A stop during the start, once the late prints were handed to the print thread: the one in hand is cut
// at the stop's bound, those behind it are left untried; the next start prints each once.
TEST_F(SilentPrinterRoadTest, AStopDuringTheStartsLatePrintsLeavesThoseNotBegunToTheNextStart) {
  SilentCupsScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  const platform::testing::EnvironmentVariable lpdest("LPDEST", SilentCupsScheduler::kQueue);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "60");

  const DemoRun run(1);
  QStringList log;
  EXPECT_EQ(host(&run, log), host::InstrumentSession::kFinished);
  const int owedAfterRun = owed();
  ASSERT_GT(owedAfterRun, 2);

  // Asked between the late prints: the third question after the layer started comes after two of them.
  QStringList start;
  int asked = 0;
  EXPECT_EQ(host(nullptr, start, nullptr, 0,
                 [&] { return !start.filter(QStringLiteral("Home screen layer started")).isEmpty() && ++asked >= 3; }),
            host::InstrumentSession::kFinished);
  SCOPED_TRACE(start.join(QLatin1Char('\n')).toStdString());
  EXPECT_TRUE(start.filter(QStringLiteral("Run mode")).isEmpty());
  EXPECT_FALSE(start.filter(QRegularExpression(QStringLiteral("^.*Stopping: .*0 screen events and [1-9]\\d* steps of the "
                                                              "print thread that were still waiting did not fit in the "
                                                              "stop's 5 s and are left to the next start")))
                   .isEmpty());
  EXPECT_EQ(owed(), owedAfterRun);
  EXPECT_TRUE(scheduler.printedJobs().isEmpty());

  printedOnceAtTheNextStart(scheduler, kStopCut);
}

// A start asks the printer service where reports go and what state its queue is in, and waits for
// that a moment in all: a service that does not answer is said, and each print asks it again.
TEST_F(SilentPrinterRoadTest, AStartDoesNotWaitOnAPrinterServiceThatDoesNotAnswer) {
  SilentCupsScheduler scheduler(false);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "60");
  const QStringList said = data.prepare();
  EXPECT_TRUE(said.contains(QStringLiteral("printed reports go to the default printer queue as each print finds it (at "
                                           "start the printer service did not answer within 1000 ms)")))
      << said.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
