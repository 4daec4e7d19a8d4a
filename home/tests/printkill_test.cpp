// A host killed between a report's print and the note of it: the report, complete where it went (a PDF
// in the print folder, a job the printer queue took), is found there at the next start and noted, never
// printed a second time; one the kill cut before it was complete is printed. Each report kind, on a
// print folder and on a printer queue. The host runs in a child process whose print thread is killed
// (SIGKILL) the moment the report is complete, before the report writer returns to HomeMain. A queue's
// job is asked for by the number the queue gave it: the reports of a kind go out under one name here,
// as reports of one kind and sample can, and the scheduler of these tests answers a job's state and
// number of documents alone, as Debian 12's does a while after a job completed. The PrintKillOnCupsTest
// cases run against a real cupsd (reports/tests/cupsqueue_test.sh starts it; without it they skip).
#include "home/tests/homefixture.h"

#include "home/frontdeskerror.h"
#include "platform/reporting/printqueue.h"
#include "platform/reporting/reportoutput.h"
#include "platform/reporting/testing/silentcupsscheduler.h"
#include "platform/core/testing/environmentvariable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace frontdesk::testing {
namespace {

using reporting::PrintDestination;
using JobState = reporting::PrintQueue::Job::State;

// The scheduler the test script started, if any (the fixture points CUPS_SERVER at its own).
const QByteArray kScriptsScheduler = qgetenv("CUPS_SERVER");

// Writes each report as a one-page PDF where `destination` says, through ReportOutput as the report
// writer does, telling HomeMain the name it goes under first (and on a queue the job's number once the
// queue gave it); a short patient sample waits for the page's flush. With `killAt`, the process is
// killed at that point of a print.
class WritingReportManager : public IHomeReportManager {
 public:
  enum class Kill { Never, BeforeItIsWritten, OnceTheQueueNumberedIt, OnceItIsComplete };
  PrintDestination destination;
  Kill killAt = Kill::Never;
  std::atomic<int> printed{0};
  std::atomic<int> asked{0};  // the reports asked for, printed or not
  std::vector<int> queueJobs;  // the numbers the queue gave, in order

  void NumberOfCycles(int16_t, int16_t) override {}
  void PrintReport(globals::enumReportName report, int32_t record, double, double) override {
    ++asked;
    if (report == globals::PatientShort || report == globals::PatientZEP) {
      m_page.push_back(record);
      return;
    }
    send(report, {record});
  }
  void TimerUpdate() override {}
  void FlushPatientBuffer() override {
    if (m_page.empty()) return;
    const std::vector<int32_t> page = std::exchange(m_page, {});
    send(globals::PatientShort, page);
    if (m_written) m_written(globals::PatientShort, page);
  }
  void SetSamplesWritten(SamplesWritten listener) override { m_written = std::move(listener); }
  void SetSamplesNotWritten(SamplesNotWritten) override {}
  void SetPrintBeginning(PrintBeginning listener) override { m_beginning = std::move(listener); }
  QString LastFailure() const override { return {}; }

 private:
  void send(globals::enumReportName report, const std::vector<int32_t>& keys) {
    reporting::PageModel model;
    model.title = QStringLiteral("Report%1").arg(static_cast<int>(report));
    model.pages.emplace_back();
    // Every report of a kind under one name: nothing may be found by its name.
    reporting::ReportOutput::send(model, destination, QString(), [&](const QString& name, std::optional<int> queueJob) {
      if (m_beginning) m_beginning(report, keys, destination, name, queueJob);
      if (queueJob) queueJobs.push_back(*queueJob);
      if (killAt == (queueJob ? Kill::OnceTheQueueNumberedIt : Kill::BeforeItIsWritten)) ::raise(SIGKILL);
    });
    // Complete where it went; HomeMain has not heard so yet.
    if (killAt == Kill::OnceItIsComplete) ::raise(SIGKILL);
    ++printed;
  }

  std::vector<int32_t> m_page;
  SamplesWritten m_written;
  PrintBeginning m_beginning;
};

class PrintKillTest : public HomeFixture {
 public:
  enum class Report { PatientLong, Control, Adjustor, PatientShort };
  enum class Where { Folder, Queue };

 protected:
  PrintKillTest() {
    HomeReportManagerMaker::Install([this] {
      m_writer = std::make_shared<WritingReportManager>();
      m_writer->destination = m_where == Where::Folder
                                  ? PrintDestination{PrintDestination::Kind::Folder, m_folder.path(), QString()}
                                  : PrintDestination{PrintDestination::Kind::Queue, m_queue, QString()};
      m_writer->killAt = m_killAt;
      return m_writer;
    });
    m_scheduler.takeJobs(true);
  }

  // The reports printed where they go, by name.
  QStringList printouts() const {
    if (m_where == Where::Queue) return m_scheduler.printedJobs();
    return QDir(m_folder.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
  }

  // The record owed its print: a finished sample of the report's kind, or an adjustment.
  int32_t owedRecord(Report report) {
    execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ZEPModeOn = 0, IC_AutoPrintPat = -1, IC_AutoPrintCtl = -1, "
                           "IC_AutoPrintAdj = -1, IC_ReportFormat = %1")
                .arg(report == Report::PatientShort ? 0 : 1));
    if (report == Report::Adjustor) {
      execute(QStringLiteral("INSERT INTO AdjustmentHistories (AdjHist_KitsID, AdjHist_CalibrationStatus) VALUES (5, 10)"));
      return scalar(QStringLiteral("SELECT MAX(AdjHist_ID) FROM AdjustmentHistories")).toInt();
    }
    return db.addSample(report == Report::Control ? globals::SAMPLE_CONTROL : globals::SAMPLE_PATIENT, 20, 1, QStringLiteral("KILLED"));
  }

  // Whether the record's print is noted (no longer owed).
  bool noted(Report report, int32_t record) {
    if (report == Report::Adjustor)
      return scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustmentAutoPrintsDue WHERE AAPD_AdjustmentHistoriesID = ?"), {record})
                 .toInt() == 0;
    return scalar(QStringLiteral("SELECT COUNT(*) FROM SampleAutoPrints WHERE SAP_SamplesID = ?"), {record}).toInt() == 1;
  }

  // In a child process: a host whose print thread prints the record's report and is killed where
  // `killAt` says. Answers whether the child was killed so.
  bool printAndKill(Report report, int32_t record) {
    m_killAt = WritingReportManager::Kill::Never;
    const WritingReportManager::Kill killAt = m_killAtNext;
    const pid_t child = ::fork();
    if (child == 0) {
      m_killAt = killAt;
      makeHome(globals::STANDARD_MODE, true);
      if (report == Report::Adjustor) {
        int32_t adjustment = record;
        static_cast<reckoner::IMainEvents&>(*home).AdjustmentComplete(adjustment);
      } else {
        globals::typeSampleInfo sample;
        sample.lSampleID = record;
        sample.enSampleType = report == Report::Control ? globals::SAMPLE_CONTROL : globals::SAMPLE_PATIENT;
        static_cast<reckoner::IMainEvents&>(*home).SampleComplete(sample);
      }
      advanceSeconds(30);
      reagentVolume(0, 150);  // the cycle hands the print over
      // The short page is written at the stop.
      if (report == Report::PatientShort) {
        home->DestroyHomeMain();
        home.reset();
      }
      const QDeadlineTimer ceiling(std::chrono::minutes(2));
      while (!ceiling.hasExpired()) QThread::msleep(10);
      ::_exit(3);  // never killed
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The queue stopped (as cupsdisable stops it), or started again.
  virtual void stopQueue(bool stopped) { m_scheduler.stopQueue(stopped); }

  // One cycle of the analyser: it hands over what finished and takes up what the print thread did.
  void nextCycle() {
    advanceSeconds(30);
    reagentVolume(0, 150);
  }

  // Until `holds` answers true, a cycle every 10 ms; false after two minutes.
  bool cycleUntil(const std::function<bool()>& holds) {
    const QDeadlineTimer ceiling(std::chrono::minutes(2));
    while (!holds()) {
      if (ceiling.hasExpired()) return false;
      QThread::msleep(10);
      nextCycle();
    }
    return true;
  }

  // The queue stopped, a control report's print fails during the run and the report is owed with why.
  // Answers the control's record (0 when its failure was never noted).
  int32_t failedOnTheStoppedQueue() {
    m_where = Where::Queue;
    const int32_t record = owedRecord(Report::Control);
    makeHome(globals::STANDARD_MODE, true);
    stopQueue(true);
    globals::typeSampleInfo sample;
    sample.lSampleID = record;
    sample.enSampleType = globals::SAMPLE_CONTROL;
    static_cast<reckoner::IMainEvents&>(*home).SampleComplete(sample);
    const QString failure = QStringLiteral("SELECT SAPD_PrintFailure FROM SampleAutoPrintsDue WHERE SAPD_SamplesID = ?");
    if (!cycleUntil([&] { return !scalar(failure, {record}).isNull(); })) {
      ADD_FAILURE() << errors.errorLines().join('\n').toStdString();
      return 0;
    }
    EXPECT_TRUE(scalar(failure, {record}).toString().contains(QStringLiteral("printer queue %1 is stopped").arg(m_queue)))
        << scalar(failure, {record}).toString().toStdString();
    EXPECT_EQ(m_writer->printed.load(), 0);
    return record;
  }

  // A control report that fails on the stopped queue during the run is owed with why; once the queue is
  // started again the run prints it at a later cycle, once, and the next start has nothing left to print.
  void printedOnceTheQueueTakesJobsAgain() {
    const auto startedAgain = qScopeGuard([this] { stopQueue(false); });
    const int32_t record = failedOnTheStoppedQueue();
    ASSERT_GT(record, 0);

    stopQueue(false);
    ASSERT_TRUE(cycleUntil([&] { return errors.hasError(FrontdeskError::ReportPrintedLateAfterFailure); }))
        << errors.errorLines().join('\n').toStdString();
    EXPECT_TRUE(noted(Report::Control, record));
    EXPECT_EQ(m_writer->printed.load(), 1);
    const auto late = errors.errors(FrontdeskError::ReportPrintedLateAfterFailure);
    ASSERT_EQ(late.size(), 1u) << errors.errorLines().join('\n').toStdString();
    EXPECT_TRUE(late.front().AdditionalString.contains(QStringLiteral("is stopped"))) << late.front().AdditionalString.toStdString();
    // More cycles print it no more.
    for (int i = 0; i < 3; ++i) nextCycle();
    home->DestroyHomeMain();
    home.reset();
    EXPECT_EQ(m_writer->printed.load(), 1);

    makeHome(globals::STANDARD_MODE, true);
    EXPECT_EQ(home->PrintMissedReports(), 0);
    EXPECT_EQ(m_writer->printed.load(), 0);
    home->DestroyHomeMain();
    home.reset();
  }

  QTemporaryDir m_folder;
  reporting::testing::SilentCupsScheduler m_scheduler{true};
  platform::testing::EnvironmentVariable m_server{"CUPS_SERVER", m_scheduler.address()};
  QString m_queue = QString::fromLatin1(m_scheduler.kQueue);
  Where m_where = Where::Folder;
  WritingReportManager::Kill m_killAt = WritingReportManager::Kill::Never;
  WritingReportManager::Kill m_killAtNext = WritingReportManager::Kill::OnceItIsComplete;
  std::shared_ptr<WritingReportManager> m_writer;
};

const char* nameOf(PrintKillTest::Report report) {
  switch (report) {
    case PrintKillTest::Report::PatientLong: return "patient report";
    case PrintKillTest::Report::Control: return "control report";
    case PrintKillTest::Report::Adjustor: return "adjustor report";
    case PrintKillTest::Report::PatientShort: return "short patient page";
  }
  return "";
}

TEST_F(PrintKillTest, AReportCompleteWhereItWentWhenAKillCutItsNoteIsFoundThereAndNeverPrintedAgain) {
  ASSERT_GT(m_scheduler.port(), 0);
  for (const Where where : {Where::Folder, Where::Queue}) {
    for (const Report report : {Report::PatientLong, Report::Control, Report::Adjustor, Report::PatientShort}) {
      SCOPED_TRACE(std::string(nameOf(report)) + (where == Where::Folder ? " in a print folder" : " on a printer queue"));
      m_where = where;
      const QStringList before = printouts();
      const int32_t record = owedRecord(report);
      ASSERT_TRUE(printAndKill(report, record));
      // Complete where it went, the note cut by the kill.
      const QStringList afterTheKill = printouts();
      ASSERT_EQ(afterTheKill.size(), before.size() + 1);
      EXPECT_FALSE(noted(report, record));

      errors.clear();
      makeHome(globals::STANDARD_MODE, true);
      EXPECT_EQ(home->PrintMissedReports(), 0);
      EXPECT_EQ(m_writer->printed.load(), 0);
      EXPECT_EQ(printouts(), afterTheKill);
      EXPECT_TRUE(noted(report, record));
      const auto found = errors.errors(FrontdeskError::ReportFoundPrinted);
      ASSERT_EQ(found.size(), 1u) << errors.errorLines().join('\n').toStdString();
      EXPECT_TRUE(found.front().AdditionalString.contains(QStringLiteral("%1 %2: found printed as ")
                                                              .arg(report == Report::Adjustor ? "adjustment" : "sample")
                                                              .arg(record)))
          << found.front().AdditionalString.toStdString();
      EXPECT_TRUE(errors.errors(FrontdeskError::ReportPrintedLate).empty());
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AutoPrintsBegun")).toInt(), 0);
      home->DestroyHomeMain();
      home.reset();
    }
  }
}

TEST_F(PrintKillTest, AReportThatFailedOnAStoppedQueueIsPrintedOnceDuringTheRunOnceTheQueueTakesJobsAgain) {
  ASSERT_GT(m_scheduler.port(), 0);
  printedOnceTheQueueTakesJobsAgain();
}

// A report that failed on the stopped queue: each cycle while the queue stays stopped asks the queue
// whether it takes jobs, and tries nothing.
TEST_F(PrintKillTest, TheCyclesWhileTheQueueStaysStoppedAskItAndTryNothing) {
  ASSERT_GT(m_scheduler.port(), 0);
  const auto startedAgain = qScopeGuard([this] { stopQueue(false); });
  ASSERT_GT(failedOnTheStoppedQueue(), 0);
  ASSERT_EQ(m_writer->asked.load(), 1);
  // Three cycles' questions (the default queue, and its state) answered, or a report tried again.
  const int questions = m_scheduler.questions();
  ASSERT_TRUE(cycleUntil([&] { return m_scheduler.questions() >= questions + 6 || m_writer->asked.load() > 1; }));
  EXPECT_EQ(m_writer->asked.load(), 1);
  EXPECT_EQ(m_writer->printed.load(), 0);
  home->DestroyHomeMain();
  home.reset();
}

// Killed before the report was complete (a file never put in place, a job never handed over), or with
// its file cut since: nothing whole is found, and the next start prints it, once.
TEST_F(PrintKillTest, AReportAKillCutBeforeItWasCompleteIsPrintedAtTheNextStart) {
  ASSERT_GT(m_scheduler.port(), 0);
  const struct Case {
    const char* name;
    Where where;
    WritingReportManager::Kill kill;
    bool cutTheFile;
  } cases[] = {
      {"in a print folder, before it was written", Where::Folder, WritingReportManager::Kill::BeforeItIsWritten, false},
      {"on a printer queue, before the queue gave it a number", Where::Queue, WritingReportManager::Kill::BeforeItIsWritten, false},
      {"on a printer queue, once the queue numbered its job and before its document went", Where::Queue,
       WritingReportManager::Kill::OnceTheQueueNumberedIt, false},
      {"in a print folder, its file cut since", Where::Folder, WritingReportManager::Kill::OnceItIsComplete, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_where = c.where;
    m_killAtNext = c.kill;
    const QStringList before = printouts();
    const int32_t record = owedRecord(Report::PatientLong);
    ASSERT_TRUE(printAndKill(Report::PatientLong, record));
    QStringList afterTheKill = printouts();
    if (c.cutTheFile) {
      ASSERT_EQ(afterTheKill.size(), before.size() + 1);
      const QString path = QDir(m_folder.path()).filePath(afterTheKill.last());
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.resize(file.size() / 2));
    } else {
      ASSERT_EQ(afterTheKill, before);
    }
    EXPECT_FALSE(noted(Report::PatientLong, record));

    errors.clear();
    makeHome(globals::STANDARD_MODE, true);
    EXPECT_EQ(home->PrintMissedReports(), 1);
    EXPECT_EQ(m_writer->printed.load(), 1);
    EXPECT_EQ(printouts().size(), afterTheKill.size() + 1);
    EXPECT_TRUE(noted(Report::PatientLong, record));
    EXPECT_TRUE(errors.errors(FrontdeskError::ReportFoundPrinted).empty());
    EXPECT_EQ(errors.errors(FrontdeskError::ReportPrintedLate).size(), 1u);
    home->DestroyHomeMain();
    home.reset();
  }
}

// The same on the real queue VLPDF of the cupsd that reports/tests/cupsqueue_test.sh starts.
class PrintKillOnCupsTest : public PrintKillTest {
 protected:
  PrintKillOnCupsTest() {
    m_queue = QStringLiteral("VLPDF");
    m_where = Where::Queue;
  }
  static bool onCups() { return !qEnvironmentVariable("VL_CUPS_OUT").isEmpty(); }

  // The number the queue gave the record's print, as its note of the print begun keeps it.
  QVariant notedJob(Report report, int32_t record) {
    return scalar(QStringLiteral("SELECT APB_JobID FROM AutoPrintsBegun WHERE APB_Kind = ? AND APB_Key = ?"),
                  {report == Report::Adjustor ? 1 : 0, record});
  }

  // Job `job` of the queue once the queue is done with it (completed, cancelled, aborted, or held
  // without a document, which never prints); as it stands after two minutes at most.
  reporting::PrintQueue::Job jobOnceDone(int job) {
    const QDeadlineTimer ceiling(std::chrono::minutes(2));
    for (;;) {
      QString whyUnknown;
      const std::optional<reporting::PrintQueue::Job> seen = reporting::PrintQueue::job(m_queue, job, whyUnknown);
      if ((seen && (seen->state != JobState::Waiting || seen->documents <= 0)) || ceiling.hasExpired()) {
        EXPECT_TRUE(seen.has_value()) << whyUnknown.toStdString();
        return seen.value_or(reporting::PrintQueue::Job{});
      }
      QThread::msleep(100);
    }
  }

  // As a lab's command stops it: cupsdisable, and cupsenable to start it again.
  void stopQueue(bool stopped) override {
    ASSERT_EQ(QProcess::execute(QLatin1String(stopped ? "cupsdisable" : "cupsenable"), {m_queue}), 0);
  }

  platform::testing::EnvironmentVariable m_realServer{"CUPS_SERVER", kScriptsScheduler};
};

TEST_F(PrintKillOnCupsTest, AReportThatFailedOnTheQueueCupsdisableStoppedIsPrintedOnceDuringTheRunAfterCupsenable) {
  if (!onCups()) GTEST_SKIP() << "no cupsd of the test script";
  printedOnceTheQueueTakesJobsAgain();
}

// A short page killed once the queue had numbered its job and before its document went, then another
// short page of the same name printed on that queue: the next start asks the queue for the first job
// by its number, finds it holding no document and prints the page. Each page printed once.
TEST_F(PrintKillOnCupsTest, AShortPageKilledBeforeTheQueueTookItIsPrintedOnceThoughAPageOfItsNamePrintedSince) {
  if (!onCups()) GTEST_SKIP() << "no cupsd of the test script";
  m_killAtNext = WritingReportManager::Kill::OnceTheQueueNumberedIt;
  const int32_t first = owedRecord(Report::PatientShort);
  ASSERT_TRUE(printAndKill(Report::PatientShort, first));
  const QVariant killed = notedJob(Report::PatientShort, first);
  ASSERT_FALSE(killed.isNull());

  // The next short page, under the same name, goes out whole and prints.
  int second = 0;
  reporting::PageModel page;
  page.title = QStringLiteral("Report%1").arg(static_cast<int>(globals::PatientShort));
  page.pages.emplace_back();
  reporting::ReportOutput::send(page, PrintDestination{PrintDestination::Kind::Queue, m_queue, QString()}, QString(),
                                [&](const QString&, std::optional<int> queueJob) { second = queueJob.value_or(second); });
  ASSERT_GT(second, 0);
  EXPECT_EQ(jobOnceDone(second).state, JobState::Completed);

  errors.clear();
  makeHome(globals::STANDARD_MODE, true);
  EXPECT_EQ(home->PrintMissedReports(), 1);
  EXPECT_EQ(m_writer->printed.load(), 1);
  ASSERT_EQ(m_writer->queueJobs.size(), 1u);
  EXPECT_EQ(jobOnceDone(m_writer->queueJobs.front()).state, JobState::Completed);
  EXPECT_TRUE(noted(Report::PatientShort, first));
  EXPECT_TRUE(errors.errors(FrontdeskError::ReportFoundPrinted).empty()) << errors.errorLines().join('\n').toStdString();
  EXPECT_EQ(errors.errors(FrontdeskError::ReportPrintedLate).size(), 1u);
  // The killed job never printed.
  const reporting::PrintQueue::Job cut = jobOnceDone(killed.toInt());
  EXPECT_NE(cut.state, JobState::Completed);
  EXPECT_LE(cut.documents, 0);
  home->DestroyHomeMain();
  home.reset();
  // Not left held in the queue.
  QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("%1-%2").arg(m_queue).arg(killed.toInt())});
}

// A report whose job the queue completed before the kill, asked for by its number (however the
// scheduler lists a completed job), is found printed and not printed again.
TEST_F(PrintKillOnCupsTest, AReportWhoseJobCompletedBeforeTheKillIsNotPrintedAgain) {
  if (!onCups()) GTEST_SKIP() << "no cupsd of the test script";
  for (const Report report : {Report::PatientLong, Report::PatientShort}) {
    SCOPED_TRACE(nameOf(report));
    const int32_t record = owedRecord(report);
    ASSERT_TRUE(printAndKill(report, record));
    const QVariant job = notedJob(report, record);
    ASSERT_FALSE(job.isNull());
    EXPECT_EQ(jobOnceDone(job.toInt()).state, JobState::Completed);
    EXPECT_FALSE(noted(report, record));

    errors.clear();
    makeHome(globals::STANDARD_MODE, true);
    EXPECT_EQ(home->PrintMissedReports(), 0);
    EXPECT_EQ(m_writer->printed.load(), 0);
    EXPECT_TRUE(noted(report, record));
    const auto found = errors.errors(FrontdeskError::ReportFoundPrinted);
    ASSERT_EQ(found.size(), 1u) << errors.errorLines().join('\n').toStdString();
    EXPECT_TRUE(found.front().AdditionalString.contains(QStringLiteral("(job %1) in printer queue VLPDF").arg(job.toInt())))
        << found.front().AdditionalString.toStdString();
    home->DestroyHomeMain();
    home.reset();
  }
}

}  // namespace
}  // namespace frontdesk::testing
