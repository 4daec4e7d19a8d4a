// A CUPS scheduler that takes a request and then never answers: a print gives up after the wait limit
// (VL_PRINT_SERVICE_WAIT shortens it here) with a printing error that names the queue and the silence,
// and the report stays owed.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <thread>

#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/printservicecut.h"
#include "platform/core/settingsstore.h"
#include "platform/reporting/testing/silentcupsscheduler.h"
#include "reports/docuforgeerrors.h"
#include "reports/reportmanager.h"
#include "reports/tests/reportfixture.h"

namespace docuforge {
namespace {

using reporting::testing::SilentCupsScheduler;
constexpr const char* kQueue = SilentCupsScheduler::kQueue;

TEST(SilentCupsScheduler, APrintGivesUpWithAPrintingErrorAndTheReportStaysOwed) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
  const int sample = data.patient(QStringLiteral("Silent"), 1, {1});
  SilentCupsScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(scheduler.port()));
  // Nothing of the machine's own choice of queue in the way.
  const platform::testing::EnvironmentVariable lpdest("LPDEST", kQueue);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "2");

  const std::optional<reporting::PrintDestination> chosen = reporting::PrinterChoice::current();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->kind, reporting::PrintDestination::Kind::Queue) << reporting::PrinterChoice::describe(*chosen).toStdString();
  ASSERT_EQ(chosen->name, QString::fromLatin1(kQueue));

  ReportManager manager;
  std::vector<int32_t> told;
  manager.SetSamplesWritten([&](globals::enumReportName, const std::vector<int32_t>& ids) { told = ids; });
  const platform::Error error =
      platform::testing::expectedError([&] { manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  EXPECT_TRUE(error.source().contains(QStringLiteral("printer queue VLSILENT: the printer service did not answer within 2 s")))
      << error.source().toStdString();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(scheduler.unanswered(), 1);  // the new job, given up on
}

// Silent to the question of the default queue as well: the choice of printer gives up on it and falls
// back to the folder "printouts", saying why.
TEST(SilentCupsScheduler, TheChoiceOfPrinterGivesUpAndFallsBackToPrintouts) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  SilentCupsScheduler scheduler(false);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const QByteArray address = "127.0.0.1:" + QByteArray::number(scheduler.port());
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", address);
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "1");

  const std::optional<reporting::PrintDestination> chosen = reporting::PrinterChoice::current();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->kind, reporting::PrintDestination::Kind::Folder);
  EXPECT_EQ(QFileInfo(chosen->name).fileName(), QStringLiteral("printouts"));
  EXPECT_TRUE(reporting::PrinterChoice::describe(*chosen).endsWith(
      QStringLiteral("(no printer queue: the printer service did not answer within 1 s (CUPS scheduler %1))").arg(QString::fromLatin1(address))))
      << reporting::PrinterChoice::describe(*chosen).toStdString();
  EXPECT_EQ(scheduler.unanswered(), 1);
}

// A stop's cut that comes while the service holds the question of the default queue: the choice has no
// printer, says the cut's reason and puts nothing into the folder "printouts", so the report stays owed
// (a silence of the service is no "no queue").
TEST(SilentCupsScheduler, ACutWhileTheServiceHoldsTheQuestionOfTheQueueLeavesNoPrinterAndNoFallback) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  SilentCupsScheduler scheduler(false);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  // A wait far longer than the test: only the cut ends the question.
  const platform::testing::EnvironmentVariable wait("VL_PRINT_SERVICE_WAIT", "600");
  const QString printouts = QFileInfo(platform::SettingsStore::filePath()).dir().filePath(QStringLiteral("printouts"));
  ASSERT_FALSE(QFileInfo::exists(printouts));

  const auto cut = std::make_shared<reporting::PrintServiceCut>();
  std::optional<reporting::PrintDestination> chosen;
  QString whyNone;
  std::thread asking([&] {
    const reporting::PrintServiceCut::Heeded heeded(cut);
    // Named as a window names its print: the cut says which print it kept from being made.
    const reporting::PrintServiceCut::Printing printing(QStringLiteral("the chart of TSH"));
    chosen = reporting::PrinterChoice::current(whyNone);
  });
  const QDeadlineTimer ceiling(240000);
  while (scheduler.unanswered() < 1 && !ceiling.hasExpired()) QThread::msleep(20);
  const bool held = scheduler.unanswered() >= 1;
  cut->cut(QStringLiteral("not printed: the host stopped"));
  asking.join();
  ASSERT_TRUE(held) << "the question never reached the service";
  EXPECT_FALSE(chosen.has_value()) << reporting::PrinterChoice::describe(*chosen).toStdString();
  EXPECT_TRUE(whyNone.endsWith(QStringLiteral("not printed: the host stopped"))) << whyNone.toStdString();
  EXPECT_TRUE(cut->heeded());
  EXPECT_EQ(cut->notPrinted(), QStringList{QStringLiteral("the chart of TSH")});
  EXPECT_FALSE(QFileInfo::exists(printouts));
}

// A stop's cut that comes before a report asks which printer: the report is not printed, and its failure
// names the default queue the program last found, as one whose job the cut ended does.
TEST(SilentCupsScheduler, AReportThatACutKeepsFromAskingForThePrinterNamesTheQueueLastFound) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
  const int sample = data.patient(QStringLiteral("Cut"), 1, {1});
  SilentCupsScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  const platform::testing::EnvironmentVariable lpdest("LPDEST", kQueue);
  const std::optional<reporting::PrintDestination> found = reporting::PrinterChoice::current();
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->name, QString::fromLatin1(kQueue));

  const auto cut = std::make_shared<reporting::PrintServiceCut>();
  cut->cut(QStringLiteral("not printed: the host stopped"));
  const reporting::PrintServiceCut::Heeded heeded(cut);
  ReportManager manager;
  const platform::Error error =
      platform::testing::expectedError([&] { manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0); });
  EXPECT_EQ(error.number(), kPrintingError);
  // A print that named nothing is "a print under way".
  EXPECT_EQ(cut->notPrinted(), QStringList{QStringLiteral("a print under way")});
  EXPECT_EQ(manager.LastFailure().toStdString(), "printer queue VLSILENT: not printed: the host stopped");
  EXPECT_TRUE(scheduler.printedJobs().isEmpty());
}

// A batch asks the print service which printer once, not once or twice a report: each question may
// take the service's whole wait. Each job still has its queue's state asked before it goes.
TEST(SilentCupsScheduler, ABatchAsksForThePrinterOnceAndEachReportIsOneJobNamedAfterItsSample) {
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
  std::vector<int> samples;
  for (int i = 1; i <= 3; ++i) samples.push_back(data.patient(QStringLiteral("Batch%1").arg(i), i, {1}));
  SilentCupsScheduler scheduler(true);
  ASSERT_GT(scheduler.port(), 0) << "no listener on 127.0.0.1";
  scheduler.takeJobs(true);
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", scheduler.address());
  const platform::testing::EnvironmentVariable lpdest("LPDEST", kQueue);
  // What one choice of printer, and one job, ask of the service.
  ASSERT_TRUE(reporting::PrinterChoice::current().has_value());
  const int choice = scheduler.questions();
  reporting::PrintQueue::submit(QString::fromLatin1(kQueue), QStringLiteral("probe"), QByteArray("%PDF-1.4\n%%EOF\n"));
  const int job = scheduler.questions() - choice;
  ASSERT_GT(choice, 0);

  ReportManager manager;
  manager.BeginBatch();
  for (const int sample : samples) manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
  manager.EndBatch();
  EXPECT_EQ(scheduler.printedJobs(), (QStringList{QStringLiteral("probe"), QStringLiteral("PatientLong-P-1"),
                                                  QStringLiteral("PatientLong-P-2"), QStringLiteral("PatientLong-P-3")}));
  EXPECT_EQ(scheduler.questions(), 2 * choice + 4 * job);
  ASSERT_TRUE(manager.LastDestination().has_value());
  EXPECT_EQ(reporting::PrinterChoice::describe(*manager.LastDestination()), QStringLiteral("printer queue VLSILENT"));

  // Outside a batch, one print asks once as well.
  manager.PrintReport(globals::PatientLong, samples.front(), nullptr, 0, 0);
  EXPECT_EQ(scheduler.questions(), 3 * choice + 5 * job);
}

}  // namespace
}  // namespace docuforge
