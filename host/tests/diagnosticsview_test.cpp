// The diagnostics window opened by the host over its own analyser line (the simulated analyser on a
// pseudo-terminal): it comes up on the chosen view, shows what the analyser sends while the run goes
// on, its texts are in the configured language, and the host stops when a person closes it. A
// screenshot goes to the screenshot folder.
#include "host/datafolder.h"
#include "host/diagnosticsview.h"
#include "host/instrumentsession.h"
#include "host/linestamp.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "diagnostics/frmdatat.h"
#include "platform/core/testing/namedstore.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/testing/screenshotfolder.h"
#include "platform/core/testing/smalltmpfs.h"
#include "platform/db/connection.h"
#include "programs/common/tests/heldprintchild.h"
#include "tests/roadwait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <vector>

// Fontconfig keeps its caches for the life of the process on purpose; the leak checker of the
// sanitizer build is told so, and still reports everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// A session over the simulated analyser with the data folder's databases.
host::SessionOptions sessionOptions(const host::DataFolder& data, const analysersim::AnalyserSimulator& simulator) {
  host::SessionOptions options;
  options.devicePath = simulator.devicePath();
  options.errorsDatabasePath = data.errorsDatabasePath();
  options.languagesDatabasePath = data.languagesDatabasePath();
  options.mainDatabasePath = data.mainDatabasePath();
  options.silenceSeconds = 20;
  return options;
}

// What moves while the run goes on: the status messages the host handled, and what it said.
std::vector<qint64> runProgress(const host::InstrumentSession& session, const QStringList& log) {
  return {session.counts().statusMessages, log.size()};
}

// A prepared data folder under a settings store of its own, and the simulated analyser with the
// demonstration's first run queued.
class HostWithWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(platform::testing::nameEmptyStore(dir.filePath("settings.ini")));
    folder.emplace(dir.filePath("data"));
    folder->prepare();
    for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  }
  void TearDown() override {
    rawprobe::frmDataT::prompts() = rawprobe::DiagnosticsPrompts::dialogs();
    platform::TextServer::setProcessLanguage(0);
    qunsetenv(platform::SettingsStore::kLocationVariable);
  }

  QTemporaryDir dir;
  std::optional<host::DataFolder> folder;
  const analysersim::DemoRun run{1};
  analysersim::AnalyserSimulator simulator{analysersim::DemoRun::quickOptions(40)};
};

TEST(DiagnosticsView, KnowsItsViewsByWord) {
  for (const char* word : {"PMTCOUNT", "TEMPS", "RBCODE", "TABLE", "WATERTPM"}) EXPECT_TRUE(host::DiagnosticsView::isView(word)) << word;
  for (const char* word : {"", "pmtcount", "ADJUST", "TEMPS-V"}) EXPECT_FALSE(host::DiagnosticsView::isView(word)) << word;
  EXPECT_TRUE(host::DiagnosticsView::viewList().startsWith("PMTCOUNT, DARKCNT, "));
}

TEST_F(HostWithWindow, OpensOverTheHostsLineShowsWhatTheAnalyserSendsAndItsClosingStopsTheHost) {
  QStringList log;
  QString opened;
  {
    host::DiagnosticsView view(QStringLiteral("TEMPS"));
    host::SessionOptions options = sessionOptions(*folder, simulator);
    options.newDataChannelReady = [&](platform::IEventChannel& channel) { opened = view.open(channel); };
    host::InstrumentSession session(options, [&](const QString& line) { log << line; });
    constexpr int kClosedAfter = 6;
    QString temperature;
    // The run goes on for as long as the host handles status messages or says something.
    roadtest::StallWatch watch(runProgress(session, log));
    const int outcome = session.run([&] {
      rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
      if (window && window->isVisible() && session.counts().statusMessages >= kClosedAfter) {
        temperature = window->labelText(QStringLiteral("lblReagTemp"));
        EXPECT_EQ(window->visibleFrame(), QStringLiteral("fraTemp"));
        EXPECT_TRUE(window->grab().save(platform::testing::screenshotPath("varenlux-host-diagnostics-temps.png")));
        window->close();  // as a person closes it
      }
      return view.closed() || watch.stalled(runProgress(session, log));
    });
    SCOPED_TRACE(log.join('\n').toStdString());
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    EXPECT_TRUE(view.closed());
    // Stopped by the closing, long before the run's end.
    EXPECT_GE(session.counts().statusMessages, kClosedAfter);
    EXPECT_LT(session.counts().statusMessages, static_cast<int>(run.statusMessages().size()));
    EXPECT_FALSE(temperature.isEmpty());
  }
  EXPECT_EQ(opened, QStringLiteral("Diagnostics window opened on temperatures (TEMPS): it shows what the analyser sends; "
                                   "closing it stops the host"));
  // The window goes with its view.
  EXPECT_EQ(rawprobe::frmDataT::loaded(), nullptr);
}

// With German configured, the window the host opens speaks German where the texts have it, the word of
// where its print-out went ("Gedruckt nach ...") included; the texts without a German row stay English.
TEST_F(HostWithWindow, SpeaksTheConfiguredLanguage) {
  platform::db::Connection::open(folder->mainDatabasePath())->Execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = 2"));
  const QString printouts = dir.filePath("printouts");
  ASSERT_TRUE(QDir().mkpath(printouts));
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PRINT_TO_FOLDER"), printouts);
  QStringList done, errors;
  rawprobe::frmDataT::prompts().tellDone = [&](const QString&, const QString& text) { done << text; };
  rawprobe::frmDataT::prompts().tellError = [&](const QString&, const QString& text) { errors << text; };

  QStringList log;
  QString title;
  {
    host::DiagnosticsView view(QStringLiteral("TEMPS"));
    host::SessionOptions options = sessionOptions(*folder, simulator);
    options.newDataChannelReady = [&](platform::IEventChannel& channel) { view.open(channel); };
    host::InstrumentSession session(options, [&](const QString& line) { log << line; });
    bool printed = false;
    roadtest::StallWatch watch(runProgress(session, log));
    const int outcome = session.run([&] {
      rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
      if (window && window->isVisible() && !window->isPrinting()) {
        if (!printed && session.counts().statusMessages >= 2) {
          window->cmdPrint_Click();
          printed = true;
        } else if (printed && !(done.isEmpty() && errors.isEmpty())) {
          title = window->labelText(QStringLiteral("lblTitle"));
          EXPECT_TRUE(window->grab().save(platform::testing::screenshotPath("varenlux-host-diagnostics-german.png")));
          window->close();
        }
      }
      return view.closed() || watch.stalled(runProgress(session, log));
    });
    SCOPED_TRACE(log.join('\n').toStdString());
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    EXPECT_TRUE(view.closed());
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_EQ(done.size(), 1);
  const QStringList files = QDir(printouts).entryList({QStringLiteral("*.pdf")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(done[0].startsWith(QStringLiteral("Gedruckt nach ") + QDir(printouts).filePath(files[0]))) << done[0].toStdString();
  EXPECT_EQ(title, QStringLiteral("Diagnostics"));  // no German row: the English text
}

// A print-out (photomultiplier counts) and a save (the configuration table) onto a full disk, as the
// service engineer starts them while the run goes on: each is told with its file and reason and has
// its row in the event log, the window stays and the host goes on reading the analyser until the
// window is closed.
TEST_F(HostWithWindow, ASaveOrPrintOutThatFailsLeavesTheWindowAndTheHostRunning) {
  platform::testing::SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
  platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PRINT_TO_FOLDER"), disk.path());
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_DIR"), disk.path() + QLatin1Char('/'));
  platform::SettingsStore::setValue(QStringLiteral("Paths"), QStringLiteral("CONFIG_FILE"), QStringLiteral("Table.hex"));
  ASSERT_GT(disk.fill(), 0);
  QStringList told;
  rawprobe::frmDataT::prompts().tellError = [&](const QString&, const QString& text) { told << text; };
  // No question is expected: one would be answered Cancel and counted rather than wait for a person.
  QStringList asked;
  rawprobe::frmDataT::prompts().ask = [&](QMessageBox::Icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
    asked << text;
    return QMessageBox::Cancel;
  };

  QStringList log;
  {
    host::DiagnosticsView view(QStringLiteral("PMTCOUNT"));
    host::SessionOptions options = sessionOptions(*folder, simulator);
    options.newDataChannelReady = [&](platform::IEventChannel& channel) { view.open(channel); };
    host::InstrumentSession session(options, [&](const QString& line) { log << line; });
    // The status messages read when each action failed; the window is closed two messages after the last.
    std::vector<int> failedAt;
    // The run goes on for as long as the host handles status messages or says something.
    roadtest::StallWatch watch(runProgress(session, log));
    const int outcome = session.run([&] {
      rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
      const int read = session.counts().statusMessages;
      // The next action once the print-out, made off the window's thread, has been told.
      if (window && window->isVisible() && !window->isPrinting() && read >= (failedAt.empty() ? 2 : failedAt.back() + 2)) {
        if (failedAt.empty()) {
          window->cmdPrint_Click();
          failedAt.push_back(read);
        } else if (failedAt.size() == 1) {
          window->setSelection(QStringLiteral("TABLE"));
          window->ShowFrame();
          // The engineer types a step count: the table view saves only a table received or edited.
          window->configGrid()->setCurrentCell(3, 1);
          window->configInput()->setText(QStringLiteral("12"));
          window->configGrid()->setCurrentCell(3, 2);
          window->cmdSave_Click();
          failedAt.push_back(read);
        } else {
          window->close();
        }
      }
      return view.closed() || watch.stalled(runProgress(session, log));
    });
    SCOPED_TRACE(log.join('\n').toStdString());
    EXPECT_EQ(outcome, host::InstrumentSession::kFinished);
    ASSERT_EQ(failedAt.size(), 2u);
    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
    // The host read on after both failures, until the window was closed.
    EXPECT_GE(session.counts().statusMessages, failedAt.back() + 2);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("The print-out could not be made: ") + disk.path())) << told[0].toStdString();
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("The data could not be saved: ") + disk.filePath("Table.hex")))
        << told[1].toStdString();
    for (const QString& text : told) EXPECT_TRUE(text.contains(QStringLiteral("the disk is full"))) << text.toStdString();
  }
  const auto errors = platform::db::Connection::open(folder->errorsDatabasePath());
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source LIKE '%frmDataT::cmdPrint_Click' "
                                          "AND AdditionalString LIKE '%the disk is full%'"))
                .toInt(),
            1);
  EXPECT_EQ(errors->scalar(QStringLiteral("SELECT COUNT(*) FROM ZEPErrors WHERE Source LIKE '%frmDataT::cmdSave_Click' "
                                          "AND AdditionalString LIKE '%Table.hex: the disk is full%'"))
                .toInt(),
            1);
  rawprobe::frmDataT::prompts() = rawprobe::DiagnosticsPrompts::dialogs();
}

// The host's end while the diagnostics window's print waits on a print service that holds the job: the
// window opened over the run (TEMPS), its Print pressed, and the run stopped by its Exit, by the window
// closed or by SIGTERM (asking the run to stop, as the host's own handler does). The host's end
// (DiagnosticsView::end) cuts the print's wait and says which print was not made, so the process ends at
// once. Run as a child process of the test below.
constexpr const char* kPrintEndChild = "VL_HOST_DIAGNOSTICS_PRINT_END_CHILD";
constexpr const char* kPrintHeld = "the diagnostics window's print is held by the print service";
volatile std::sig_atomic_t g_stopAsked = 0;

TEST(DiagnosticsView, PrintEndChild) {
  if (!common::testsupport::isSignalledChild(kPrintEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  std::signal(SIGTERM, [](int) { g_stopAsked = 1; });
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(platform::testing::nameEmptyStore(dir.filePath("settings.ini")));
  host::DataFolder data(dir.filePath("data"));
  data.prepare();
  const reporting::testing::SilentPrintService& service = common::testsupport::heldPrintService();
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";

  const analysersim::DemoRun run(1);
  analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);
  const common::testsupport::EndBy end = common::testsupport::endOfThisChild();
  host::DiagnosticsView view(QStringLiteral("TEMPS"));
  host::SessionOptions options = sessionOptions(data, simulator);
  options.silenceSeconds = 600;
  options.newDataChannelReady = [&](platform::IEventChannel& channel) { view.open(channel); };
  host::InstrumentSession session(options, [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
  int heldBefore = -1;
  bool ready = false;
  session.run([&] {
    rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
    if (window && window->isVisible() && heldBefore < 0) {
      heldBefore = service.scheduler().unanswered();
      window->cmdPrint_Click();
    }
    if (window && !ready && heldBefore >= 0 && service.scheduler().unanswered() > heldBefore) {
      ready = true;
      common::testsupport::sayReady(kPrintHeld);
      if (end == common::testsupport::EndBy::OwnButton) window->cmdExit_Click();
      if (end == common::testsupport::EndBy::LastWindowClosed) window->close();
    }
    return view.closed() || g_stopAsked != 0;
  });
  for (const QString& line : view.end()) std::fprintf(stderr, "%s\n", qPrintable(host::stampedLine(line)));
  EXPECT_TRUE(ready);
}

TEST(DiagnosticsView, EveryEndDuringAPrintHeldByTheServiceEndsTheHostAtOnceWithThePrintNotMade) {
  using common::testsupport::EndBy;
  common::testsupport::expectEveryEndCutsThePrint(
      kPrintEndChild, QStringLiteral("DiagnosticsView.PrintEndChild"), kPrintHeld,
      QStringLiteral("the diagnostics print-out of ") + rawprobe::frmDataT::viewTitle(QStringLiteral("TEMPS")),
      QStringLiteral("the host stopped"), {EndBy::OwnButton, EndBy::LastWindowClosed, EndBy::Signal});
}

}  // namespace
