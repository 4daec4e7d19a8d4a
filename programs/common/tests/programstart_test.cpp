// The programs' shared start: an error as a person reads it, the advice for a settings store that
// lacks what a program needs, the one-copy refusal shown in a box with the program's title in words, and
// the end's code when a window ended the program on a fatal error.
#include "programs/common/errortext.h"
#include "programs/common/fatalmessage.h"
#include "programs/common/programstart.h"
#include "programs/common/settingsadvice.h"
#include "programs/common/tests/widgettestapp.h"

#include "platform/core/error.h"
#include "platform/core/settingsstore.h"
#include "platform/core/storefolder.h"
#include "platform/core/testing/cutrestore.h"
#include "platform/core/testing/environmentvariable.h"
#include "platform/core/testing/foldersnapshot.h"
#include "platform/core/testing/screenshotfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>

using namespace common;

namespace {

// A description becomes a sentence: first letter raised, a full stop added, then the number in
// brackets. Number 0 adds nothing and trims the blanks; an empty description gets fixed words. The
// source trail never appears.
TEST(ErrorText, ShowsTheDescriptionAsASentenceWithTheNumberAndNeverTheTrail) {
  const struct {
    int32_t number;
    const char* description;
    const char* expected;
  } cases[] = {
      {75, "the settings file /x/y cannot be read: it is a folder", "The settings file /x/y cannot be read: it is a folder. (error 75)"},
      {-2147217900, "No database file was named.", "No database file was named. (error -2147217900)"},
      {0, "  done?  ", "Done?"},
      {5, "", "An error without a description. (error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // The source trail holds '|' separators, so the check below catches any part of it leaking
    // into the text.
    const platform::Error error(c.number, QStringLiteral("SQLite|Factory::CreateIStrongbox|DataWrapper::Class_Initialize"),
                                QString::fromLatin1(c.description));
    EXPECT_EQ(ErrorText::forPerson(error), QString::fromLatin1(c.expected));
    EXPECT_FALSE(ErrorText::forPerson(error).contains(QLatin1Char('|')));
  }
  // The file name follows the text in brackets.
  EXPECT_EQ(ErrorText::namingFile(QStringLiteral("The disk is full."), QStringLiteral("/media/stick/ResultData.txt")),
            QStringLiteral("The disk is full. (/media/stick/ResultData.txt)"));
  // The two line-based forms join with CR LF: the description, then the number; or the source,
  // then "number: description".
  EXPECT_EQ(ErrorText::descriptionThenNumber(91, QStringLiteral("Object not set")), QStringLiteral("Object not set\r\n91"));
  EXPECT_EQ(ErrorText::sourceThenNumber(91, QStringLiteral("frmExport"), QStringLiteral("Object not set")),
            QStringLiteral("frmExport\r\n91: Object not set"));
}

// Points the settings location variable at a file in a fresh temporary folder for each test, and
// puts back the value it held afterwards.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    previous = qgetenv(platform::SettingsStore::kLocationVariable);
    qputenv(platform::SettingsStore::kLocationVariable, path.toUtf8());
  }
  void TearDown() override { qputenv(platform::SettingsStore::kLocationVariable, previous); }
  // An ASSERT here returns only from write, not from the calling test.
  void write(const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir folder;
  // Members start in declaration order, so folder exists before filePath is called on it.
  QString path = folder.filePath(QStringLiteral("VARENLUX1000.ini"));
  QByteArray previous;
};

TEST_F(SettingsFileTest, TheAdviceNamesTheFileTheKeysItLacksAndTheVariable) {
  const QStringList keys = {QStringLiteral("PATH_TO_MAINDB"), QStringLiteral("PATH_TO_REPORTS")};
  // The cases are no file (both keys lacking), one key present, lower-case section and key with
  // the other key blank (blank counts as lacking), and both present.
  const struct {
    QByteArray settings;  // empty: no file
    QStringList lacking;
  } cases[] = {
      {{}, keys},
      {"[PATHS]\nPATH_TO_MAINDB=/data/main.db\n", {QStringLiteral("PATH_TO_REPORTS")}},
      {"[paths]\npath_to_maindb=/data/main.db\nPATH_TO_REPORTS=  \n", {QStringLiteral("PATH_TO_REPORTS")}},
      {"[PATHS]\nPATH_TO_MAINDB=/data/main.db\nPATH_TO_REPORTS=/data/reports/\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.toStdString());
    // Removed before each case so the no-file case really has no file left from the one before.
    QFile::remove(path);
    if (!c.settings.isEmpty()) write(c.settings);
    EXPECT_EQ(SettingsAdvice::missing(keys), c.lacking);
    const QString advice = SettingsAdvice::forKeys(SettingsAdvice::missing(keys));
    // Advice is given exactly when some key is lacking.
    EXPECT_EQ(advice.isEmpty(), c.lacking.isEmpty());
    if (advice.isEmpty()) continue;
    EXPECT_TRUE(advice.contains(path)) << advice.toStdString();
    // "not there yet" appears only when the file itself is missing.
    EXPECT_EQ(advice.contains(QStringLiteral("not there yet")), c.settings.isEmpty()) << advice.toStdString();
    for (const QString& key : keys) EXPECT_EQ(advice.contains(key), c.lacking.contains(key)) << advice.toStdString();
    // The advice also shows the assignment text VARENLUX1000_SETTINGS=.
    EXPECT_TRUE(advice.contains(QStringLiteral("VARENLUX1000_SETTINGS="))) << advice.toStdString();
  }
}

TEST_F(SettingsFileTest, ASecondCopyIsToldInABoxWithTheProgramsTitleInWords) {
  testsupport::ensureApplication();
  const QString lock = folder.filePath(QStringLiteral("held.lock"));
  // While first holds this lock, any other holder at the same path is refused.
  auto first = SingleInstance::atPath(lock);
  ASSERT_TRUE(first->acquire());
  ProgramStart start({QStringLiteral("vl-sample"), QStringLiteral("Sample Program"), QStringLiteral("A sample.")});
  QString title;
  QString text;
  // Set up before holdOneCopy, because the box runs its own event loop inside that call; the
  // polling timer finds the box, records it and clicks Ok, without which the call would never
  // return.
  testsupport::whenModal([&](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    // Saved for a person to look at; only the save's success is checked.
    EXPECT_TRUE(box->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-programstart-second-copy.png"))));
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(start.holdOneCopy(lock, QStringLiteral("the thing"), ProgramStart::Face::Window), ProgramStart::kAnotherCopy);
  // The box's title is the program's title in words, the second start field, not its name
  // "vl-sample".
  EXPECT_EQ(title, QStringLiteral("Sample Program"));
  // The text names the program and what holdOneCopy was given ("the thing"), and also the lock's
  // path.
  EXPECT_TRUE(text.contains(QStringLiteral("Sample Program is already running with the thing"))) << text.toStdString();
  EXPECT_TRUE(text.contains(lock)) << text.toStdString();

  first.reset();
  // Once first is released, the start gets the lock and reports kDone; it then keeps holding it,
  // so the fresh guard below is refused.
  EXPECT_EQ(start.holdOneCopy(lock, QString(), ProgramStart::Face::Window), ProgramStart::kDone);
  EXPECT_FALSE(SingleInstance::atPath(lock)->acquire());
}

// A window's fatal error shows the fatal message and closes the windows, which ends the event loop: the
// program ends with the code that says so, not with "done".
TEST_F(SettingsFileTest, AProgramThatAWindowEndsOnAFatalErrorEndsWithItsExitCode) {
  testsupport::ensureApplication();
  // A settings file with only an empty PATHS section; with the needs below, start still returns
  // kDone.
  write("[PATHS]\n");
  ProgramStart start({QStringLiteral("vl-sample"), QStringLiteral("Sample Program"), QStringLiteral("A sample.")});
  // One-copy lock, language read and end on signal are all turned off for this start.
  ProgramStart::Needs needs;
  needs.oneCopy = false;
  needs.readLanguage = false;
  needs.endOnSignal = false;
  ASSERT_EQ(start.start(*QCoreApplication::instance(), needs), ProgramStart::kDone);
  QWidget window;
  window.show();
  // Runs on the first turn of exec's loop. The modal hook is set before FatalMessage so that the
  // message's button SScmdAction0 gets pressed.
  QTimer::singleShot(0, &window, [] {
    testsupport::whenModal([](QWidget& modal) { modal.findChild<QPushButton*>(QStringLiteral("SScmdAction0"))->click(); });
    FatalMessage(FatalText(-2147220991, QStringLiteral("Database not found")));
  });
  // Should the loop not end with the window, this ends the wait as a failure, not as a hang.
  QTimer rescue;
  rescue.setSingleShot(true);
  // Exits exec with 99 after 120 s, so a loop that does not end fails the kFatal check instead of
  // hanging.
  QObject::connect(&rescue, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  rescue.start(120000);
  // The fatal path hid the window and left the fatal-error flag set.
  EXPECT_EQ(start.exec(), ProgramStart::kFatal);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(endedOnFatalError());
}

// The start's folder rule at the start itself: a data folder copied as a lab copies it (its store still
// naming the original's files) and the program started on the copy's store.
class CopiedFolderStart : public ::testing::Test {
 protected:
  // Builds the original folder: a store naming the original's main and errors databases, an empty
  // lock file and an empty main database. Every file is copied into copy, and the original's state
  // is recorded.
  void SetUp() override {
    testsupport::ensureApplication();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(original) && QDir().mkpath(copy));
    const QString storeName = QString::fromLatin1(platform::StoreFolder::kStoreName);
    {
      // The inner block limits this setting to the two store writes that follow.
      const platform::testing::EnvironmentVariable theOriginals(platform::SettingsStore::kLocationVariable,
                                                                 QFile::encodeName(QDir(original).filePath(storeName)));
      platform::SettingsStore::setValue("PATHS", "PATH_TO_MAINDB", QDir(original).filePath(platform::StoreFolder::kMainDatabaseName));
      platform::SettingsStore::setValue("PATHS", "PATH_TO_ERRORSDB", QDir(original).filePath(platform::StoreFolder::kErrorsDatabaseName));
    }
    // Opening for writing creates each file empty.
    for (const char* name : {platform::StoreFolder::kLockName, platform::StoreFolder::kMainDatabaseName}) {
      QFile file(QDir(original).filePath(QLatin1String(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Only files are copied, so the copy's store still names the original's paths.
    for (const QString& name : QDir(original).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(QDir(original).filePath(name), QDir(copy).filePath(name))) << name.toStdString();
    before = platform::testing::stateOf(original);
  }
  int startOnTheCopy() {
    // Kept in scope through the start and the read-back at the end, so both use the copy's store.
    const platform::testing::EnvironmentVariable theCopys(
        platform::SettingsStore::kLocationVariable,
        QFile::encodeName(QDir(copy).filePath(QString::fromLatin1(platform::StoreFolder::kStoreName))));
    ProgramStart start({QStringLiteral("vl-sample"), QStringLiteral("Sample Program"), QStringLiteral("A sample.")});
    ProgramStart::Needs needs;
    // The terminal face is used, so no window or box is shown.
    needs.face = ProgramStart::Face::Terminal;
    needs.oneCopy = false;
    needs.readLanguage = false;
    needs.endOnSignal = false;
    const int code = start.start(*QCoreApplication::instance(), needs);
    // Read after the start, so it shows what the start left in the copy's store.
    mainDatabase = platform::SettingsStore::value("PATHS", "PATH_TO_MAINDB", QString());
    return code;
  }

  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("data"));
  const QString copy = dir.filePath(QStringLiteral("copy"));
  QMap<QString, QString> before;
  QString mainDatabase;  // as the copy's store names it after the start
};

TEST_F(CopiedFolderStart, TheCopysStoreNamesTheCopyOnceStartedAndTheOriginalIsLeftAsItWas) {
  // The start rewrites the copy's store to name the copy's main database and leaves every file of
  // the original as it was.
  EXPECT_EQ(startOnTheCopy(), ProgramStart::kDone);
  EXPECT_EQ(mainDatabase, QDir(copy).filePath(QString::fromLatin1(platform::StoreFolder::kMainDatabaseName)));
  const QString changes = platform::testing::stateChanges(before, platform::testing::stateOf(original));
  EXPECT_TRUE(changes.isEmpty()) << changes.toStdString();
}

// A restore cut short in the copy: refused before the store is pointed anywhere, nothing of the copy
// written (the restore's commands need the store as the restore found it).
TEST_F(CopiedFolderStart, ACopyWhoseRestoreWasCutShortIsRefusedBeforeItsStoreIsWritten) {
  const QString store = QDir(copy).filePath(QString::fromLatin1(platform::StoreFolder::kStoreName));
  // A non-empty marker shows the cut-short restore was laid down in the copy.
  ASSERT_FALSE(platform::testing::cutRestoreIn(copy, store, QDir(copy).filePath(QStringLiteral("backups"))).marker.isEmpty());
  const QMap<QString, QString> copyBefore = platform::testing::stateOf(copy);
  // The start is refused with kSettings; the store still names the original's database, and
  // neither folder changes.
  EXPECT_EQ(startOnTheCopy(), ProgramStart::kSettings);
  EXPECT_EQ(mainDatabase, QDir(original).filePath(QString::fromLatin1(platform::StoreFolder::kMainDatabaseName)));
  const QString changes = platform::testing::stateChanges(copyBefore, platform::testing::stateOf(copy)) +
                          platform::testing::stateChanges(before, platform::testing::stateOf(original));
  EXPECT_TRUE(changes.isEmpty()) << changes.toStdString();
}

}  // namespace
