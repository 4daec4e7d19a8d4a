#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/errorcapture.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/reportoutput.h"
#include "reports/docuforgeerrors.h"

#include "reports/reportmanager.h"
#include "reports/tests/reportfixture.h"

namespace docuforge {
namespace {

// The jobs of the queue in one state ("completed", "not-completed"), a line each.
QStringList jobs(const char* which) {
  QProcess lpstat;
  lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QString::fromLatin1(which), QStringLiteral("-o")});
  lpstat.waitForFinished(60000);
  return QString::fromUtf8(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Whether the cupsd of the script (which holds no other jobs) counts every job done, that is until its
// backend has written and closed the file; waits for that, up to two minutes.
bool queueDone() {
  QElapsedTimer waited;
  waited.start();
  while (!(jobs("not-completed").isEmpty() && !jobs("completed").isEmpty()) && waited.elapsed() < 120000)
    QThread::msleep(100);
  return jobs("not-completed").isEmpty();
}

// The titles of the queue's jobs, oldest first.
QStringList jobTitles() {
  cups_job_t* list = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, "VLPDF", 0, CUPS_WHICHJOBS_ALL);
  QStringList titles;
  for (int i = 0; i < count; ++i) titles << QString::fromUtf8(list[i].title);
  cupsFreeJobs(count, list);
  return titles;
}

// Each job the queue lists, as the scheduler keeps it: what a failed look-up is read against.
std::string jobsSeen() {
  cups_job_t* list = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, "VLPDF", 0, CUPS_WHICHJOBS_ALL);
  std::string seen;
  for (int i = 0; i < count; ++i)
    seen += QStringLiteral("\n  job %1 \"%2\" of %3, state %4, made %5")
                .arg(list[i].id)
                .arg(QString::fromUtf8(list[i].title), QString::fromUtf8(list[i].user))
                .arg(int(list[i].state))
                .arg(qint64(list[i].creation_time))
                .toStdString();
  cupsFreeJobs(count, list);
  return seen;
}

// One of the CUPS administration commands on the queue of the script; true when it succeeded.
bool administer(const QString& command, const QStringList& arguments = {}) {
  QProcess process;
  process.start(command, QStringList(arguments) << QStringLiteral("VLPDF"));
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A queue put out of service for a scope and back in service after it, whatever happens in between.
class OutOfService {
 public:
  OutOfService(QString stop, QString start) : m_start(std::move(start)) {
    took = administer(stop, {QStringLiteral("-r"), QStringLiteral("out of paper for the test")});
  }
  ~OutOfService() { administer(m_start); }
  OutOfService(const OutOfService&) = delete;
  OutOfService& operator=(const OutOfService&) = delete;
  bool took = false;

 private:
  QString m_start;
};

// Run by cupsqueue_test.sh, which starts the cupsd, points CUPS_SERVER at it and names the folder
// cups-pdf writes to.
TEST(CupsQueueTest, AReportPrintsThroughTheDefaultQueueAndReadsBack) {
  const QString out = qEnvironmentVariable("VL_CUPS_OUT");
  if (out.isEmpty()) GTEST_SKIP() << "no cupsd of the test script";
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  // The files there before the print, with their times as the file system keeps them.
  QHash<QString, QDateTime> before;
  for (const QFileInfo& file : QDir(out).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
    before.insert(file.absoluteFilePath(), file.lastModified());
  ReportManager manager;
  QStringList told;  // the job's name, then its number once the queue gave it
  manager.SetPrintBeginning([&](globals::enumReportName, const std::vector<int32_t>&, const reporting::PrintDestination&,
                                const QString& name, std::optional<int> queueJob) {
    told << (queueJob ? QString::number(*queueJob) : name);
  });
  manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0);
  EXPECT_EQ(manager.lastPrintout(), QStringLiteral("VLPDF"));
  ASSERT_EQ(told.size(), 2);
  EXPECT_EQ(told[0], QStringLiteral("Control-C-31"));
  const int job = told[1].toInt();

  // The queue works on its own time.
  ASSERT_TRUE(queueDone()) << "the job is still in the queue";
  // Asked for by its number, the job is completed, whatever the scheduler lists of its name and time; a
  // number the queue never gave is unknown to it.
  QString whyUnknown;
  const std::optional<reporting::PrintQueue::Job> seen = reporting::PrintQueue::job(QStringLiteral("VLPDF"), job, whyUnknown);
  ASSERT_TRUE(seen.has_value()) << whyUnknown.toStdString();
  EXPECT_EQ(seen->state, reporting::PrintQueue::Job::State::Completed) << jobsSeen();
  const std::optional<reporting::PrintQueue::Job> never = reporting::PrintQueue::job(QStringLiteral("VLPDF"), job + 1000, whyUnknown);
  ASSERT_TRUE(never.has_value()) << whyUnknown.toStdString();
  EXPECT_EQ(never->state, reporting::PrintQueue::Job::State::Unknown);
  QString printed;
  for (const QFileInfo& file : QDir(out).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
    if (before.value(file.absoluteFilePath()) != file.lastModified() && file.size() > 0) printed = file.absoluteFilePath();
  ASSERT_FALSE(printed.isEmpty()) << "no PDF from the queue in " << out.toStdString();
  const QString keep = qEnvironmentVariable("VL_REPORT_KEEP");
  if (!keep.isEmpty()) QFile::copy(printed, QDir(keep).filePath(QStringLiteral("queue-") + QFileInfo(printed).fileName()));

  // The queue rewrites the PDF (PostScript and back), which loses the text layer, so the page is read
  // back as a picture: where the queue's page has ink, the report's own page has ink, cell by cell.
  constexpr int kDpi = 50;
  const QTemporaryDir rendered;
  ASSERT_TRUE(rendered.isValid());
  QProcess render;
  render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"),
                                            QStringLiteral("-singlefile"), printed, rendered.filePath(QStringLiteral("page"))});
  ASSERT_TRUE(render.waitForFinished(60000));
  const QImage fromQueue(rendered.filePath(QStringLiteral("page.pgm")));
  ASSERT_FALSE(fromQueue.isNull());
  const QImage own = reporting::ReportOutput::renderPage(manager.lastPrintedPages(), 0, kDpi);
  ASSERT_LE(std::abs(fromQueue.width() - own.width()), 2);
  ASSERT_LE(std::abs(fromQueue.height() - own.height()), 2);
  const int cell = 4;  // about 2 mm
  auto inkedCells = [&](const QImage& image) {
    QSet<int> cells;
    for (int y = 0; y < std::min(own.height(), fromQueue.height()); ++y)
      for (int x = 0; x < std::min(own.width(), fromQueue.width()); ++x)
        if (qGray(image.pixel(x, y)) < 200) cells.insert((y / cell) * 10000 + x / cell);
    return cells;
  };
  const QSet<int> queueInk = inkedCells(fromQueue);
  const QSet<int> ownInk = inkedCells(own);
  // Two rasterisers draw glyphs a little differently: a cell agrees when the other page has ink in it
  // or in a neighbouring cell.
  auto near = [](const QSet<int>& cells, int at) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (cells.contains(at + dy * 10000 + dx)) return true;
    return false;
  };
  auto agreeing = [&](const QSet<int>& from, const QSet<int>& in) {
    int count = 0;
    for (int at : from) count += near(in, at);
    return count;
  };
  EXPECT_GT(ownInk.size(), 200);
  EXPECT_GE(agreeing(ownInk, queueInk), ownInk.size() * 95 / 100) << "of " << ownInk.size() << " inked cells of the report";
  EXPECT_GE(agreeing(queueInk, ownInk), queueInk.size() * 95 / 100) << "of " << queueInk.size() << " inked cells of the queue's page";
  QFile::remove(printed);
}

// A queue that refuses jobs, or is stopped, takes no job: the report is a printing error that names the
// queue and its reason, its sample is not said printed, and once the queue is back in service the same
// report prints, as a job named after the report and its sample.
TEST(CupsQueueTest, ARefusingOrStoppedQueueIsAPrintingErrorAndTheReportPrintsOnceItIsBack) {
  if (qEnvironmentVariable("VL_CUPS_OUT").isEmpty()) GTEST_SKIP() << "no cupsd of the test script";
  const QDir out(qEnvironmentVariable("VL_CUPS_OUT"));
  const QStringList earlier = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  data.main().Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
  const struct {
    const char* name;
    const char* stop;
    const char* start;
    const char* says;
  } cases[] = {
      {"refusing", "cupsreject", "cupsaccept", "printer queue VLPDF does not accept jobs: out of paper for the test"},
      {"stopped", "cupsdisable", "cupsenable", "printer queue VLPDF is stopped: out of paper for the test"},
  };
  int cup = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int sample = data.patient(QStringLiteral("Queue"), cup, {1});
    const QString job = QStringLiteral("PatientLong-P-%1").arg(cup++);
    ReportManager manager;
    std::vector<int32_t> told;
    manager.SetSamplesWritten([&](globals::enumReportName, const std::vector<int32_t>& ids) { told = ids; });
    {
      OutOfService out(QString::fromLatin1(c.stop), QString::fromLatin1(c.start));
      ASSERT_TRUE(out.took);
      // What a start says of the queue.
      EXPECT_EQ(reporting::PrintQueue::refusal(QStringLiteral("VLPDF")).value_or(QString()), QString::fromLatin1(c.says));
      const QStringList before = jobTitles();
      const platform::Error error =
          platform::testing::expectedError([&] { manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0); });
      EXPECT_EQ(error.number(), kPrintingError);
      EXPECT_TRUE(error.source().contains(QString::fromLatin1(c.says))) << error.source().toStdString();
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(jobTitles(), before);
    }
    EXPECT_EQ(reporting::PrintQueue::refusal(QStringLiteral("VLPDF")), std::nullopt);
    manager.PrintReport(globals::PatientLong, sample, nullptr, 0, 0);
    EXPECT_EQ(told, std::vector<int32_t>{sample});
    EXPECT_EQ(manager.lastPrintout(), QStringLiteral("VLPDF"));
    ASSERT_FALSE(jobTitles().isEmpty());
    EXPECT_EQ(jobTitles().last(), job);
    // The next case's reason must not meet the end of this job, which clears the queue's message.
    ASSERT_TRUE(queueDone());
  }
  for (const QString& name : out.entryList({QStringLiteral("*.pdf")}, QDir::Files))
    if (!earlier.contains(name)) QFile::remove(out.filePath(name));
}

// With the scheduler gone a print is a failure that says so; the choice of printer then falls back to
// the folder "printouts" and says why.
TEST(CupsQueueTest, WithTheSchedulerGoneAPrintFailsAndTheChoiceFallsBackToPrintouts) {
  if (qEnvironmentVariable("VL_CUPS_OUT").isEmpty()) GTEST_SKIP() << "no cupsd of the test script";
  testing::ReportFixture data;
  testing::ReportFixture::setPath(QString::fromLatin1(reporting::PrinterChoice::kFolderKey), QString());
  ASSERT_EQ(reporting::PrinterChoice::current()->name, QStringLiteral("VLPDF"));
  const QTemporaryDir gone;
  const QString socket = gone.filePath(QStringLiteral("cups.sock"));
  const platform::testing::EnvironmentVariable server("CUPS_SERVER", socket.toUtf8());
  ReportManager manager;
  manager.PrintReport(globals::Control, data.control(), nullptr, 0, 0);  // to the fallback folder
  const platform::Error error =
      platform::testing::expectedError([&] { reporting::ReportOutput::print(manager.lastPrintedPages(), QStringLiteral("VLPDF")); });
  EXPECT_EQ(error.number(), reporting::KitError::OutputFailed);
  EXPECT_TRUE(error.description().startsWith(QStringLiteral("printer queue VLPDF: the CUPS scheduler %1 cannot be reached").arg(socket)))
      << error.description().toStdString();

  const std::optional<reporting::PrintDestination> fallback = reporting::PrinterChoice::current();
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->kind, reporting::PrintDestination::Kind::Folder);
  EXPECT_EQ(QFileInfo(fallback->name).fileName(), QStringLiteral("printouts"));
  EXPECT_TRUE(reporting::PrinterChoice::describe(*fallback)
                  .startsWith(QStringLiteral("PDF files in %1 (no printer queue: the CUPS scheduler %2 cannot be reached").arg(fallback->name, socket)))
      << reporting::PrinterChoice::describe(*fallback).toStdString();
  EXPECT_TRUE(manager.lastPrintout().startsWith(fallback->name + QLatin1Char('/'))) << manager.lastPrintout().toStdString();
}

}  // namespace
}  // namespace docuforge
