// The backup window offscreen: its texts, a backup run followed through the status and the bar, the
// settings tab (edit, save, refusals shown in the message, cancel and tab switch), the key filter,
// and the character sets of language 8. Screenshots go to the screenshot folder for a person to look at.
#include "programs/backup/backup.h"
#include "programs/common/tests/cataloguewalk.h"
#include "programs/backup/frmbackup.h"
#include "programs/backup/tests/backupfixture.h"
#include "programs/common/digitsonly.h"

#include "platform/core/clock.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/windowshots.h"
#include "platform/core/textserver.h"
#include "globals/varenluxglobals.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>

using namespace safekeep;
using safekeep::testing::BackupFixture;

// Fontconfig keeps its caches for the life of the process on purpose; the leak checker of the
// sanitizer build is told so, and still reports everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int argc = 1;
char programName[] = "safekeepwindow_tests";
char* argv[] = {programName, nullptr};

class BackupWindow : public ::testing::Test, public BackupFixture {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    platform::Clock::setFixed(platform::OleDate::fromParts(2025, 10, 20, 14, 5, 9));
    settingsBefore = settingsFileContent();
    open();
  }
  static QByteArray settingsFileContent() {
    QFile file(platform::SettingsStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
  void open() {
    window = std::make_unique<frmBackup>();
    QObject::connect(window.get(), &frmBackup::messageRequested, window.get(), [this](const QString& message) { messages << message; });
    window->Load();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override { platform::TextServer::setProcessLanguage(globals::ENGLISH); }

  template <typename T>
  T* control(const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLineEdit* box(int index) { return window->findChild<QLineEdit*>(QStringLiteral("txtConfigSettings%1").arg(index)); }
  void grab(const char* name) {
    const QString path = platform::testing::screenshotPath(QString::fromLatin1(name) + QStringLiteral(".png"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }

  // Clicks Backup and waits until the run (on its worker thread) is over.
  void runBackup() {
    QSignalSpy finished(window.get(), &frmBackup::backupFinished);
    QTest::mouseClick(control<QPushButton>("cmdBackup"), Qt::LeftButton);
    if (window->isBackupRunning()) {
      ASSERT_TRUE(finished.wait(120000));
    }
  }
  QStringList doneLines() {
    QStringList lines;
    auto* list = control<QListWidget>("lstDone");
    for (int row = 0; row < list->count(); ++row) lines << list->item(row)->text();
    return lines;
  }

  std::unique_ptr<frmBackup> window;
  QStringList messages;
  QByteArray settingsBefore;  // the settings file before the window was opened
};

}  // namespace

// Opened, looked at on both tabs and closed without Save, the window leaves the settings file as it was,
// byte for byte: the file holds only what a person saved.
TEST_F(BackupWindow, OpenedAndClosedWithoutSaveItWritesNothingToTheSettingsFile) {
  auto* tabs = control<QTabWidget>("tbBackup");
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(0);  // leaving the settings tab reads them again
  ASSERT_TRUE(window->close());
  window.reset();
  EXPECT_EQ(settingsFileContent(), settingsBefore);
  EXPECT_FALSE(settingsBefore.contains("MAX_DAYS")) << settingsBefore.toStdString();
}

TEST_F(BackupWindow, ShowsTheTextsOfTheTextServer) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Database Backup"));
  auto* tabs = control<QTabWidget>("tbBackup");
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Backup"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Settings"));
  EXPECT_EQ(control<QLabel>("lblInfo")->text(), QStringLiteral("Press Backup to start."));
  EXPECT_EQ(control<QPushButton>("cmdExit")->text(), QStringLiteral("Exit"));
  EXPECT_EQ(control<QGroupBox>("fraConfigSettings")->title(), QStringLiteral("Retention Settings"));
  EXPECT_EQ(control<QLabel>("lblInputLimit0")->text(), QStringLiteral("(max=999)"));
  EXPECT_EQ(control<QLabel>("lblInputLimit4")->text(), QStringLiteral("(max=10)"));
  EXPECT_EQ(control<QAction>("mnuFExit")->text(), QStringLiteral("Exit"));
  const QString expected[5] = {"62", "366", "7", "5", "90"};
  for (int index = 0; index < 5; ++index) EXPECT_EQ(box(index)->text(), expected[index]) << index;
  EXPECT_TRUE(messages.isEmpty());
  grab("vl-backup-window-backup-tab");
  tabs->setCurrentIndex(1);
  grab("vl-backup-window-settings-tab");
}

// Read in German and in French, every text the window shows on both tabs, before and after a run, is
// a text of the catalogue, or data (the backup folder, the settings file, counts and times).
TEST_F(BackupWindow, EveryTextItShowsIsACatalogueTextInGermanAndInFrench) {
  int minute = 30;
  for (const int32_t language : common::testsupport::kWalkedLanguages) {
    SCOPED_TRACE(language);
    platform::Clock::setFixed(platform::OleDate::fromParts(2025, 10, 20, 14, ++minute, 9));
    const common::testsupport::SpokenLanguage spoken(language);
    const common::testsupport::CatalogueWalk walk(
        language, {backupFolder(), platform::SettingsStore::filePath(), QStringLiteral("PATHS/PATH_TO_BACKUPS")});
    open();
    auto* tabs = control<QTabWidget>("tbBackup");
    for (int tab = 0; tab < 2; ++tab) {
      tabs->setCurrentIndex(tab);
      EXPECT_EQ(walk.said(*window), "") << tab;
    }
    tabs->setCurrentIndex(0);
    runBackup();
    EXPECT_EQ(walk.said(*window), "") << "after a run";
  }
}

TEST_F(BackupWindow, TheSettingsTabShowsWhereTheCopiesGoAndWhichFileSaysSo) {
  control<QTabWidget>("tbBackup")->setCurrentIndex(1);
  const QString shown = control<QLabel>("lblBackupFolder")->text();
  EXPECT_EQ(shown, QStringLiteral("Backup folder: %1\n(PATHS/PATH_TO_BACKUPS in %2)")
                       .arg(backupFolder(), platform::SettingsStore::filePath()));
  EXPECT_TRUE(control<QLabel>("lblBackupFolder")->isVisible());
  grab("vl-backup-window-settings-folder");
  // Without a folder set the tab says so.
  platform::SettingsStore::remove(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"));
  open();
  EXPECT_TRUE(control<QLabel>("lblBackupFolder")->text().startsWith(QStringLiteral("Backup folder: not set\n")));
}

TEST_F(BackupWindow, ABackupRunIsFollowedToItsEnd) {
  runBackup();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(control<QLabel>("lblInfo")->text(), QStringLiteral("Backup complete."));
  EXPECT_EQ(control<QProgressBar>("pbProgress")->value(), 100);
  EXPECT_EQ(backupCopies().size(), 3);  // the three databases: this fixture has no LIS log
  // The window says what was copied, where to, and what was purged.
  EXPECT_EQ(control<QLabel>("lblCounts")->text(), QStringLiteral("3 files copied"));
  const QStringList done = doneLines();
  EXPECT_EQ(done.filter(QRegularExpression(QStringLiteral("^copied .+ to .+"))).size(), 3) << done.join('\n').toStdString();
  for (const QString& copy : backupCopies()) EXPECT_EQ(done.filter(copy).size(), 1) << copy.toStdString();
  EXPECT_EQ(done.filter(QRegularExpression(QStringLiteral("^purged \\d+ patient results older than 62 days"))).size(), 1)
      << done.join('\n').toStdString();
  EXPECT_EQ(done.filter(QRegularExpression(QStringLiteral("^purged \\d+ events of the event log older than 90 days"))).size(), 1);
  // The lots taken out of use that nothing refers to are named for what they are.
  EXPECT_EQ(done.filter(QRegularExpression(QStringLiteral("^removed \\d+ inactive kit lots \\(with their parameters\\) that no "
                                                          "result uses and \\d+ inactive control lots that no control sample uses$")))
                .size(),
            1)
      << done.join('\n').toStdString();
  window->resize(900, 600);
  common::testsupport::shootAtScreenSizes(*window, QStringLiteral("vl-backup-window"));
  grab("vl-backup-window-after-run");
}

// A run whose clock stepped a year past the previous run's holds back the purge of an old result and
// says so; ticked, the check box lets the next run purge it (and says who let it go), and then clears.
TEST_F(BackupWindow, APurgeHeldBackByTheClocksStoryIsLetGoOnByTheCheckBoxForOneRun) {
  const int32_t sample = db.addSample(1, 20, 1, QStringLiteral("OLD"));
  const int32_t old = db.addResult(sample, 1, 20);
  db.execute(QStringLiteral("UPDATE Results SET Res_Type = 1, Res_TimeCreated = ? WHERE Res_ID = ?"),
             {strongbox::testsupport::StrongboxTestDatabase::kFixedNow - 100, old});
  previousCleanUp();
  platform::Clock::setFixed(strongbox::testsupport::StrongboxTestDatabase::kFixedNow + 365);
  auto* letGo = control<QCheckBox>("chkPurgeHeld");
  EXPECT_EQ(letGo->text(), QStringLiteral("Also purge what the clock's story held back (I checked the clock)"));
  EXPECT_FALSE(letGo->isChecked());
  runBackup();
  EXPECT_EQ(doneLines().filter(QStringLiteral("held back a purge of")).size(), 1) << doneLines().join('\n').toStdString();
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ?"), {old}).toInt(), 1);
  letGo->setChecked(true);
  runBackup();
  EXPECT_EQ(doneLines().filter(QStringLiteral("let go on by the person who started this run")).size(), 1)
      << doneLines().join('\n').toStdString();
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Results WHERE Res_ID = ?"), {old}).toInt(), 0);
  EXPECT_FALSE(letGo->isChecked());
  EXPECT_FALSE(window->backup()->letHeldPurgeGo());
}

// The texts the window makes of a run's copies come from the catalogue by number, in the configured
// language, as every other text of the window.
TEST_F(BackupWindow, TheCountAndTheCopyLinesSpeakTheConfiguredLanguage) {
  const struct {
    int32_t language;
    const char* count;   // after three copies
    const char* copied;  // a copy's line, %1 the database and %2 its copy
    const char* purging;  // the clean-up's first progress line
  } cases[] = {{globals::ENGLISH, "3 files copied", "copied %1 to %2", "purging rows older than the retention settings"},
               {globals::GERMAN, "3 Dateien kopiert", "%1 nach %2 kopiert",
                "entferne Zeilen, die älter als die Aufbewahrungseinstellungen sind"},
               {globals::FRENCH, "3 fichiers copiés", "%1 copié vers %2",
                "suppression des lignes plus anciennes que les durées de conservation"}};
  int minute = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // Each run's copies get names of their own.
    platform::Clock::setFixed(platform::OleDate::fromParts(2025, 10, 20, 14, ++minute, 9));
    platform::TextServer::setProcessLanguage(c.language);
    open();
    const QStringList before = backupCopies();
    runBackup();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(control<QLabel>("lblCounts")->text().toStdString(), c.count);
    const QStringList done = doneLines();
    // The copy's line: the text's words around the database (%1) and its copy (%2).
    const QString text = QString::fromUtf8(c.copied);
    const QString before1 = text.section(QStringLiteral("%1"), 0, 0);
    const QString between = text.section(QStringLiteral("%1"), 1).section(QStringLiteral("%2"), 0, 0);
    const QString after2 = text.section(QStringLiteral("%2"), 1);
    int made = 0;
    for (const QString& copy : backupCopies()) {
      if (before.contains(copy)) continue;
      ++made;
      const QStringList lines = done.filter(copy);
      ASSERT_EQ(lines.size(), 1) << copy.toStdString();
      const QString& line = lines.first();
      EXPECT_TRUE(line.startsWith(before1) && line.contains(between) && line.endsWith(copy + after2)) << line.toStdString();
    }
    EXPECT_EQ(made, 3);
    // The run's own progress lines speak the language too.
    EXPECT_TRUE(done.contains(QString::fromUtf8(c.purging))) << done.join('\n').toStdString();
  }
  common::testsupport::shootAtScreenSizes(*window, QStringLiteral("vl-backup-window-french"));
}

TEST_F(BackupWindow, ARunGoesOnOffTheWindowsThreadAndTakesNoSecondStart) {
  // The free-space look-up is the run's slow step here: it waits until the window's event loop has
  // turned, which it cannot do while the run holds the window's thread.
  std::promise<void> loopTurned;
  std::future<void> turned = loopTurned.get_future();
  bool sawTheLoopTurn = false;
  window->backup()->setFreeSpaceProbe([&](const QString&) -> int64_t {
    sawTheLoopTurn = turned.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    return int64_t(1) << 40;
  });
  QSignalSpy finished(window.get(), &frmBackup::backupFinished);
  QTest::mouseClick(control<QPushButton>("cmdBackup"), Qt::LeftButton);
  ASSERT_TRUE(window->isBackupRunning());
  // While it runs: no second start, no Exit, no settings.
  EXPECT_FALSE(control<QPushButton>("cmdBackup")->isEnabled());
  EXPECT_FALSE(control<QPushButton>("cmdExit")->isEnabled());
  EXPECT_FALSE(control<QTabWidget>("tbBackup")->isTabEnabled(1));
  window->cmdBackup_Click();
  QTimer::singleShot(0, [&] { loopTurned.set_value(); });
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_TRUE(sawTheLoopTurn);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(backupCopies().size(), 3);  // one run's copies, not two
  EXPECT_TRUE(control<QPushButton>("cmdBackup")->isEnabled());
  EXPECT_TRUE(control<QTabWidget>("tbBackup")->isTabEnabled(1));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// A run that fails shows the error (number, description, source) and keeps the status line and the
// bar at the last stage it reached; the list of what was done ends with the failure.
TEST_F(BackupWindow, AFailedRunShowsTheErrorAndKeepsTheLastStageReached) {
  const struct {
    const char* breaking;  // run on the main database before the run
    const char* number;
    const char* description;
    const char* status;
    int bar;
  } cases[] = {
      // The clean-up fails after the copies: the files stage stays on show.
      {"DROP TABLE RawData", "-2147217900", "no such table: RawData", "Database files copied.", 20},
      {"DELETE FROM VarenluxConfiguration", "-2147189420", "The configuration table has no row.", "Backup started.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.breaking);
    db.execute(QString::fromLatin1(c.breaking));
    messages.clear();
    runBackup();
    ASSERT_EQ(messages.size(), 1);
    const QStringList parts = messages.first().split(QStringLiteral("\r\n"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QString::fromLatin1(c.number));
    EXPECT_TRUE(parts[1].startsWith(QString::fromLatin1(c.description))) << parts[1].toStdString();
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("::BackupAndArchive"))) << parts[2].toStdString();
    EXPECT_EQ(control<QLabel>("lblInfo")->text(), QString::fromLatin1(c.status));
    EXPECT_EQ(control<QProgressBar>("pbProgress")->value(), c.bar);
    EXPECT_EQ(doneLines().last(), QStringLiteral("Backup failed: ") + parts[1]);
    EXPECT_TRUE(window->isVisible());
  }
  grab("vl-backup-window-failed-run");
}

// Without a backup folder the window opens and says which key to set where; the retention settings are
// read and saved; a run names the missing key.
TEST_F(BackupWindow, WithoutABackupFolderTheWindowOpensSaysSoAndKeepsItsSettingsUsable) {
  platform::SettingsStore::remove(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"));
  messages.clear();
  open();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().contains(QStringLiteral("PATH_TO_BACKUPS"))) << messages.first().toStdString();
  EXPECT_TRUE(messages.first().contains(platform::SettingsStore::filePath())) << messages.first().toStdString();
  EXPECT_EQ(control<QLabel>("lblInfo")->text(), QStringLiteral("Press Backup to start."));
  control<QTabWidget>("tbBackup")->setCurrentIndex(1);
  EXPECT_EQ(box(3)->text(), QStringLiteral("5"));
  box(3)->setText(QStringLiteral("7"));
  QTest::mouseClick(control<QPushButton>("cmdSaveSettings"), Qt::LeftButton);
  EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("7"));
  control<QTabWidget>("tbBackup")->setCurrentIndex(0);
  runBackup();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages.last().contains(QStringLiteral("no backup folder is set (PATHS/PATH_TO_BACKUPS)")))
      << messages.last().toStdString();
  EXPECT_FALSE(QFileInfo::exists(backupFolder()));
}

// A first start without settings is told which file, section and keys to set up; set up, nothing is said.
TEST_F(BackupWindow, SetupAdviceNamesTheSettingsFileSectionAndMissingKeys) {
  const QString mainDb = platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB")).value_or(QString());
  const QString backups = platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS")).value_or(QString());
  ASSERT_FALSE(mainDb.isEmpty());
  const struct {
    bool mainSet, backupsSet;
    const char* mentioned;  // the keys the advice names, joined by '|'
  } cases[] = {{false, false, "PATH_TO_MAINDB|PATH_TO_BACKUPS"}, {true, false, "PATH_TO_BACKUPS"}, {false, true, "PATH_TO_MAINDB"},
               {true, true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentioned);
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB"), c.mainSet ? mainDb : QString());
    platform::SettingsStore::setValue(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_BACKUPS"), c.backupsSet ? backups : QString());
    const QString advice = frmBackup::setupAdvice();
    const QStringList keys = QString::fromLatin1(c.mentioned).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    EXPECT_EQ(advice.isEmpty(), keys.isEmpty()) << advice.toStdString();
    for (const char* key : {"PATH_TO_MAINDB", "PATH_TO_BACKUPS"})
      EXPECT_EQ(advice.contains(QLatin1String(key)), keys.contains(QLatin1String(key))) << advice.toStdString();
    if (advice.isEmpty()) continue;
    EXPECT_TRUE(advice.contains(platform::SettingsStore::filePath())) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("[PATHS]"))) << advice.toStdString();
    EXPECT_FALSE(advice.contains(QStringLiteral("-2147"))) << advice.toStdString();
  }
}

TEST_F(BackupWindow, SettingsAreSavedAndRefusalsAreShown) {
  control<QTabWidget>("tbBackup")->setCurrentIndex(1);
  auto* save = control<QPushButton>("cmdSaveSettings");
  box(0)->setText(QStringLiteral("30"));
  box(3)->setText(QStringLiteral("8"));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(setting("MAX_DAYS_PATIENT_RESULTS"), QStringLiteral("30"));
  EXPECT_EQ(setting("MAX_BACKUPS"), QStringLiteral("8"));

  // A day count of 0 is refused; the boxes before it in the saving order are saved.
  box(4)->setText(QStringLiteral("45"));
  box(2)->setText(QStringLiteral("0"));
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().startsWith(QStringLiteral("-2147189418\r\nA retention setting is out of range")))
      << messages.first().toStdString();
  EXPECT_TRUE(messages.first().contains(QStringLiteral("MAX_DAYS_RAWDATA = 0")));
  EXPECT_EQ(setting("MAX_DAYS_ERRORS"), QStringLiteral("45"));
  EXPECT_EQ(setting("MAX_DAYS_RAWDATA"), QStringLiteral("7"));

  // Too many copies: the message, and the focus on that box.
  box(3)->setText(QStringLiteral("11"));
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("-2147189419\r\nAt most 10 backup copies can be kept.")));
  EXPECT_TRUE(box(3)->hasFocus());
  grab("vl-backup-window-settings-refused");

  // Pasted text that is no number: type mismatch.
  box(3)->setText(QStringLiteral("x"));
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 3);
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("13\r\n")));
}

TEST_F(BackupWindow, SaveNeedsEveryBoxAndUnsavedEditsAreDropped) {
  auto* tabs = control<QTabWidget>("tbBackup");
  tabs->setCurrentIndex(1);
  auto* save = control<QPushButton>("cmdSaveSettings");
  box(1)->clear();
  EXPECT_FALSE(save->isEnabled());
  box(1)->setFocus();
  QTest::keyClick(box(1), Qt::Key_4);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(box(1)->text(), QStringLiteral("4"));
  // Letters and signs are not taken, and each is refused with a beep.
  int beeps = 0;
  common::DigitsOnly::setBeep([&] { ++beeps; });
  QTest::keyClick(box(1), Qt::Key_A);
  QTest::keyClick(box(1), Qt::Key_Minus);
  common::DigitsOnly::setBeep({});
  EXPECT_EQ(box(1)->text(), QStringLiteral("4"));
  EXPECT_EQ(beeps, 2);
  QTest::keyClick(box(1), Qt::Key_Backspace);
  EXPECT_EQ(box(1)->text(), QString());
  // Cancel, and leaving the tab, bring the stored values back.
  box(0)->setText(QStringLiteral("12"));
  QTest::mouseClick(control<QPushButton>("cmdCancelSettings"), Qt::LeftButton);
  EXPECT_EQ(box(0)->text(), QStringLiteral("62"));
  EXPECT_EQ(box(1)->text(), QStringLiteral("366"));
  box(0)->setText(QStringLiteral("12"));
  tabs->setCurrentIndex(0);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(box(0)->text(), QStringLiteral("62"));
  EXPECT_EQ(setting("MAX_DAYS_PATIENT_RESULTS"), QStringLiteral("<absent>"));  // nothing unsaved was written
}

TEST_F(BackupWindow, LanguageEightMarksEveryControlButMenusAndTheBar) {
  platform::TextServer::setProcessLanguage(globals::SIMPLIFIEDCHINESE);
  open();
  for (const char* name : {"lblInfo", "cmdBackup", "fraConfigSettings", "txtConfigSettings3", "tbBackup", "cmdExit"})
    EXPECT_EQ(control<QWidget>(name)->property("charSet").toInt(), 134) << name;
  EXPECT_FALSE(control<QProgressBar>("pbProgress")->property("charSet").isValid());
  EXPECT_FALSE(control<QMenu>("mnuFile")->property("charSet").isValid());
}

TEST_F(BackupWindow, AWindowWhoseBackupCannotBeMadeShowsWhyAndStaysUsable) {
  setSetting("MAX_BACKUPS", QStringLiteral("12"));
  open();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().startsWith(QStringLiteral("-2147189419\r\n")));
  EXPECT_EQ(control<QLabel>("lblInfo")->text(), QStringLiteral("lblInfo"));
  QTest::mouseClick(control<QPushButton>("cmdBackup"), Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("91\r\n")));
}
