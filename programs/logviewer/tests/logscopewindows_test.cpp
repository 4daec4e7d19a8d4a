// The event log viewer's windows offscreen: the selection window's start, panels, range and number
// checks; the password window (right, three wrong entries, cancelled, none set) through a verifier of
// the test and through the real hash, with every wrong entry logged and the growing wait; the event
// list's load (off the window's thread, kept while the list is open), paging, sort, sideways step and
// printed PDF; the print off the window's thread (the window live meanwhile, a second print and Close
// refused, the notice or the failure's file and reason at the end), and its one question of a silent
// print service asked off the window's thread; the program without its event log ending at once.
// Screenshots go to /tmp.
#include "programs/common/digitsonly.h"
#include "programs/common/frmdaterange.h"
#include "programs/common/middleelidedlabel.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/windowshots.h"
#include "programs/logviewer/detailpassword.h"
#include "programs/logviewer/frmeventlogexe.h"
#include "programs/logviewer/frmlogscope.h"
#include "programs/logviewer/frmpassword.h"
#include "programs/logviewer/logviewererrors.h"
#include "programs/logviewer/viewermessages.h"
#include "programs/common/tests/widgettestapp.h"
#include "programs/common/tests/cataloguewalk.h"
#include "programs/common/programstart.h"
#include "programs/common/tests/heldprintchild.h"
#include "programs/common/tests/saidthenclosed.h"
#include "programs/common/tests/signalledchild.h"
#include "platform/core/testing/environmentvariable.h"

#include "database/tests/strongboxtestdatabase.h"
#include "logs/events.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/db/connection.h"
#include "platform/core/error.h"
#include "platform/reporting/printerchoice.h"
#include "platform/reporting/testing/silentprintservice.h"
#include "reports/ireportmanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWindow>


#include <condition_variable>
#include <mutex>
#include <optional>

using namespace logscope;
using strongbox::testsupport::StrongboxTestDatabase;

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int argc = 1;
char programName[] = "logscope_tests";
char* argv[] = {programName, nullptr};

constexpr int32_t kBase = static_cast<int32_t>(0x80040200u);

struct FakeVerifier : IPasswordVerifier {
  bool set = true;
  bool trusted = true;
  QString why;
  bool isSet() const override { return set; }
  QString problem() const override { return why; }
  bool isTrusted() const override { return trusted; }
  bool verify(const QString& entry) const override { return set && entry.toUpper() == QStringLiteral("OPEN-SESAME"); }
};

struct Message {
  QString text;
  int32_t buttons, icon;
  QString title;
  int32_t timeout;
};

// A report writer that records where and what it was asked to print and, off the window's thread,
// holds the print until the test releases it. On the window's thread it does not wait (that thread is
// the one that would release it), so a print made there is seen and the test does not hang.
struct HeldPrint {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int writers = 0;  // writers made
  int calls = 0;    // prints asked for
  QThread* thread = nullptr;
  std::vector<int32_t> numbers;  // the events handed over, in their order
  bool fail = false;
  QString lastFailure;
  std::optional<reporting::PrintDestination> destination;  // where the writer says it printed

  bool started() {
    const std::lock_guard lock(mutex);
    return calls > 0;
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// Releases a held print when the test's scope ends, however it ends: an assertion that fails returns
// early, and the list's destructor would then wait for the print for ever. Made after the list, so that
// it is released before the list goes.
class ReleasedAtEnd {
 public:
  explicit ReleasedAtEnd(HeldPrint& held) : m_held(held) {}
  ~ReleasedAtEnd() { m_held.release(); }
  ReleasedAtEnd(const ReleasedAtEnd&) = delete;
  ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;

 private:
  HeldPrint& m_held;
};

struct HeldWriter : docuforge::IReportManager {
  explicit HeldWriter(std::shared_ptr<HeldPrint> held) : held(std::move(held)) {}
  void PrintReport(globals::enumReportName, int32_t, const QVariantList* rows, double, double) override {
    std::unique_lock lock(held->mutex);
    ++held->calls;
    held->thread = QThread::currentThread();
    for (const QVariant& row : *rows) held->numbers.push_back(row.value<docuforge::udtEventLog>().lEventNumber);
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
      held->changed.wait(lock, [&] { return held->released; });
    if (held->fail) {
      failure = held->lastFailure;
      throw platform::Error(platform::objectError(0x80047A45u), QStringLiteral("ReportManager"), QStringLiteral("PRINTING ERROR"));
    }
  }
  QString LastFailure() const override { return failure; }
  std::optional<reporting::PrintDestination> LastDestination() const override {
    const std::lock_guard lock(held->mutex);
    return held->destination;
  }
  std::shared_ptr<HeldPrint> held;
  QString failure;
};

class ViewerWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    setPath("PATH_TO_ERRORSDB", db.errorsPath());
    setPath("PATH_TO_LANGDB", db.languagesPath());
    setPath("PATH_TO_REPORTS", QStringLiteral(VL_REPORT_LAYOUTS "/"));
    setPath(reporting::PrinterChoice::kFolderKey, printFolder.path());
    errors = platform::db::Connection::open(db.errorsPath());
    frmPassword::resetRun();
  }
  // Records the window's messages and fatal errors as the program's message form would show them.
  template <typename Window>
  void listen(Window& window) {
    QObject::connect(&window, &Window::messageRequested, &window,
                     [this](const QString& text, int32_t buttons, int32_t icon, const QString& title, int32_t timeout) {
                       messages.push_back({text, buttons, icon, title, timeout});
                     });
    QObject::connect(&window, &Window::fatalError, &window, [this](const QString& text) { fatals << text; });
  }
  std::unique_ptr<frmLogscope> loaded(frmLogscope::Services services) {
    auto window = std::make_unique<frmLogscope>(std::move(services));
    listen(*window);
    window->Load();
    return window;
  }
  static void setPath(const char* key, const QString& value) {
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QString::fromLatin1(key), value);
  }
  void log(int32_t number, int severity, double when, const QString& additional = QString()) {
    errors->Execute(QStringLiteral("INSERT INTO ZEPErrors (UserID, Source, Number, AdditionalString, SeverityLevel, DateAndTime) "
                                   "VALUES ('u', 's', ?, ?, ?, ?)"),
                    {number, additional, severity, when});
  }
  std::unique_ptr<frmLogscope> selection(std::function<void(frmPassword&)> driver = {}) {
    auto window = loaded({verifier, std::move(driver)});
    window->show();
    return window;
  }
  template <typename T>
  static T* control(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The list once its load has ended (the load runs off the window's thread).
  static frmEventLogExe* afterLoad(frmEventLogExe* list) {
    EXPECT_NE(list, nullptr);
    if (list) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !list->loading(); }, 60000));
    }
    return list;
  }
  static frmEventLogExe* viewed(frmLogscope& window) {
    window.SScmdView_Click();
    return afterLoad(window.eventList());
  }
  // A list of the day's events whose prints go to a held writer.
  std::unique_ptr<frmEventLogExe> heldList(frmLogscope& window, const std::shared_ptr<HeldPrint>& held) {
    held->destination = printFolderDestination();
    auto list = std::make_unique<frmEventLogExe>(*window.events(), [held] {
      {
        const std::lock_guard lock(held->mutex);
        ++held->writers;
      }
      return std::make_unique<HeldWriter>(held);
    });
    listen(*list);
    list->LoadData(today, today + 1, 0, 0, 0, false, false);
    afterLoad(list.get());
    return list;
  }
  // The print folder as the report writer names it once it printed there.
  reporting::PrintDestination printFolderDestination() const {
    return {reporting::PrintDestination::Kind::Folder, printFolder.path(), QString()};
  }
  int wrongEntriesLogged() {
    return errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Number = ?"), {kWrongPassword}).toInt();
  }

  StrongboxTestDatabase db;
  QTemporaryDir printFolder;
  std::shared_ptr<platform::db::Connection> errors;
  std::shared_ptr<FakeVerifier> verifier = std::make_shared<FakeVerifier>();
  std::vector<Message> messages;
  QStringList fatals;
  const double today = StrongboxTestDatabase::kFixedNow - 0.25;
};

TEST_F(ViewerWindows, TheSelectionStartsWithTodayAllEventsAndTheNormalLevel) {
  auto window = selection();
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  EXPECT_DOUBLE_EQ(window->startDate(), today);
  EXPECT_DOUBLE_EQ(window->endDate(), platform::OleDate::fromParts(2025, 10, 20, 23, 59, 59));
  EXPECT_EQ(control<QLabel>(*window, "lblDateTimeValue")->text(), QStringLiteral("2025/10/20 00:00:00 To 2025/10/20 23:59:59"));
  EXPECT_EQ(window->severity(), 0);
  EXPECT_TRUE(control<QPushButton>(*window, "SSpnlSeverityOption0")->isChecked());
  EXPECT_FALSE(control<QLineEdit>(*window, "txtRangeFrom")->isEnabled());
  EXPECT_EQ(control<QLabel>(*window, "lblDetailLevel")->text(), QStringLiteral("Normal"));
  window->SSpnlSeverityOption_Click(2);
  EXPECT_EQ(window->severity(), 2);
  EXPECT_FALSE(control<QPushButton>(*window, "SSpnlSeverityOption0")->isChecked());
  window->SSpnlSortOption_Click(1);
  EXPECT_TRUE(window->sortByEventNumber());
  window->resize(1000, 640);
  common::testsupport::shootAtScreenSizes(*window, QStringLiteral("vl-logview-selection"));
  window->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-selection.png")));
}

// An event log that cannot be opened fails the load: its failure, with the file named and the number to
// quote, is kept for the program to say before it ends; the window has nothing to show.
TEST_F(ViewerWindows, AFailingLoadKeepsItsFailureWithTheFileNamed) {
  setPath("PATH_TO_ERRORSDB", printFolder.path());  // a folder, not a database
  auto window = loaded({verifier, {}});
  EXPECT_TRUE(window->loadFailure().contains(printFolder.path())) << window->loadFailure().toStdString();
  EXPECT_TRUE(window->loadFailure().contains(QStringLiteral(" (error "))) << window->loadFailure().toStdString();
  EXPECT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  EXPECT_TRUE(messages.empty());
}

// The program whose event log is not there ends at once: the reason with the file named on standard
// error and in its box, and exit code 1 once the box is closed (SIGTERM, as a person closing it). Its
// window never stands (a window that stood would say so and end with exit code 0).
TEST_F(ViewerWindows, TheProgramWithoutItsEventLogEndsSayingWhichFile) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString missing = scratch.filePath(QStringLiteral("gone/VARENLUX1000Errors.db"));
  const QString store = scratch.filePath(QStringLiteral("VARENLUX1000.ini"));
  {
    QFile settings(store);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    const QByteArray text = QStringLiteral("[PATHS]\nPATH_TO_MAINDB=%1\nPATH_TO_ERRORSDB=%2\nPATH_TO_LANGDB=%3\n")
                                .arg(db.mainPath(), missing, db.languagesPath())
                                .toUtf8();
    ASSERT_EQ(settings.write(text), text.size());
    ASSERT_TRUE(settings.flush());
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VARENLUX1000_SETTINGS"), store);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("TMPDIR"), scratch.path());  // its one-copy lock: this test's own
  environment.insert(QStringLiteral("VL_FIRST_WINDOW_PROBE"), QStringLiteral("1"));
  const common::testsupport::SaidThenClosed run =
      common::testsupport::runUntilSaidThenClose(QStringLiteral(VL_LOGVIEW_PROGRAM), {}, environment, missing.toUtf8());
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 1) << run.said.toStdString();
  EXPECT_TRUE(run.said.contains(missing.toUtf8())) << run.said.toStdString();
  EXPECT_FALSE(run.said.contains("first window")) << run.said.toStdString();
  EXPECT_FALSE(QFileInfo::exists(missing));
}

// The list's load runs off the window's thread; its failure (here the event log gone since the start)
// is heard all the same, as the fatal error with its description.
TEST_F(ViewerWindows, AFailingLoadOfTheListIsHeardAsTheFatalError) {
  auto window = selection();
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  setPath("PATH_TO_ERRORSDB", printFolder.path());  // a folder, not a database
  frmEventLogExe* list = viewed(*window);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(fatals.size(), 1);
  EXPECT_FALSE(fatals[0].split(QStringLiteral("\r\n")).first().isEmpty()) << fatals[0].toStdString();
  EXPECT_EQ(list->list()->topLevelItemCount(), 0);
}

TEST_F(ViewerWindows, AllDatesSelectTheWholeCalendarOfTheLog) {
  auto window = selection();
  window->SScmdDateTime_Click();
  ASSERT_NE(window->dateRange(), nullptr);
  EXPECT_FALSE(window->isEnabled());
  // The form opens on the range in force: today, from its first to its last second.
  const auto field = [&](const char* name) { return window->dateRange()->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
  EXPECT_EQ(field("lblFromDate"), QStringLiteral("2025/10/20"));
  EXPECT_EQ(field("lblFromTime"), QStringLiteral("00:00:00"));
  EXPECT_EQ(field("lblToDate"), QStringLiteral("2025/10/20"));
  EXPECT_EQ(field("lblToTime"), QStringLiteral("23:59:59"));
  window->dateRange()->pnlDateRange_Click(2);
  window->dateRange()->SScmdOK_Click();
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(control<QLabel>(*window, "lblDateTimeValue")->text(), QStringLiteral("All"));
  EXPECT_DOUBLE_EQ(window->startDate(), platform::OleDate::fromParts(1900, 1, 1));
  EXPECT_DOUBLE_EQ(window->endDate(), platform::OleDate::fromParts(2099, 12, 31));
  // "All" opens the form with its fields empty.
  window->SScmdDateTime_Click();
  EXPECT_EQ(field("lblFromDate"), QString());
  EXPECT_EQ(field("lblToTime"), QString());
}

TEST_F(ViewerWindows, ChecksTheNumberRangeBeforeListing) {
  auto window = selection();
  auto* from = control<QLineEdit>(*window, "txtRangeFrom");
  auto* to = control<QLineEdit>(*window, "txtRangeTo");
  window->SSpnlEventRangeOption_Click(1);
  from->setText(QStringLiteral("12"));
  window->SScmdView_Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QStringLiteral("Enter both event numbers of the range."));
  EXPECT_EQ(messages[0].timeout, 5000);
  EXPECT_EQ(messages[0].title, QStringLiteral("Event Numbers"));
  from->setText(QStringLiteral("50"));
  to->setText(QStringLiteral("7"));
  window->SScmdView_Click();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, QStringLiteral("The last event number is lower than the first."));
  EXPECT_EQ(window->eventList(), nullptr);
  // Letters and a seventh digit do not get in; each letter is refused with a beep.
  from->clear();
  int beeps = 0;
  common::DigitsOnly::setBeep([&] { ++beeps; });
  QTest::keyClicks(from, QStringLiteral("a1b2345678"));
  common::DigitsOnly::setBeep({});
  EXPECT_EQ(from->text(), QStringLiteral("123456"));
  EXPECT_EQ(beeps, 2);
  window->SSpnlEventRangeOption_Click(1);
  EXPECT_EQ(from->text(), QString());
}

TEST_F(ViewerWindows, ListsTheChosenNumbersPagesThemAndPrintsThem) {
  for (int n = 1; n <= 45; ++n) log(kBase + 50000 + n, 1 + n % 3, today + n / 86400.0, QStringLiteral("row %1").arg(n));
  auto window = selection();
  frmEventLogExe* list = viewed(*window);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(window->isVisible());
  // The list holds the page it shows.
  QTreeWidget* rows = list->list();
  ASSERT_EQ(rows->topLevelItemCount(), 20);
  EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("50001"));
  EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("Unknown event: row 1"));
  EXPECT_EQ(list->pageCount(), 3);
  list->SScmdNext_Click();
  EXPECT_EQ(list->selectedRow(), 21);
  EXPECT_EQ(list->currentPage(), 2);
  ASSERT_EQ(rows->topLevelItemCount(), 20);
  EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("Unknown event: row 21"));
  list->SScmdNext_Click();
  EXPECT_EQ(list->selectedRow(), 45);
  ASSERT_EQ(rows->topLevelItemCount(), 5);
  EXPECT_EQ(rows->currentItem()->text(3), QStringLiteral("Unknown event: row 45"));
  list->SScmdPrevious_Click();
  EXPECT_EQ(list->selectedRow(), 21);
  list->mlstEvents_ItemClick(20);
  EXPECT_EQ(list->currentPage(), 2);
  list->mlstEvents_ItemClick(19);
  EXPECT_EQ(list->currentPage(), 1);
  list->resize(1100, 700);
  common::testsupport::shootAtScreenSizes(*list, QStringLiteral("vl-logview-list"));
  list->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list.png")));

  const size_t messagesBefore = messages.size();
  list->SScmdPrint_Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->printing(); }, 60000));
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  const QStringList printed = QDir(printFolder.path()).entryList({QStringLiteral("*.pdf")});
  ASSERT_EQ(printed.size(), 1);
  // The window says that it printed, how much and where.
  ASSERT_EQ(messages.size(), messagesBefore + 1);
  EXPECT_EQ(messages.back().text, QStringLiteral("The event log (45 events) was printed to PDF files in %1.").arg(printFolder.path()));
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QDir(printFolder.path()).filePath(printed[0]), QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(60000));
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QStringLiteral("row 1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("row 45")));
  // The severity is printed as it is listed.
  EXPECT_TRUE(text.contains(QStringLiteral("Warning")));
  EXPECT_TRUE(text.contains(QStringLiteral("Severe")));

  list->SScmdClose_Click();
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ViewerWindows, EveryRowSaysItsSeverityUnderHeadingsThatStayOverTheirColumns) {
  const struct {
    int severity;
    const char* text;
  } levels[] = {{0, ""}, {1, "Warning"}, {2, "Error"}, {3, "Severe"}, {4, ""}, {10, ""}, {11, "Warning"}};
  const int count = static_cast<int>(std::size(levels));
  for (int n = 0; n < count; ++n) log(kBase + 60000 + n, levels[n].severity, today + (n + 1) / 86400.0, QStringLiteral("row %1").arg(n));
  auto window = selection();
  frmEventLogExe list(*window->events());
  listen(list);
  list.LoadData(today, today + 1, 0, 0, 0, true, false);
  ASSERT_FALSE(afterLoad(&list)->loading());
  QTreeWidget* rows = list.list();
  ASSERT_EQ(rows->topLevelItemCount(), count);
  // A notice (levels 0 and 4 to 10) has no severity to show.
  for (int row = 0; row < count; ++row) EXPECT_EQ(rows->topLevelItem(row)->text(2), QString::fromLatin1(levels[row].text)) << row;
  for (const int width : {800, 1280, 1920}) {
    SCOPED_TRACE(width);
    list.showNormal();
    list.resize(width, 700);
    QApplication::processEvents();
    QApplication::processEvents();
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE(column);
      const QLabel* heading = control<QLabel>(list, QStringLiteral("lblMessage%1").arg(column).toLatin1().constData());
      ASSERT_NE(heading, nullptr);
      const int columnLeft = rows->viewport()->mapTo(&list, QPoint(rows->header()->sectionViewportPosition(column), 0)).x();
      EXPECT_EQ(heading->mapTo(&list, QPoint(0, 0)).x(), columnLeft);
      // The message column is far wider than the window; its heading ends where the list's view does.
      const int shown = std::min(rows->columnWidth(column), rows->viewport()->width() - (columnLeft - rows->viewport()->mapTo(&list, QPoint(0, 0)).x()));
      EXPECT_EQ(heading->width(), shown);
    }
  }
  list.grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list-severity.png")));
}

TEST_F(ViewerWindows, PagesTwentyRowsAsTwoPagesAndSortsByNumber) {
  for (int n = 1; n <= 20; ++n) log(kBase + 100 + n, 1, today + n / 86400.0);
  auto window = selection();
  window->SSpnlSortOption_Click(1);
  frmEventLogExe* list = viewed(*window);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->pageCount(), 2);
  EXPECT_EQ(list->list()->topLevelItem(0)->text(0), QStringLiteral("00120"));
  list->SScmdNext_Click();
  EXPECT_EQ(list->selectedRow(), 20);
  EXPECT_EQ(list->list()->currentItem()->text(0), QStringLiteral("00101"));
  // The print takes the events as read, not as sorted.
  EXPECT_EQ(list->collection().first().value<docuforge::udtEventLog>().lEventNumber, 101);
}

// The list shows and prints what View loaded: events logged while it is open change neither its pages
// nor its print, in either order. It says which page shows.
TEST_F(ViewerWindows, EventsLoggedWhileTheListIsOpenChangeNeitherItsPagesNorItsPrint) {
  for (int n = 1; n <= 45; ++n) log(kBase + 1000 + n, 1, today + n / 86400.0, QStringLiteral("row %1").arg(n));
  const auto shown = [](frmEventLogExe& list) {
    QStringList numbers;
    for (int row = 0; row < list.list()->topLevelItemCount(); ++row) numbers << list.list()->topLevelItem(row)->text(0);
    return numbers;
  };
  auto window = selection();
  for (const bool byNumber : {false, true}) {
    SCOPED_TRACE(byNumber ? "by number" : "by time");
    frmEventLogExe list(*window->events());
    listen(list);
    list.LoadData(today, today + 1, 0, 0, 0, false, byNumber);
    ASSERT_FALSE(afterLoad(&list)->loading());
    ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
    const QStringList firstPage = shown(list);
    auto* page = control<QLabel>(list, "lblPage");
    EXPECT_EQ(page->text(), QStringLiteral("Page 1 of 3"));
    // Logged meanwhile: before the first row, among the rows and after the last, numbers that sort
    // first and last.
    log(kBase + 9999, 1, today + 0.5 / 86400.0, QStringLiteral("later"));
    log(kBase + 1, 1, today + 20.5 / 86400.0, QStringLiteral("later"));
    log(kBase + 9998, 1, today + 50 / 86400.0, QStringLiteral("later"));
    list.SScmdNext_Click();
    EXPECT_EQ(page->text(), QStringLiteral("Page 2 of 3"));
    const QStringList secondPage = shown(list);
    list.SScmdLast_Click();
    EXPECT_EQ(page->text(), QStringLiteral("Page 3 of 3"));
    const QStringList lastPage = shown(list);
    list.SScmdFirst_Click();
    EXPECT_EQ(shown(list), firstPage);
    EXPECT_EQ(page->text(), QStringLiteral("Page 1 of 3"));
    QStringList expected;
    for (int n = 1; n <= 45; ++n) expected << QStringLiteral("%1").arg(1000 + n, 5, 10, QLatin1Char('0'));
    if (byNumber) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(firstPage + secondPage + lastPage, expected);
    const QVariantList printed = list.collection();
    ASSERT_EQ(printed.size(), 45);
    for (int n = 0; n < 45; ++n) EXPECT_EQ(printed[n].value<docuforge::udtEventLog>().lEventNumber, 1001 + n);
    errors->Execute(QStringLiteral("DELETE FROM ZEPErrors WHERE AdditionalString = 'later'"));
  }
}

// The print reads the events and writes the report off the window's thread, in time order whatever the
// list's sort; meanwhile the window says so, turns its events (the test's waits run its loop), and
// refuses a second print, the page moves and Close. At the end it says what went where.
TEST_F(ViewerWindows, PrintsOffTheWindowsThreadWhileTheWindowStaysLive) {
  for (int n = 1; n <= 45; ++n) log(kBase + 3000 + n, 1, today + n / 86400.0, QStringLiteral("row %1").arg(n));
  auto window = selection();
  auto held = std::make_shared<HeldPrint>();
  std::unique_ptr<frmEventLogExe> list = heldList(*window, held);
  const ReleasedAtEnd releasedAtEnd(*held);
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  int closedCount = 0;
  QObject::connect(list.get(), &frmEventLogExe::closed, list.get(), [&] { ++closedCount; });
  list->showNormal();
  list->resize(1024, 768);
  auto* page = control<QLabel>(*list, "lblPage");
  const QString pageBefore = page->text();
  const char* refused[] = {"SScmdPrint", "SScmdFirst", "SScmdPrevious", "SScmdNext", "SScmdLast"};
  const size_t messagesBefore = messages.size();

  list->SScmdPrint_Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return held->started(); }, 60000));
  {
    const std::lock_guard lock(held->mutex);
    EXPECT_NE(held->thread, QCoreApplication::instance()->thread());
  }
  EXPECT_TRUE(list->printing());
  EXPECT_EQ(page->text(), QStringLiteral("Printing the event log (45 events) ..."));
  for (const char* name : refused) EXPECT_FALSE(control<QPushButton>(*list, name)->isEnabled()) << name;
  // Not maximised, down to its narrowest, the status line shows both ends of its text in its width, the
  // whole text as its tooltip.
  for (const int width : {812, list->minimumSizeHint().width()}) {
    SCOPED_TRACE(width);
    list->resize(width, 600);
    QApplication::processEvents();
    const auto* elided = qobject_cast<const common::MiddleElidedLabel*>(page);
    const QString shown = elided ? elided->shownText() : page->text();
    EXPECT_EQ(list->width(), width);
    EXPECT_LE(page->fontMetrics().horizontalAdvance(shown), page->contentsRect().width()) << shown.toStdString();
    if (shown != page->text()) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return page->toolTip() == page->text(); }, 60000)) << page->toolTip().toStdString();
    }
    // Both ends kept: the start of the sentence and its end.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Print"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(") ..."))) << shown.toStdString();
  }
  list->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list-printing-812.png")));
  list->resize(1024, 768);
  QApplication::processEvents();
  list->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list-printing.png")));
  // A second print and Close meanwhile: no second writer, and the list stays with a word why.
  list->SScmdPrint_Click();
  control<QPushButton>(*list, "SScmdClose")->click();
  list->close();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(closedCount, 0);
  ASSERT_EQ(messages.size(), messagesBefore + 2);
  for (size_t m = messagesBefore; m < messages.size(); ++m)
    EXPECT_EQ(messages[m].text, QStringLiteral("The event log is being printed: the list can be closed once the print has ended."));

  held->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->printing(); }, 60000));
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  {
    const std::lock_guard lock(held->mutex);
    EXPECT_EQ(held->writers, 1);
    EXPECT_EQ(held->calls, 1);
    ASSERT_EQ(held->numbers.size(), 45u);
    for (int n = 0; n < 45; ++n) EXPECT_EQ(held->numbers[n], 3001 + n);
  }
  for (const char* name : refused) EXPECT_TRUE(control<QPushButton>(*list, name)->isEnabled()) << name;
  EXPECT_EQ(page->text(), pageBefore);
  ASSERT_EQ(messages.size(), messagesBefore + 3);
  EXPECT_EQ(messages.back().text, QStringLiteral("The event log (45 events) was printed to PDF files in %1.").arg(printFolder.path()));
  QApplication::processEvents();
  list->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list-printed.png")));
  list->SScmdClose_Click();
  EXPECT_EQ(closedCount, 1);
  EXPECT_FALSE(list->isVisible());
}

// With a print service that answers nothing, Print asks it which printer once, on the print's thread:
// the window's events turn while the service holds the question, and at the end the list says where the
// log went (the folder "printouts" and why no queue took it), where the PDF is.
TEST_F(ViewerWindows, APrintAsksASilentPrintServiceOnceOffTheWindowsThreadAndSaysWhere) {
  const reporting::testing::SilentPrintService service;
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  for (int n = 1; n <= 45; ++n) log(kBase + 3000 + n, 1, today + n / 86400.0, QStringLiteral("row %1").arg(n));
  auto window = selection();
  frmEventLogExe* list = viewed(*window);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  list->showNormal();
  list->resize(1024, 768);
  const size_t messagesBefore = messages.size();

  list->SScmdPrint_Click();
  EXPECT_TRUE(list->printing());
  // While the service holds the question the window's events turn: an event posted now is handled
  // before the print's end, which is posted only once the question's wait is over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.scheduler().unanswered() >= 1; }, 60000));
  bool turned = false;
  bool printingWhenTurned = false;
  QTimer::singleShot(0, list, [&] {
    turned = true;
    printingWhenTurned = list->printing();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, 60000));
  EXPECT_TRUE(printingWhenTurned);
  EXPECT_EQ(control<QLabel>(*list, "lblPage")->text().toStdString(), "Printing the event log (45 events) ...");
  list->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list-printing-silent-service.png")));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->printing(); }, 60000));
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  // Asked once in all: the window's thread did not ask before the print's thread asked again.
  EXPECT_EQ(service.scheduler().unanswered(), 1);
  EXPECT_EQ(QDir(service.printouts()).entryList({QStringLiteral("*.pdf")}).size(), 1);
  ASSERT_EQ(messages.size(), messagesBefore + 1);
  EXPECT_EQ(messages.back().text.toStdString(),
            QStringLiteral("The event log (45 events) was printed to PDF files in %1%2.").arg(service.printouts(), service.why()).toStdString());
  list->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-list-printed-silent-service.png")));
}

// The program's end while its print waits on a print service that holds the job: the viewer started
// and ended as vl-logview is (ProgramStart), its list printing, and SIGTERM (the list's Close, while it
// prints, says to close after the print and keeps the list: it would only go back to the selection). The
// end cuts the print's wait and says which print was not made; nothing goes to the folder "printouts".
// The program runs as a child process of the test below (the end ends the whole process), which is this
// test again.
constexpr const char* kPrintEndChild = "VL_LOGVIEW_PRINT_END_CHILD";
constexpr const char* kPrintHeld = "the print is held by the print service";

TEST_F(ViewerWindows, PrintEndChild) {
  if (!common::testsupport::isSignalledChild(kPrintEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  const reporting::testing::SilentPrintService& service = common::testsupport::heldPrintService();
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  common::ProgramStart start({QStringLiteral("vl-logview"), QStringLiteral("Event Log Viewer"), QString()});
  ASSERT_EQ(common::testsupport::startProgram(start), common::ProgramStart::kDone);
  log(kBase + 8001, 1, today + 1 / 86400.0, QStringLiteral("row 1"));
  int code = -1;
  {
    auto window = selection();
    frmEventLogExe* list = viewed(*window);
    ASSERT_NE(list, nullptr);
    list->SScmdPrint_Click();
    ASSERT_TRUE(common::testsupport::sayReadyOnceHeld(service, kPrintHeld));
    code = start.exec();
  }
  EXPECT_EQ(code, common::ProgramStart::kDone);
  EXPECT_TRUE(QDir(service.printouts()).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

TEST(ViewerEnd, SigtermDuringAPrintHeldByTheServiceEndsTheProgramAtOnceWithThePrintNotMade) {
  common::testsupport::expectEveryEndCutsThePrint(kPrintEndChild, QStringLiteral("ViewerWindows.PrintEndChild"), kPrintHeld,
                                                  QStringLiteral("the print-out of the event log"),
                                                  QStringLiteral("Event Log Viewer was asked to end"),
                                                  {common::testsupport::EndBy::Signal, common::testsupport::EndBy::HangUp});
}

// The program's boxes are shown by the message form: the notice that the list printed stands above the
// list (a box of its own, transient for it), not above the application's hidden group leader.
TEST_F(ViewerWindows, ThePrintedNoticeStandsAboveTheList) {
  for (int n = 1; n <= 3; ++n) log(kBase + 7000 + n, 1, today + n / 86400.0, QStringLiteral("row %1").arg(n));
  auto window = selection();
  ConnectMessages(*window);
  frmEventLogExe* list = viewed(*window);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  bool seen = false;
  QWidget* boxParent = nullptr;
  QWindow* transientFor = nullptr;
  QString said;
  common::testsupport::whenModal([&](QWidget& box) {
    seen = true;
    boxParent = box.parentWidget();
    transientFor = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("lblTitle"))) said = text->text();
    if (auto* ok = box.findChild<QPushButton*>(QStringLiteral("SScmdAction0"))) ok->click();
  });
  list->SScmdPrint_Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen && !list->printing(); }, 60000));
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  EXPECT_TRUE(said.startsWith(QStringLiteral("The event log (3 events) was printed"))) << said.toStdString();
  EXPECT_EQ(boxParent, list);
  EXPECT_NE(transientFor, nullptr);
  EXPECT_EQ(transientFor, list->windowHandle());
}

// A day's keys are held once, by the list; a print takes the events a part at a time in time order,
// every event once, and never the whole day at once.
TEST_F(ViewerWindows, APrintTakesTheEventsAPartAtATimeAndTheKeysAreHeldOnce) {
  constexpr int64_t kEvents = 2 * frmEventLogExe::kPrintPartRows + 5;
  errors->BeginTrans();
  for (int n = 1; n <= kEvents; ++n) log(kBase + 5000 + n, 1, today + n / 86400.0);
  errors->CommitTrans();
  struct PartsWriter : docuforge::IReportManager {
    void PrintReport(globals::enumReportName, int32_t, const QVariantList*, double, double) override { ADD_FAILURE() << "whole"; }
    void PrintList(globals::enumReportName, const RowParts& nextPart) override {
      for (QVariantList part = nextPart(); !part.isEmpty(); part = nextPart()) {
        parts->push_back(part.size());
        for (const QVariant& row : part) numbers->push_back(row.value<docuforge::udtEventLog>().lEventNumber);
      }
    }
    std::shared_ptr<std::vector<qsizetype>> parts = std::make_shared<std::vector<qsizetype>>();
    std::optional<reporting::PrintDestination> LastDestination() const override { return destination; }
    std::shared_ptr<std::vector<int32_t>> numbers = std::make_shared<std::vector<int32_t>>();
    std::optional<reporting::PrintDestination> destination;
  };
  PartsWriter writer;
  writer.destination = printFolderDestination();
  auto window = selection();
  frmEventLogExe list(*window->events(), [&] { return std::make_unique<PartsWriter>(writer); });
  listen(list);
  list.LoadData(today, today + 1, 0, 0, 0, false, false);
  afterLoad(&list);
  EXPECT_FALSE(list.loaderKeepsKeys());
  list.SScmdPrint_Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list.printing(); }, 60000));
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  EXPECT_EQ(*writer.parts, (std::vector<qsizetype>{frmEventLogExe::kPrintPartRows, frmEventLogExe::kPrintPartRows, 5}));
  ASSERT_EQ(writer.numbers->size(), static_cast<size_t>(kEvents));
  for (int n = 0; n < kEvents; ++n) ASSERT_EQ((*writer.numbers)[static_cast<size_t>(n)], 5001 + n);
  EXPECT_EQ(messages.back().text, QStringLiteral("The event log (%1 events) was printed to PDF files in %2.").arg(kEvents).arg(printFolder.path()));
}

// A print that fails reaches the person as the fatal error, with the writer's words and what it knows
// more: the file it could not write and why. The window is usable again afterwards.
TEST_F(ViewerWindows, AFailedPrintSaysTheFileAndTheReason) {
  log(kBase + 4001, 2, today + 1 / 86400.0);
  auto window = selection();
  auto held = std::make_shared<HeldPrint>();
  held->fail = true;
  held->lastFailure = printFolder.filePath(QStringLiteral("EventLog.pdf")) + QStringLiteral(" cannot be written: the disk is full");
  std::unique_ptr<frmEventLogExe> list = heldList(*window, held);
  const ReleasedAtEnd releasedAtEnd(*held);
  ASSERT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
  const size_t messagesBefore = messages.size();
  list->SScmdPrint_Click();
  held->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->printing(); }, 60000));
  ASSERT_EQ(fatals.size(), 1);
  const QStringList lines = fatals[0].split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines.first(), QStringLiteral("PRINTING ERROR: ") + held->lastFailure) << fatals[0].toStdString();
  EXPECT_EQ(messages.size(), messagesBefore);
  EXPECT_TRUE(control<QPushButton>(*list, "SScmdPrint")->isEnabled());
}

// One click on an arrow of the sideways scroll bar moves the list a few characters: the number column
// is still in view after two.
TEST_F(ViewerWindows, AClickOnTheSidewaysArrowMovesTheListOneSmallStep) {
  log(kBase + 7, 1, today + 1 / 86400.0, QString(300, QLatin1Char('x')));
  auto window = selection();
  frmEventLogExe* list = viewed(*window);
  ASSERT_NE(list, nullptr);
  list->showNormal();
  list->resize(1100, 700);
  QApplication::processEvents();
  QScrollBar* bar = list->list()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const int character = list->list()->fontMetrics().averageCharWidth();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LE(bar->value(), 4 * character);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_LT(bar->value(), list->list()->columnWidth(0));
}

TEST_F(ViewerWindows, DetailRowsShowOnlyInTheDetailedViewWhateverTheSeverityChosen) {
  for (int level : {1, 11, 2, 12, 3, 13}) log(kBase + 200 + level, level, today + level / 86400.0);
  struct Case {
    int severity;
    bool detail;
    QStringList numbers;
  };
  const Case cases[] = {{1, false, {"00201"}}, {1, true, {"00201", "00211"}}, {2, false, {"00202"}},
                        {2, true, {"00202", "00212"}}, {3, false, {"00203"}}, {3, true, {"00203", "00213"}}};
  auto window = selection();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.severity << (c.detail ? " detailed" : " normal"));
    frmEventLogExe list(*window->events());
    listen(list);
    list.LoadData(today, today + 1, 0, 0, c.severity, c.detail, false);
    afterLoad(&list);
    QStringList numbers;
    for (int row = 0; row < list.list()->topLevelItemCount(); ++row) numbers << list.list()->topLevelItem(row)->text(0);
    EXPECT_EQ(numbers, c.numbers);
  }
}

TEST_F(ViewerWindows, SaysSoWhenNoEventMatches) {
  auto window = selection();
  viewed(*window);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QStringLiteral("No events match the selection."));
  EXPECT_EQ(messages[0].icon, 2);
  window->eventList()->SScmdNext_Click();
  EXPECT_EQ(window->eventList()->selectedRow(), 0);
}

// Read in German and in French, every text the selection window (each choice), the password window and
// the event list show is a text of the catalogue, or data (numbers, dates, the events' own texts).
TEST_F(ViewerWindows, EveryTextTheWindowsShowIsACatalogueTextInGermanAndInFrench) {
  for (int n = 1; n <= 3; ++n) log(kBase + 8000 + n, 1 + n % 3, today + n / 86400.0, QStringLiteral("row %1").arg(n));
  for (const int32_t language : common::testsupport::kWalkedLanguages) {
    SCOPED_TRACE(language);
    const common::testsupport::SpokenLanguage spoken(language);
    const common::testsupport::CatalogueWalk walk(language);
    const auto strangers = [&](QWidget& shown) { return walk.said(shown); };
    std::string passwordStrangers = "not shown";
    auto window = selection([&](frmPassword& password) {
      passwordStrangers = strangers(password);
      password.cmdCancel_Click();
    });
    EXPECT_EQ(strangers(*window), "");
    for (int index = 0; index < 4; ++index) {
      window->SSpnlSeverityOption_Click(index);
      window->SSpnlEventRangeOption_Click(index % 2);
      window->SSpnlSortOption_Click(index % 2);
      EXPECT_EQ(strangers(*window), "") << index;
    }
    window->lblDetailLevel_DblClick();
    EXPECT_EQ(passwordStrangers, "");
    window->SSpnlSeverityOption_Click(0);
    window->SSpnlEventRangeOption_Click(0);
    frmEventLogExe* list = viewed(*window);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(strangers(*list), "");
    list->close();
  }
}

TEST_F(ViewerWindows, TheRightPasswordOpensTheDetailedLevel) {
  auto window = selection([](frmPassword& password) {
    password.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("open-sesame"));
    password.cmdOK_Click();
  });
  window->lblDetailLevel_DblClick();
  EXPECT_TRUE(window->detail());
  EXPECT_EQ(control<QLabel>(*window, "lblDetailLevel")->text(), QStringLiteral("Detailed"));
  window->lblDetailLevel_DblClick();  // back to normal without a password
  EXPECT_FALSE(window->detail());
  EXPECT_EQ(wrongEntriesLogged(), 0);
}

TEST_F(ViewerWindows, ThreeWrongEntriesAreRefusedLoggedAndMadeToWait) {
  std::vector<bool> okEnabled;
  auto window = selection([&](frmPassword& password) {
    auto* entry = password.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    auto* ok = password.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    for (int attempt = 0; attempt < 3; ++attempt) {
      entry->setText(QStringLiteral("guess"));
      password.cmdOK_Click();
      okEnabled.push_back(ok->isEnabled());
      password.endWait();
    }
    password.grab().save(platform::testing::screenshotPath(QStringLiteral("vl-logview-password.png")));
  });
  window->lblDetailLevel_DblClick();
  EXPECT_FALSE(window->detail());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, QStringLiteral("Wrong password. Please try again."));
  EXPECT_EQ(messages[1].text, messages[0].text);
  EXPECT_EQ(messages[2].text, QStringLiteral("The password was not accepted."));
  EXPECT_EQ(messages[2].title, QStringLiteral("Password"));
  EXPECT_EQ(okEnabled[0], false);  // waiting after a wrong entry
  EXPECT_EQ(wrongEntriesLogged(), 3);
  EXPECT_FALSE(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE AdditionalString LIKE '%guess%'")).toInt());
  EXPECT_EQ(frmPassword::failuresThisRun(), 3);
  EXPECT_EQ(frmPassword::waitAfter(1), 1000);
  EXPECT_EQ(frmPassword::waitAfter(3), 4000);
  EXPECT_EQ(frmPassword::waitAfter(20), 60000);
}

TEST_F(ViewerWindows, CancelOrNoPasswordSetKeepsTheNormalLevel) {
  auto window = selection([](frmPassword& password) { password.cmdCancel_Click(); });
  window->lblDetailLevel_DblClick();
  EXPECT_FALSE(window->detail());
  EXPECT_TRUE(messages.empty());

  // Locked for want of a password, or because the file that holds one is not trusted: the window says
  // which, and why.
  const struct {
    bool trusted;
    const char* why;
    const char* says;
    const char* never;
  } cases[] = {
      {true, "no password is set in /etc/vl/admin.ini", "no password is set", "not trusted"},
      {false, "/etc/vl/admin.ini belongs to account 2000: its password is not trusted", "the password file is not trusted",
       "no password is set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    verifier->set = false;
    verifier->trusted = c.trusted;
    verifier->why = QString::fromLatin1(c.why);
    QString prompt;
    bool okEnabled = true;
    auto locked = selection([&](frmPassword& password) {
      prompt = password.findChild<QLabel*>(QStringLiteral("lblPrompt"))->text();
      okEnabled = password.findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled();
      password.cmdOK_Click();
      password.cmdCancel_Click();
    });
    locked->lblDetailLevel_DblClick();
    EXPECT_FALSE(locked->detail());
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(prompt.contains(QStringLiteral("vl-logview --set-password")));
    EXPECT_TRUE(prompt.contains(verifier->why)) << prompt.toStdString();  // why it is locked
    const QString lead = prompt.split(QStringLiteral("\n\n")).first();
    EXPECT_TRUE(lead.contains(QLatin1String(c.says))) << prompt.toStdString();
    EXPECT_FALSE(lead.contains(QLatin1String(c.never))) << prompt.toStdString();
  }
  EXPECT_EQ(wrongEntriesLogged(), 0);
}

TEST_F(ViewerWindows, TheRealHashOpensTheDetailedLevel) {
  QTemporaryDir admin;
  const QString path = admin.filePath(QStringLiteral("admin.ini"));
  DetailPassword::set(path, QStringLiteral("Kestrel-42"));
  frmLogscope::Services services{std::make_shared<DetailPassword>(path), [](frmPassword& password) {
                                   password.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("kestrel-42"));
                                   password.cmdOK_Click();
                                 }};
  auto window = loaded(services);
  window->lblDetailLevel_DblClick();
  EXPECT_TRUE(window->detail());
  EXPECT_TRUE(fatals.isEmpty()) << fatals.join('\n').toStdString();
}

}  // namespace
