// The batch print window offscreen: its start and the batch limit setting, the three outcomes of
// Print (nothing, a batch to confirm, over the limit), the confirmation's answers and time-out, the
// all-dates range, a batch failing part-way (event log row, message, end), the PDF count through the
// real report writer, and a second copy of the program refused. Screenshots go to /tmp.
#include "programs/common/frmdaterange.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/windowshots.h"
#include "programs/common/frmmessage.h"
#include "programs/common/tests/cataloguewalk.h"
#include "programs/common/tests/heldprintchild.h"
#include "programs/reportbatch/batchprinterrors.h"
#include "programs/reportbatch/frmbulkpress.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/core/testing/fullfolder.h"
#include "platform/reporting/pdffile.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/testing/silentprintservice.h"
#include "reports/ireportmanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>

#include <unistd.h>

using namespace bulkpress;
using platform::OleDate;
using strongbox::testsupport::StrongboxTestDatabase;

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int argc = 1;
char programName[] = "bulkpress_tests";
char* argv[] = {programName, nullptr};

struct Printed {
  QStringList calls;
  int failAt = 0;
  // When set, the first report waits for it (a slow printer): `waited` tells whether it came.
  std::shared_future<void> gate;
  bool waited = false;
};

struct RecordingManager : docuforge::IReportManager {
  explicit RecordingManager(Printed& printed) : printed(printed) {}
  void PrintReport(globals::enumReportName report, int32_t id, const QVariantList*, double, double) override {
    if (printed.gate.valid() && printed.calls.isEmpty())
      printed.waited = printed.gate.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    if (printed.failAt > 0 && printed.calls.filter(QStringLiteral(":")).size() + 1 == printed.failAt)
      throw platform::Error(static_cast<int32_t>(0x80047A45u), QStringLiteral("ReportManager::PrintReport"), QStringLiteral("PRINTING ERROR"));
    printed.calls << QStringLiteral("%1:%2").arg(report).arg(id);
  }
  void FlushPatientBuffer() override { printed.calls << QStringLiteral("flush"); }
  // Where the writer would have printed.
  std::optional<reporting::PrintDestination> LastDestination() const override { return reporting::PrinterChoice::current(); }
  Printed& printed;
};

struct Reported {
  int32_t number;
  QString source, description;
};

class BatchWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
    platform::SettingsStore::remove(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"));
    kitId = db.scalar(QStringLiteral("SELECT MIN(Kits_ID) FROM Kits")).toInt();
    db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_ReportFormat = 1"));
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(reporting::PrinterChoice::kFolderKey), printFolder.path());
  }
  // What the window says after a whole batch into the print folder.
  QString printedIntoTheFolder(int count) const {
    return (count == 1 ? QStringLiteral("%1 report printed as a PDF file in the folder %2.")
                       : QStringLiteral("%1 reports printed as PDF files in the folder %2."))
        .arg(count)
        .arg(QDir::toNativeSeparators(QFileInfo(printFolder.path()).absoluteFilePath()));
  }
  std::unique_ptr<frmBulkpress> window() {
    frmBulkpress::Services services;
    services.makeReportManager = [this] { return std::make_unique<RecordingManager>(printed); };
    auto form = std::make_unique<frmBulkpress>(services);
    listen(*form);
    form->Load();
    form->show();
    return form;
  }
  // Records what the window reports as the program's ReportError would take it.
  void listen(frmBulkpress& form) {
    QObject::connect(&form, &frmBulkpress::fatalError, &form,
                     [this](int32_t number, const QString& source, const QString& description) {
                       reported.push_back({number, source, description});
                     });
  }
  // Finished patient samples analysed today.
  void patients(int count) {
    for (int i = 0; i < count; ++i) {
      const int32_t id = db.addSample(1, 20, static_cast<int16_t>(i + 1), QStringLiteral("BP%1").arg(i));
      const int32_t result = db.addResult(id, kitId, 20);
      db.execute(QStringLiteral("UPDATE Results SET Res_TimeAnalyzed = ? WHERE Res_ID = ?"), {today + (i + 1) / 86400.0, result});
    }
  }
  QString messageText(frmBulkpress& form) {
    return form.message() ? form.message()->findChild<QLabel*>(QStringLiteral("lblTitle"))->text() : QString();
  }
  int printedReports() const { return printed.calls.filter(QStringLiteral(":")).size(); }
  // Answers the confirmation with OK and waits while the batch prints on its worker thread.
  static void confirm(frmBulkpress& form) {
    QSignalSpy finished(&form, &frmBulkpress::printFinished);
    form.message()->SScmdAction_Click(0);
    if (form.isPrinting()) {
      ASSERT_TRUE(finished.wait(120000));
    }
  }

  // Three accepted adjustments printed through the real report writer into the folder.
  void printThreeAdjustments(const QString& folder) {
    frmBulkpress form;
    askToPrintThreeAdjustments(form, folder);
    confirm(form);
  }
  // The same up to the confirmation; an empty folder prints where the printer choice says.
  void askToPrintThreeAdjustments(frmBulkpress& form, const QString& folder) {
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("PATH_TO_REPORTS"), QStringLiteral(VL_REPORT_LAYOUTS "/"));
    platform::SettingsStore::setValue(QStringLiteral("Paths"), QString::fromLatin1(reporting::PrinterChoice::kFolderKey), folder);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM AdjustorSamples")).toInt() == 0)
      for (int history : {8, 9, 10})
        db.execute(QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID, AS_AdjustmentHistoriesID) VALUES (0, ?)"), {history});
    listen(form);
    form.Load();
    form.SSpnlResultChoice_Click(3);
    double start = OleDate::fromParts(1900, 1, 1), end = OleDate::fromParts(2099, 12, 31);
    bool all = true;
    form.SelectionCompleted(start, end, all);
    form.SScmdPrint_Click();
    EXPECT_EQ(form.ids(), (std::vector<int32_t>{8, 9, 10}));
  }

  static QStringList pdfsIn(const QString& folder) { return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden); }

  StrongboxTestDatabase db;
  QTemporaryDir printFolder;
  Printed printed;
  std::vector<Reported> reported;
  int kitId = 0;
  const double today = StrongboxTestDatabase::kFixedNow - 0.25;
};

TEST_F(BatchWindow, ReadsTheBatchLimitFromTheSettings) {
  const std::pair<const char*, int> cases[] = {{nullptr, 300}, {"", 300}, {"abc", 300}, {"5", 5}, {"0", 0}, {"-3", -3}};
  for (const auto& [value, limit] : cases) {
    SCOPED_TRACE(value ? value : "(missing)");
    if (value) platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QString::fromLatin1(value));
    EXPECT_EQ(window()->maxRecords(), limit);
  }
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QStringLiteral("40000"));
  window();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].number, kBatchPrintError);
  EXPECT_TRUE(reported[0].source.endsWith(QStringLiteral("|frmBulkpress::Form_Load"))) << reported[0].source.toStdString();
}

TEST_F(BatchWindow, SaysSoWhenNothingIsFoundAndPrintsNothing) {
  auto form = window();
  EXPECT_EQ(form->resultType(), 1);
  EXPECT_DOUBLE_EQ(form->startDate(), today);
  form->SScmdPrint_Click();
  EXPECT_EQ(form->batchState(), 0);
  EXPECT_EQ(messageText(*form), QStringLiteral("No results found in the selected range."));
  EXPECT_EQ(form->message()->timer().interval(), 5000);
  EXPECT_FALSE(form->isEnabled());
  form->message()->SScmdAction_Click(0);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(printedReports(), 0);
}

TEST_F(BatchWindow, PrintsABatchOfTheLimitAfterConfirmation) {
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QStringLiteral("4"));
  patients(4);
  auto form = window();
  form->resize(900, 420);
  form->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-batchprint-window.png")));
  form->SScmdPrint_Click();
  EXPECT_EQ(form->batchState(), 1);
  EXPECT_EQ(messageText(*form), QStringLiteral("Batch print: patient reports found: 4"));
  // The confirmation cancels by itself after 5 s and counts the seconds down.
  QLabel* timeLeft = form->message()->timeLeftLabel();
  EXPECT_TRUE(timeLeft->isVisible());
  const int seconds = form->message()->secondsLeft();
  EXPECT_GE(seconds, 1);
  EXPECT_LE(seconds, 5);
  const QString cancel = form->message()->findChild<QPushButton*>(QStringLiteral("SScmdAction1"))->text();
  EXPECT_EQ(timeLeft->text(), QStringLiteral("%1 in %2 s").arg(cancel).arg(seconds));
  form->message()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-batchprint-confirm.png")));
  confirm(*form);
  EXPECT_EQ(printedReports(), 4);
  // The window says how many it printed, and where.
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblPrintStatus"))->text(), printedIntoTheFolder(4));
  EXPECT_EQ(printed.calls.first(), QStringLiteral("%1:%2").arg(globals::PatientLong).arg(form->ids().front()));
  EXPECT_TRUE(form->isEnabled());
  // A second Print reads the batch again from the start.
  form->SScmdPrint_Click();
  EXPECT_EQ(form->ids().size(), 4u);
}

TEST_F(BatchWindow, ABatchPrintsOffTheWindowsThreadCountingTheReports) {
  patients(3);
  std::promise<void> loopTurned;
  printed.gate = loopTurned.get_future().share();
  auto form = window();
  form->SScmdPrint_Click();
  QSignalSpy counts(form.get(), &frmBulkpress::reportsPrinted);
  QSignalSpy finished(form.get(), &frmBulkpress::printFinished);
  form->message()->SScmdAction_Click(0);
  ASSERT_TRUE(form->isPrinting());
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblPrintStatus"))->text(), QStringLiteral("Printing 3 reports"));
  EXPECT_FALSE(form->isEnabled());  // every window off: no second batch meanwhile
  EXPECT_TRUE(form->findChild<QProgressBar*>(QStringLiteral("pbPrint"))->isVisible());
  QTimer::singleShot(0, [&] { loopTurned.set_value(); });
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_TRUE(printed.waited);
  EXPECT_EQ(printedReports(), 3);
  ASSERT_EQ(counts.size(), 3);
  EXPECT_EQ(counts.last().at(0).toInt(), 3);
  EXPECT_EQ(counts.last().at(1).toInt(), 3);
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblPrintStatus"))->text(), printedIntoTheFolder(3));
  common::testsupport::shootAtScreenSizes(*form, QStringLiteral("vl-batchprint-window"));
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(reported.empty());
}

TEST_F(BatchWindow, RefusesABatchOverTheLimitAndAnUnansweredConfirmation) {
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QStringLiteral("3"));
  patients(4);
  auto form = window();
  form->SScmdPrint_Click();
  EXPECT_EQ(form->batchState(), 2);
  EXPECT_EQ(messageText(*form), QStringLiteral("Batch print: patient reports exceed the limit of 3.  Please choose a smaller range."));
  form->message()->SScmdAction_Click(0);
  EXPECT_EQ(printedReports(), 0);

  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QStringLiteral("10"));
  auto second = window();
  second->SScmdPrint_Click();
  EXPECT_EQ(second->batchState(), 1);
  second->message()->tmrMessage_Timer();  // 5 s without an answer: Cancel
  EXPECT_EQ(printedReports(), 0);
  EXPECT_TRUE(second->isEnabled());
}

// After a batch was printed, each later Print clears the line at once and, when it prints nothing,
// says so: the line never shows what an earlier Print did.
TEST_F(BatchWindow, EachPrintSaysWhatItDidNothingPrintedIncluded) {
  patients(4);
  auto form = window();
  auto* status = form->findChild<QLabel*>(QStringLiteral("lblPrintStatus"));
  const struct {
    const char* name;
    int kind;                                    // the result kind chosen before Print
    std::function<void(frmBulkpress&)> answer;  // what becomes of the message
    QString said;
  } cases[] = {
      {"confirmation cancelled", 1, [](frmBulkpress& f) { f.message()->SScmdAction_Click(1); },
       QStringLiteral("Nothing printed: the batch was cancelled.")},
      {"confirmation timed out", 1, [](frmBulkpress& f) { f.message()->tmrMessage_Timer(); },
       QStringLiteral("Nothing printed: the question timed out without an answer.")},
      {"no results", 2, [](frmBulkpress& f) { f.message()->tmrMessage_Timer(); },
       QStringLiteral("Nothing printed: no results found in the selected range.")},
      // The window manager's close (title bar, Alt+F4) answers as Cancel, or as the notice's OK; the next
      // Print of the loop shows that the window is usable again.
      {"confirmation closed", 1, [](frmBulkpress& f) { EXPECT_TRUE(f.message()->close()); },
       QStringLiteral("Nothing printed: the batch was cancelled.")},
      {"notice closed", 2, [](frmBulkpress& f) { EXPECT_TRUE(f.message()->close()); },
       QStringLiteral("Nothing printed: no results found in the selected range.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->SSpnlResultChoice_Click(1);
    form->SScmdPrint_Click();
    confirm(*form);
    ASSERT_EQ(status->text().toStdString(), printedIntoTheFolder(4).toStdString());
    form->SSpnlResultChoice_Click(c.kind);
    form->SScmdPrint_Click();
    ASSERT_NE(form->message(), nullptr);
    EXPECT_EQ(status->text().toStdString(), "") << "while the message is open";
    c.answer(*form);
    EXPECT_EQ(status->text().toStdString(), c.said.toStdString());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(form->message()->isVisible());
    for (const char* button : {"SScmdPrint", "SScmdClose"}) {
      auto* control = form->findChild<QWidget*>(QString::fromLatin1(button));
      ASSERT_NE(control, nullptr) << button;
      EXPECT_TRUE(control->isEnabled()) << button;
    }
  }
  EXPECT_EQ(printedReports(), 4 * 5);
  common::testsupport::shootAtScreenSizes(*form, QStringLiteral("vl-batchprint-nothing-printed"));

  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QStringLiteral("3"));
  auto limited = window();
  limited->SScmdPrint_Click();
  limited->message()->SScmdAction_Click(0);
  EXPECT_EQ(limited->findChild<QLabel*>(QStringLiteral("lblPrintStatus"))->text(),
            QStringLiteral("Nothing printed: the reports found exceed the limit of 3."));
  EXPECT_EQ(printedReports(), 4 * 5);
}

// Read in German and in French, every text the window, its messages and its status line show is a text
// of the catalogue (or data: numbers, the print folder).
TEST_F(BatchWindow, EveryTextItShowsIsACatalogueTextInGermanAndInFrench) {
  patients(2);
  for (const int32_t language : common::testsupport::kWalkedLanguages) {
    SCOPED_TRACE(language);
    const common::testsupport::SpokenLanguage spoken(language);
    const common::testsupport::CatalogueWalk walk(language, {QDir::toNativeSeparators(QFileInfo(printFolder.path()).absoluteFilePath())});
    const auto strangers = [&](QWidget& shown) { return walk.said(shown); };
    auto form = window();
    EXPECT_EQ(strangers(*form), "");
    const struct {
      int kind;
      std::function<void(frmBulkpress&)> answer;
    } prints[] = {{1, [](frmBulkpress& f) { f.message()->tmrMessage_Timer(); }},
                  {1, [](frmBulkpress& f) { f.message()->SScmdAction_Click(1); }},
                  {2, [](frmBulkpress& f) { f.message()->SScmdAction_Click(0); }},
                  {1, [](frmBulkpress& f) { confirm(f); }}};
    for (const auto& p : prints) {
      form->SSpnlResultChoice_Click(p.kind);
      form->SScmdPrint_Click();
      ASSERT_NE(form->message(), nullptr);
      EXPECT_EQ(strangers(*form->message()), "");
      p.answer(*form);
      EXPECT_EQ(strangers(*form), "");
    }
  }
}

// Every box and form of the window is the window's own: a child of it, window modal (above it, taking
// its input while open), itself enabled while the window is greyed, and the modal widget of the moment.
TEST_F(BatchWindow, TheMessagesAndTheRangeFormBelongToTheWindow) {
  patients(4);
  auto form = window();
  const auto belongs = [&](QWidget* box, QWidget* owner, const char* button) {
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), owner);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(owner->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    auto* answer = box->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(answer, nullptr) << button;
    EXPECT_TRUE(answer->isEnabled()) << button;
  };
  const struct {
    const char* name;
    int kind;
  } prints[] = {{"confirmation", 1}, {"no results", 2}};
  for (const auto& p : prints) {
    SCOPED_TRACE(p.name);
    form->SSpnlResultChoice_Click(p.kind);
    form->SScmdPrint_Click();
    belongs(form->message(), form.get(), "SScmdAction0");
    form->message()->tmrMessage_Timer();
    EXPECT_TRUE(form->isEnabled());
  }
  {
    SCOPED_TRACE("date and time range");
    form->SScmdDateTime_Click();
    common::frmDateRange* range = form->dateRange();
    belongs(range, form.get(), "SScmdOK");
    // The form's own message about a range left empty belongs to the form in its turn.
    range->pnlDateRange_Click(0);
    range->setLabels(QString(), QString(), QString(), QString());
    range->SScmdOK_Click();
    belongs(range->message(), range, "SScmdAction0");
    range->message()->SScmdAction_Click(0);
    EXPECT_TRUE(range->isEnabled());
    range->SScmdCancel_Click();
    EXPECT_TRUE(form->isEnabled());
  }
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("BATCH_PRINT_MAX_RECS"), QStringLiteral("3"));
  auto limited = window();
  {
    SCOPED_TRACE("over the limit");
    limited->SScmdPrint_Click();
    belongs(limited->message(), limited.get(), "SScmdAction0");
    limited->message()->SScmdAction_Click(0);
  }
}

TEST_F(BatchWindow, TheAllDatesRangeOpensTheFormEmpty) {
  auto form = window();
  form->SScmdDateTime_Click();
  ASSERT_NE(form->dateRange(), nullptr);
  EXPECT_FALSE(form->isEnabled());
  form->dateRange()->pnlDateRange_Click(2);
  form->dateRange()->SScmdOK_Click();
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblDateTimeRangeSelected"))->text(), QStringLiteral("All"));
  EXPECT_DOUBLE_EQ(form->startDate(), OleDate::fromParts(1900, 1, 1));
  form->SScmdDateTime_Click();
  EXPECT_EQ(form->dateRange()->findChild<QLabel*>(QStringLiteral("lblFromDate"))->text(), QString());
  form->dateRange()->SScmdCancel_Click();
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(BatchWindow, ABatchFailingPartWayIsLoggedAndEndsTheProgram) {
  patients(3);
  printed.failAt = 2;
  auto form = window();
  form->SScmdPrint_Click();
  confirm(*form);
  EXPECT_EQ(printedReports(), 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].number, kBatchPrintError);
  EXPECT_TRUE(reported[0].description.startsWith(QStringLiteral("PRINTING ERROR (1 of 3 reports were printed)")))
      << reported[0].description.toStdString();
  EXPECT_TRUE(reported[0].source.endsWith(QStringLiteral("|frmBulkpress::PrintReports|frmBulkpress::m_frmMessage_ButtonPressed")));
  auto errors = platform::db::Connection::open(db.errorsPath());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT AdditionalString FROM ZEPErrors WHERE Number = ?"), {kBatchPrintStopped}).toString(),
            QStringLiteral("1 of 3 reports were printed: PRINTING ERROR"));
}

// A print service that takes the question of the default queue and never answers: the batch asks it
// once, on the worker, so the window answers at once after OK; the reports go to the folder
// "printouts" and the window says why.
TEST_F(BatchWindow, APrintServiceThatDoesNotAnswerIsAskedOnceOffTheWindowsThreadAndTheWindowSaysWhyTheFolder) {
  const reporting::testing::SilentPrintService service;
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  const QString printouts = service.printouts();
  frmBulkpress form;
  askToPrintThreeAdjustments(form, QString());
  QSignalSpy finished(&form, &frmBulkpress::printFinished);
  const auto clicked = std::chrono::steady_clock::now();
  form.message()->SScmdAction_Click(0);
  // The window's thread did not wait on the silent service.
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(2));
  EXPECT_TRUE(form.isPrinting());
  ASSERT_TRUE(finished.wait(120000));
  ASSERT_TRUE(reported.empty()) << reported[0].description.toStdString();
  EXPECT_EQ(service.scheduler().unanswered(), 1);
  EXPECT_EQ(pdfsIn(printouts).size(), 3);
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblPrintStatus"))->text().toStdString(),
            (QStringLiteral("3 reports printed as PDF files in the folder ") + QDir::toNativeSeparators(printouts) + service.why() +
             QLatin1Char('.'))
                .toStdString());
}

// The program's end while its batch waits on a print service that holds the job: the batch window
// started and ended as vl-batchprint is (ProgramStart), printing three reports, and ended by its window
// closed or by SIGTERM (its buttons wait for the batch's end). The end cuts the print's wait and says
// which print was not made. Run as a child process of the test below.
constexpr const char* kPrintEndChild = "VL_BATCHPRINT_PRINT_END_CHILD";
constexpr const char* kPrintHeld = "the batch is held by the print service";

TEST_F(BatchWindow, PrintEndChild) {
  if (!common::testsupport::isSignalledChild(kPrintEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  const reporting::testing::SilentPrintService& service = common::testsupport::heldPrintService();
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  common::ProgramStart start({QStringLiteral("vl-batchprint"), QStringLiteral("Batch Print"), QString()});
  ASSERT_EQ(common::testsupport::startProgram(start), common::ProgramStart::kDone);
  int code = -1;
  {
    frmBulkpress form;
    form.show();
    askToPrintThreeAdjustments(form, QString());
    form.message()->SScmdAction_Click(0);
    ASSERT_TRUE(common::testsupport::sayReadyOnceHeld(service, kPrintHeld));
    common::testsupport::endOnceRunning(form, [&form] { form.SScmdClose_Click(); });
    code = start.exec();
  }
  EXPECT_EQ(code, common::ProgramStart::kDone);
  // What the event log keeps of the cut batch, said for the parent to read.
  auto errors = platform::db::Connection::open(db.errorsPath());
  std::fprintf(stderr, "event log: %s\n",
               qPrintable(errors->scalar(QStringLiteral("SELECT AdditionalString FROM ZEPErrors WHERE Number = ?"), {kBatchPrintStopped})
                              .toString()));
}

TEST(BatchEnd, EveryEndDuringABatchHeldByTheServiceEndsTheProgramAtOnceWithTheBatchNotPrinted) {
  using common::testsupport::EndBy;
  common::testsupport::expectEveryEndCutsThePrint(kPrintEndChild, QStringLiteral("BatchWindow.PrintEndChild"), kPrintHeld,
                                                  QStringLiteral("the batch of 3 reports"), QStringLiteral("Batch Print was asked to end"),
                                                  {EndBy::LastWindowClosed, EndBy::Signal, EndBy::HangUp},
                                                  [](const common::testsupport::SignalledChild& child) {
                                                    EXPECT_TRUE(child.output.contains(
                                                        QStringLiteral("event log: 0 of 3 reports were printed")))
                                                        << child.output.toStdString();
                                                  });
}

TEST_F(BatchWindow, PrintsOnePdfPerAdjustmentThroughTheReportWriter) {
  QTemporaryDir printFolder;
  printThreeAdjustments(printFolder.path());
  ASSERT_TRUE(reported.empty()) << reported[0].description.toStdString();
  EXPECT_EQ(pdfsIn(printFolder.path()).size(), 3);
}

// Room for one report of three: the batch stops at the second, says how many were printed and why,
// and leaves the one whole PDF and no partial one. With room again the batch prints all three.
TEST_F(BatchWindow, ABatchIntoAFolderWithTooLittleRoomCountsWhatWasPrinted) {
  platform::testing::FullFolder full(1 << 20);
  printThreeAdjustments(full.path());
  ASSERT_TRUE(reported.empty()) << reported[0].description.toStdString();
  qint64 largest = 0;
  for (const QString& name : pdfsIn(full.path())) {
    largest = std::max(largest, QFileInfo(full.filePath(name)).size());
    QFile::remove(full.filePath(name));
  }
  ASSERT_GT(largest, 0);
  full.leaveRoom(largest + largest / 3);
  printThreeAdjustments(full.path());
  ASSERT_EQ(reported.size(), 1u);
  // The box and the event log name the file that could not be written and why.
  const QRegularExpression failed(QStringLiteral("^PRINTING ERROR: (%1/[^ ]+\\.pdf) cannot be written: the disk is full "
                                                 "\\(1 of 3 reports were printed\\)$")
                                      .arg(QRegularExpression::escape(full.path())));
  const QRegularExpressionMatch match = failed.match(reported[0].description);
  ASSERT_TRUE(match.hasMatch()) << reported[0].description.toStdString();
  EXPECT_FALSE(QFile::exists(match.captured(1)));
  auto errors = platform::db::Connection::open(db.errorsPath());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT AdditionalString FROM ZEPErrors WHERE Number = ? ORDER BY rowid DESC LIMIT 1"),
                           {kBatchPrintStopped}).toString(),
            QStringLiteral("1 of 3 reports were printed: PRINTING ERROR: %1 cannot be written: the disk is full").arg(match.captured(1)));
  const QStringList left = full.entries();
  ASSERT_EQ(left.size(), 1) << left.join(QLatin1Char(' ')).toStdString();
  QFile pdf(full.filePath(left.first()));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(reporting::PdfFile::isComplete(pdf.readAll()));

  full.free();
  reported.clear();
  printThreeAdjustments(full.path());
  EXPECT_TRUE(reported.empty()) << reported[0].description.toStdString();
  EXPECT_EQ(pdfsIn(full.path()).size(), 4);
}

TEST(BatchPrintProgram, RefusesASecondCopyAndAnUnknownOption) {
  StrongboxTestDatabase db;
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_ERRORSDB"), db.errorsPath());
  QTemporaryDir folder;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), folder.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess unknown;
  unknown.setProcessEnvironment(env);
  unknown.start(QStringLiteral(VL_BATCHPRINT_PROGRAM), {QStringLiteral("--all")});
  ASSERT_TRUE(unknown.waitForFinished(30000));
  EXPECT_EQ(unknown.exitCode(), 2);
  EXPECT_TRUE(unknown.readAllStandardError().contains("Usage:"));

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(VL_BATCHPRINT_PROGRAM), {});
  ASSERT_TRUE(first.waitForStarted());
  const QString lock = folder.filePath(QStringLiteral("vl-batchprint-%1.lock").arg(::getuid()));
  for (int i = 0; i < 600 && !QFile::exists(lock); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(lock));
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(VL_BATCHPRINT_PROGRAM), {});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 3);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
