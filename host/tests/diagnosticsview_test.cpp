// The diagnostics window opened by the host over its own analyser line (the simulated analyser on a
// pseudo-terminal): it comes up on the chosen view, shows what the analyser sends while the run goes
// on, and the host stops when a person closes it. A screenshot goes to the screenshot folder.
#include "host/datafolder.h"
#include "host/diagnosticsview.h"
#include "host/instrumentsession.h"
#include "tools/simulator/analysersimulator.h"
#include "tools/simulator/demorun.h"

#include "diagnostics/frmdatat.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/screenshotfolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>

// Fontconfig keeps its caches for the life of the process on purpose; the leak checker of the
// sanitizer build is told so, and still reports everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TEST(DiagnosticsView, KnowsItsViewsByWord) {
  for (const char* word : {"PMTCOUNT", "TEMPS", "RBCODE", "TABLE", "WATERTPM"}) EXPECT_TRUE(host::DiagnosticsView::isView(word)) << word;
  for (const char* word : {"", "pmtcount", "ADJUST", "TEMPS-V"}) EXPECT_FALSE(host::DiagnosticsView::isView(word)) << word;
  EXPECT_TRUE(host::DiagnosticsView::viewList().startsWith("PMTCOUNT, DARKCNT, "));
}

TEST(DiagnosticsView, OpensOverTheHostsLineShowsWhatTheAnalyserSendsAndItsClosingStopsTheHost) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv(platform::SettingsStore::kLocationVariable, dir.filePath("settings.ini").toUtf8());
  host::DataFolder data(dir.filePath("data"));
  data.prepare();

  const analysersim::DemoRun run(1);
  analysersim::AnalyserSimulator simulator(analysersim::DemoRun::quickOptions(40));
  for (const auto& content : run.statusMessages()) simulator.queueStatus(content);

  QStringList log;
  QString opened;
  {
    host::DiagnosticsView view(QStringLiteral("TEMPS"));
    host::SessionOptions options;
    options.devicePath = simulator.devicePath();
    options.errorsDatabasePath = data.errorsDatabasePath();
    options.languagesDatabasePath = data.languagesDatabasePath();
    options.mainDatabasePath = data.mainDatabasePath();
    options.silenceSeconds = 20;
    options.newDataChannelReady = [&](platform::IEventChannel& channel) { opened = view.open(channel); };
    host::InstrumentSession session(options, [&](const QString& line) { log << line; });
    constexpr int kClosedAfter = 6;
    QString temperature;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const int outcome = session.run([&] {
      rawprobe::frmDataT* window = rawprobe::frmDataT::loaded();
      if (window && window->isVisible() && session.counts().statusMessages >= kClosedAfter) {
        temperature = window->labelText(QStringLiteral("lblReagTemp"));
        EXPECT_EQ(window->visibleFrame(), QStringLiteral("fraTemp"));
        EXPECT_TRUE(window->grab().save(platform::testing::screenshotPath("varenlux-host-diagnostics-temps.png")));
        window->close();  // as a person closes it
      }
      return view.closed() || std::chrono::steady_clock::now() > deadline;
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
  qunsetenv(platform::SettingsStore::kLocationVariable);
}

}  // namespace
