// The export screen offscreen: its start state, the option rows, the save panel, and the exports to
// the screen, to a file (with the replace question) and to the printer; removable drives through the
// fake; the host's events in server mode. Screenshots are saved under /tmp for a look.
#include "programs/export/frmexport.h"
#include "platform/core/testing/fullfolder.h"
#include "platform/core/testing/screenshotfolder.h"
#include "programs/common/tests/windowshots.h"

#include "programs/common/errortext.h"
#include "programs/common/frmmessage.h"
#include "programs/export/exportscreen.h"
#include "programs/export/fakeremovabledrives.h"
#include "programs/export/frmexportview.h"
#include "programs/export/tests/exportfixture.h"
#include "programs/common/tests/cataloguewalk.h"
#include "programs/export/tests/fakeresultformatter.h"
#include "platform/reporting/testing/silentprintservice.h"
#include "platform/core/testing/environmentvariable.h"
#include "programs/common/programstart.h"
#include "programs/common/tests/heldprintchild.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QPushButton>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>

namespace outfeed::testing {
namespace {

// What a screen for the host told through its signals, in order.
class RecordingOwner : public QObject {
 public:
  QStringList events;
  QStringList fatalDescriptions;
  template <typename Screen>
  void listenTo(Screen* screen) {
    connect(screen, &Screen::CloseForm, this, [this] { events << QStringLiteral("CloseForm"); });
    connect(screen, &Screen::FormEnabled, this, [this](bool bValue) { events << QStringLiteral("FormEnabled %1").arg(bValue); });
    connect(screen, &Screen::FatalError, this, [this](int32_t lNumber, const QString& sSource, const QString& sAddition) {
      events << QStringLiteral("FatalError %1 %2").arg(lNumber).arg(sSource);
      fatalDescriptions << sAddition;
    });
    connect(screen, &Screen::DisplayHelpMenu, this, [this](int32_t HelpID) { events << QStringLiteral("DisplayHelpMenu %1").arg(HelpID); });
  }
};

class FrmExportTest : public ExportFixture {
 protected:
  QTemporaryDir stick;
  FakeRemovableDrives drives;

  FrmExportTest() {
    const int smith = patient(QStringLiteral("Smith"), QStringLiteral("Ann"), 3, QStringLiteral("P-300"), at(14, 8));
    result(smith, 1, 1.5, 1000, at(14, 9, 5));
    const int brown = patient(QStringLiteral("Brown, Jr."), QStringLiteral("Bob"), 4, QStringLiteral("P-100"), at(14, 8, 30));
    result(brown, 2, 12.5, 2000, at(14, 9, 3));
    result(control(31, at(14, 7)), 1, 8.1, 352000, at(14, 9, 10));
  }
  template <typename T>
  static T* child(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Export, and wait while its rows are gathered on the worker thread.
  static void exportNow(frmExport& form) {
    QSignalSpy finished(&form, &frmExport::exportFinished);
    form.SScmdExport_Click();
    if (form.isExporting()) {
      ASSERT_TRUE(finished.wait(60000));
    }
  }
  // Answers the message; a Yes to the replace writes the file on the worker thread: wait for it.
  static void answerNow(frmExport& form, int32_t button) {
    QSignalSpy finished(&form, &frmExport::exportFinished);
    form.answerMessage(button);
    if (form.isExporting()) {
      ASSERT_TRUE(finished.wait(60000));
    }
  }
  // Shows a screen started for the host, its signals heard by `owner`.
  static void showForHost(ExportScreen& screen, RecordingOwner& owner) {
    owner.listenTo(&screen);
    screen.Show();
  }
  static QString messageText(const frmExport& form) {
    return form.message() ? form.message()->findChild<QLabel*>(QStringLiteral("lblTitle"))->text() : QString();
  }
  static void shot(QWidget& w, const char* name) {
    w.resize(1100, 760);
    EXPECT_TRUE(w.grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-%1.png").arg(QString::fromLatin1(name)))));
  }
  void chooseFile(frmExport& form, const QString& folder, const QString& name) {
    form.SScmdChangeFilename_Click();
    form.DirList_Click(folder);
    child<QLineEdit>(form, "txtSaveFileName")->setText(name);
    form.SScmdOK_Click();
  }
};

TEST_F(FrmExportTest, AtStartTodayAllDataTheScreenTabAndAllTestsAreChosen) {
  frmExport form(frmExport::StartedBy::User, &drives);
  EXPECT_EQ(form.selection().dtStartDate, at(14, 0));
  EXPECT_EQ(form.selection().dtEndDate, platform::OleDate::fromParts(2026, 3, 14, 23, 59, 59));
  EXPECT_EQ(form.selection().nDataType, 0);
  EXPECT_EQ(form.exportMethod(), 0);
  EXPECT_EQ(form.selection().nSortBy, -1);
  EXPECT_EQ(form.delimiter(), QStringLiteral("\t"));
  EXPECT_EQ(form.fileName(), frmExport::DefaultFileName());
  auto* tests = child<QListWidget>(form, "mlstTests");
  EXPECT_EQ(tests->currentRow(), 0);
  EXPECT_EQ(tests->item(0)->text(), Globals().text(9));
  EXPECT_EQ(tests->count(), 3);  // all, TSH, FT4
  EXPECT_FALSE(child<QGroupBox>(form, "fraPatientSort")->isEnabled());
  EXPECT_FALSE(child<QGroupBox>(form, "fraFileInfo")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(form, "SScmdEjectUSB")->isEnabled());
  form.show();
  shot(form, "screen");

  drives.Arrive({QStringLiteral("stick"), stick.path(), QStringLiteral("STICK")});
  frmExport withStick(frmExport::StartedBy::User, &drives);
  EXPECT_TRUE(child<QPushButton>(withStick, "SScmdEjectUSB")->isEnabled());
}

TEST_F(FrmExportTest, TheDateRangeStandsOnOneLineAtScreenSizes) {
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  auto* range = child<QLabel>(form, "lblDateTime");
  ASSERT_FALSE(range->text().isEmpty());
  for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(size.width());
    form.resize(size);
    QApplication::processEvents();
    const QFontMetrics metrics(range->font());
    const QRect needed = metrics.boundingRect(range->contentsRect(), Qt::TextWordWrap, range->text());
    EXPECT_LE(metrics.horizontalAdvance(range->text()), range->contentsRect().width()) << range->text().toStdString();
    EXPECT_LT(needed.height(), 2 * metrics.lineSpacing()) << range->text().toStdString();
    EXPECT_TRUE(form.grab().save(platform::testing::screenshotPath(
        QStringLiteral("vl-export-range-%1x%2.png").arg(form.width()).arg(form.height()))));
  }
}

// Read in German and in French, every text the window (each data type, the save panel), the paged view
// and the boxes of a file export and of a print show is a text of the catalogue, or data.
TEST_F(FrmExportTest, EveryTextItShowsIsACatalogueTextInGermanAndInFrench) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const int32_t language : common::testsupport::kWalkedLanguages) {
    SCOPED_TRACE(language);
    const common::testsupport::SpokenLanguage spoken(language);
    Globals().g_objStringRetriever = std::make_shared<platform::TextServer>(language);
    frmExport form(frmExport::StartedBy::User, &drives);
    form.show();
    const QString file = QDir(folder.path()).filePath(QStringLiteral("ResultData%1.txt").arg(language));
    const common::testsupport::CatalogueWalk walk(
        language, {QDir::toNativeSeparators(file), QDir::toNativeSeparators(folder.path()), Globals().g_sInstrumentID});
    const auto strangers = [&](QWidget& shown) { return walk.said(shown); };
    for (int type = 0; type < 5; ++type) {
      form.SSpnlDataTypeOption_Click(type);
      EXPECT_EQ(strangers(form), "") << type;
    }
    form.SSpnlDataTypeOption_Click(1);
    form.SSpnPatientSort_Click(0);
    form.SScmdChangeFilename_Click();
    form.DirList_Click(folder.path());
    EXPECT_EQ(strangers(form), "") << "save panel";
    form.SScmdCancel_Click();
    exportNow(form);
    ASSERT_NE(form.view(), nullptr);
    EXPECT_EQ(strangers(*form.view()), "");
    form.view()->close();
    form.SSpnlExportMethodOption_Click(1);
    chooseFile(form, folder.path(), QStringLiteral("ResultData%1").arg(language));
    exportNow(form);
    ASSERT_NE(form.message(), nullptr);
    EXPECT_EQ(strangers(*form.message()), "");
    form.answerMessage(common::OK);
    // After a print the box says in the language's words how many rows went where: the printer's
    // words set into the sentence are read too.
    form.SSpnlExportMethodOption_Click(2);
    exportNow(form);
    ASSERT_FALSE(printouts().isEmpty());
    ASSERT_NE(form.message(), nullptr);
    const common::testsupport::CatalogueWalk printed(
        language, {QDir::toNativeSeparators(QFileInfo(printouts().last()).absolutePath())},
        common::testsupport::CatalogueWalk::Placeholders::DataOrCatalogue);
    EXPECT_EQ(printed.said(*form.message()), "") << form.lastMessage().toStdString();
    if (language == globals::GERMAN) shot(*form.message(), "printed-de");
    form.answerMessage(common::OK);
  }
}

TEST_F(FrmExportTest, EveryDataTypeClearsTheSortAndOnlyPatientsEnableIt) {
  frmExport form(frmExport::StartedBy::User, &drives);
  for (int type = 0; type < 5; ++type) {
    SCOPED_TRACE(type);
    form.SSpnlDataTypeOption_Click(1);
    form.SSpnPatientSort_Click(1);
    EXPECT_EQ(form.selection().nSortBy, 1);
    form.SSpnlDataTypeOption_Click(type);
    EXPECT_EQ(form.selection().nDataType, type);
    EXPECT_EQ(form.selection().nSortBy, -1);
    EXPECT_EQ(child<QGroupBox>(form, "fraPatientSort")->isEnabled(), type == 1);
  }
  form.SSpnlExportMethodOption_Click(1);
  EXPECT_TRUE(child<QGroupBox>(form, "fraFileInfo")->isEnabled());
  form.optDelimiter_Click(1);
  EXPECT_EQ(form.delimiter(), QStringLiteral(","));
}

TEST_F(FrmExportTest, TheSavePanelKeepsTheNameInsideTheChosenFolder) {
  frmExport form(frmExport::StartedBy::User, &drives);
  QTemporaryDir folder;
  const struct { const char* typed; QString fileName; QString message; } cases[] = {
      {"report", QDir(folder.path()).filePath(QStringLiteral("report.txt")), {}},
      {"report.TXT", QDir(folder.path()).filePath(QStringLiteral("report.TXT")), {}},
      {"   ", {}, Globals().text(1174)},
      {"../escape", {}, Globals().text(1495)},
      {"sub/escape", {}, Globals().text(1495)},
      {"..", {}, Globals().text(1495)},
  };
  form.show();
  form.SScmdChangeFilename_Click();
  form.DirList_Click(folder.path());
  shot(form, "save-panel");
  form.SScmdCancel_Click();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString before = form.fileName();
    chooseFile(form, folder.path(), QString::fromLatin1(c.typed));
    if (c.message.isEmpty()) {
      EXPECT_EQ(form.fileName(), c.fileName);
      EXPECT_FALSE(child<QGroupBox>(form, "SSpnlSaveToFile")->isVisible());
    } else {
      EXPECT_EQ(form.fileName(), before);
      EXPECT_EQ(form.lastMessage(), c.message);
      form.answerMessage(common::OK);
      form.SScmdCancel_Click();
    }
  }
}

TEST_F(FrmExportTest, TheScreenExportShowsTheRowsInThePagedView) {
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  form.SSpnlDataTypeOption_Click(1);
  form.SSpnPatientSort_Click(0);
  exportNow(form);
  ASSERT_NE(form.view(), nullptr);
  EXPECT_TRUE(form.view()->isVisible());
  const QList<QStringList> rows = form.view()->shownRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0][COL_NAME], QStringLiteral("Brown, Jr., Bob"));
  EXPECT_EQ(rows[1][COL_NAME], QStringLiteral("Smith, Ann"));
  EXPECT_EQ(rows[0][COL_CUP], QStringLiteral("004"));
  form.view()->resize(1100, 760);
  EXPECT_TRUE(form.view()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-screen-export.png"))));
  form.view()->SScmdClose_Click();
  EXPECT_EQ(form.view(), nullptr);

  form.SSpnlDataTypeOption_Click(4);  // no verifiers
  exportNow(form);
  EXPECT_EQ(form.lastMessage(), Globals().text(1095));
  EXPECT_EQ(form.view(), nullptr);
  EXPECT_FALSE(form.isEnabled());
  form.answerMessage(common::OK);
  EXPECT_TRUE(form.isEnabled());
}

TEST_F(FrmExportTest, TheFileExportAsksBeforeReplacingAndADriveMessageWaitsForTheAnswer) {
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  form.SSpnlExportMethodOption_Click(1);
  form.optDelimiter_Click(1);
  chooseFile(form, stick.path(), QStringLiteral("ResultData"));
  const QString file = form.fileName();
  exportNow(form);
  // Done, which file, and how many rows.
  EXPECT_EQ(form.lastMessage(), Globals().text(234) + QLatin1Char('\n') + QDir::toNativeSeparators(file) + QStringLiteral("\n3 rows"));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray first = written.readAll();
  written.close();
  EXPECT_EQ(first.count("\r\n"), 3);
  EXPECT_TRUE(first.contains(",P-100,Brown; Jr.; Bob,ADJ,,12.5,pmol/L,")) << first.toStdString();
  form.answerMessage(common::OK);

  // The file now exists: the next export asks, and a drive arriving meanwhile waits.
  exportNow(form);
  EXPECT_EQ(form.lastMessage(), Globals().text(231));
  shot(form, "replace-question");
  EXPECT_TRUE(form.message()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-replace-message.png"))));
  drives.Arrive({QStringLiteral("stick2"), QStringLiteral("/media/other"), QStringLiteral("OTHER")});
  EXPECT_EQ(messageText(form), Globals().text(231));
  EXPECT_EQ(form.queuedMessages(), 1);
  form.answerMessage(common::NO);
  EXPECT_FALSE(form.overwriteConfirmed());
  EXPECT_EQ(form.queuedMessages(), 0);
  EXPECT_EQ(messageText(form), Globals().text(1474) + QStringLiteral(" /media/other"));
  form.answerMessage(common::OK);

  QFile::remove(file);
  QFile::copy(QStringLiteral(VL_EXPORT_TESTS "/readcsv.py"), file);  // something else in its place
  exportNow(form);
  answerNow(form, common::YES);
  EXPECT_TRUE(form.lastMessage().startsWith(Globals().text(234) + QLatin1Char('\n') + QDir::toNativeSeparators(file)));
  EXPECT_FALSE(form.overwriteConfirmed());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), first);
  form.answerMessage(common::OK);
  exportNow(form);
  EXPECT_EQ(form.lastMessage(), Globals().text(231));  // asks again
}

// A formatter whose first result waits until the test says the window's event loop has turned.
class SlowFormatter : public FakeResultFormatter {
 public:
  SlowFormatter(std::shared_future<void> go, bool* waitedForTheLoop)
      : FakeResultFormatter(std::make_shared<Script>()), m_go(std::move(go)), m_waited(waitedForTheLoop) {}
  QString FormatResult(int32_t lResultID, bool bDisplayQualOnly) override {
    if (!m_asked) {
      m_asked = true;
      *m_waited = m_go.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    }
    return FakeResultFormatter::FormatResult(lResultID, bDisplayQualOnly);
  }

 private:
  std::shared_future<void> m_go;
  bool* m_waited;
  bool m_asked = false;
};

// The progress words come from the text catalogue in the text server's language: German here.
TEST_F(FrmExportTest, RowsAreGatheredOffTheWindowsThreadAndASecondExportWaits) {
  Globals().g_objStringRetriever = std::make_shared<platform::TextServer>(globals::GERMAN);
  std::promise<void> loopTurned;
  bool waitedForTheLoop = false;
  frmExport form(frmExport::StartedBy::User, &drives, std::make_unique<SlowFormatter>(loopTurned.get_future().share(), &waitedForTheLoop));
  form.show();
  form.SSpnlDataTypeOption_Click(1);
  QSignalSpy finished(&form, &frmExport::exportFinished);
  form.SScmdExport_Click();
  ASSERT_TRUE(form.isExporting());
  EXPECT_FALSE(form.isEnabled());
  auto* progress = child<QLabel>(form, "lblExportProgress");
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->text().toStdString(), "Zeilen werden gesammelt...");
  form.SScmdExport_Click();  // taken as nothing while the first runs
  QTimer::singleShot(0, [&] { loopTurned.set_value(); });
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(waitedForTheLoop);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(form.isExporting());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(progress->isVisible());
  ASSERT_NE(form.view(), nullptr);
  EXPECT_EQ(form.view()->shownRows().size(), 2);
}

// A write that waits until the test says the window's event loop has turned; it then writes as the
// window would.
class SlowWriteExport : public frmExport {
 public:
  SlowWriteExport(IRemovableDrives* drives, std::shared_future<void> go)
      : frmExport(frmExport::StartedBy::User, drives), m_go(std::move(go)) {}
  // The write uses this object's members: it ends before they go.
  ~SlowWriteExport() override {
    while (isExporting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  bool waitedForTheLoop = false;
  int writes = 0;

 protected:
  ExportFileOutcome writeFile(const QString& sFileName, const QList<docuforge::udtExport>& records, const QString& sDelimiter,
                              bool bOverwriteConfirmed) override {
    ++writes;
    waitedForTheLoop = m_go.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    return frmExport::writeFile(sFileName, records, sDelimiter, bOverwriteConfirmed);
  }

 private:
  std::shared_future<void> m_go;
};

TEST_F(FrmExportTest, TheFileIsWrittenOffTheWindowsThreadAndASecondExportWaits) {
  Globals().g_objStringRetriever = std::make_shared<platform::TextServer>(globals::GERMAN);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::promise<void> loopTurned;
  SlowWriteExport form(&drives, loopTurned.get_future().share());
  form.show();
  form.SSpnlExportMethodOption_Click(1);
  chooseFile(form, folder.path(), QStringLiteral("ResultData"));
  const QString file = form.fileName();
  QSignalSpy finished(&form, &frmExport::exportFinished);
  form.SScmdExport_Click();
  // Gathered first, then written: while the write waits the window is busy and shows what it writes.
  auto* progress = child<QLabel>(form, "lblExportProgress");
  const QString writing = QStringLiteral("Zeilen werden in die Datei geschrieben: ") + QDir::toNativeSeparators(file) + QStringLiteral(" (3 Zeilen)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->text() == writing; }, 60000)) << progress->text().toStdString();
  EXPECT_TRUE(form.isExporting());
  EXPECT_FALSE(form.isEnabled());
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(finished.isEmpty());
  form.SScmdExport_Click();  // taken as nothing while the first runs
  QTimer::singleShot(0, [&] { loopTurned.set_value(); });
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(form.waitedForTheLoop);
  EXPECT_EQ(form.writes, 1);
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(form.isExporting());
  EXPECT_FALSE(progress->isVisible());
  // Told as before: the file written, named, with its rows; the window is free again after OK. The box
  // is of one language (here German, the text server's).
  EXPECT_EQ(form.lastMessage(), QStringLiteral("Die Ergebnisse wurden exportiert.\n") + QDir::toNativeSeparators(file) +
                                    QStringLiteral("\n3 Zeilen"))
      << form.lastMessage().toStdString();
  form.answerMessage(common::OK);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_TRUE(QFileInfo::exists(file));
}

// The export screen on a full stick, over an earlier export: the user says Yes to the replace and is
// told the disk is full, with the file; the earlier export stays whole and nothing else is left on
// the stick. With room again the same export is written.
TEST_F(FrmExportTest, AFileExportOnAFullStickSaysSoAndKeepsTheEarlierExport) {
  platform::testing::FullFolder full;
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  form.SSpnlExportMethodOption_Click(1);
  chooseFile(form, full.path(), QStringLiteral("ResultData"));
  const QString file = form.fileName();
  QFile earlier(file);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("the earlier export\r\n");
  earlier.close();
  full.fill();
  exportNow(form);
  EXPECT_EQ(form.lastMessage(), Globals().text(231));
  answerNow(form, common::YES);
  EXPECT_EQ(form.lastMessage(), common::ErrorText::namingFile(Globals().text(217), file));
  EXPECT_TRUE(form.message()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-disk-full-message.png"))));
  form.answerMessage(common::OK);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("the earlier export\r\n"));
  earlier.close();
  EXPECT_EQ(full.entries(), QStringList{QFileInfo(file).fileName()});

  full.free();
  exportNow(form);
  answerNow(form, common::YES);
  EXPECT_TRUE(form.lastMessage().startsWith(Globals().text(234)));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll().count("\r\n"), 3);
}

TEST_F(FrmExportTest, ThePrinterExportPrintsTheRowsInOrder) {
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  form.SSpnlExportMethodOption_Click(2);
  common::testsupport::shootAtScreenSizes(form, QStringLiteral("vl-export-screen"));
  shot(form, "printer");
  exportNow(form);
  ASSERT_EQ(printouts().size(), 1);
  const QString text = pdfText(printouts().last());
  const qsizetype brown = text.indexOf(QStringLiteral("Brown, Jr., Bob"));
  const qsizetype smith = text.indexOf(QStringLiteral("Smith, Ann"));
  const qsizetype control = text.indexOf(controlName());
  ASSERT_GE(brown, 0) << text.toStdString();
  // Sorted by analysis time: Brown 09:03, Smith 09:05, the control 09:10.
  EXPECT_LT(brown, smith);
  EXPECT_LT(smith, control);
  EXPECT_EQ(form.view(), nullptr);
  // The window says how many rows went where.
  EXPECT_EQ(form.lastMessage().toStdString(),
            QStringLiteral("3 rows printed to PDF files in %1.").arg(QFileInfo(printouts().last()).absolutePath()).toStdString());
}

// The printed export under a print service that answers nothing: the rows are printed off the window's
// thread, which turns its events, says what it prints and keeps Close usable while the service holds the question; the
// service is asked once, and at the end the window says how many rows went where (the folder
// "printouts" and why no queue took them), where the PDF is.
TEST_F(FrmExportTest, ThePrinterExportPrintsOffTheWindowsThreadAndSaysWhereThePagesWent) {
  const reporting::testing::SilentPrintService service;
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  frmExport form(frmExport::StartedBy::User, &drives);
  form.show();
  form.SSpnlExportMethodOption_Click(2);
  QSignalSpy finished(&form, &frmExport::exportFinished);
  form.SScmdExport_Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.scheduler().unanswered() >= 1; }, 60000));
  // An event posted while the service holds the question is handled before the print's end, which is
  // posted only once the question's wait is over.
  auto* progress = child<QLabel>(form, "lblExportProgress");
  bool turned = false;
  bool printingWhenTurned = false;
  QString progressWhenTurned;
  QTimer::singleShot(0, &form, [&] {
    turned = true;
    // No second Export meanwhile, but Close: the program's end cuts the print.
    printingWhenTurned = form.isExporting() && !child<QPushButton>(form, "SScmdExport")->isEnabled() &&
                         child<QPushButton>(form, "SScmdClose")->isEnabled() && progress->isVisible();
    progressWhenTurned = progress->text();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, 60000));
  EXPECT_TRUE(printingWhenTurned);
  EXPECT_EQ(progressWhenTurned.toStdString(), "Printing 3 rows ...");
  form.resize(1024, 768);
  EXPECT_TRUE(form.grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-printing.png"))));

  ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(form.isExporting());
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(service.scheduler().unanswered(), 1);
  const QStringList printed = QDir(service.printouts()).entryList({QStringLiteral("*.pdf")});
  ASSERT_EQ(printed.size(), 1);
  EXPECT_TRUE(pdfText(QDir(service.printouts()).filePath(printed[0])).contains(QStringLiteral("Smith, Ann")));
  EXPECT_EQ(form.lastMessage().toStdString(),
            QStringLiteral("3 rows printed to PDF files in %1%2.").arg(service.printouts(), service.why()).toStdString());
  EXPECT_EQ(messageText(form).toStdString(), form.lastMessage().toStdString());
  EXPECT_TRUE(form.message()->grab().save(platform::testing::screenshotPath(QStringLiteral("vl-export-printed-message.png"))));
  form.answerMessage(common::OK);
  EXPECT_TRUE(form.isEnabled());
}

// The program's end while its printer export waits on a print service that holds the job: the export
// screen started and ended as vl-export is (ProgramStart), exporting to the printer, and ended by its
// Close (usable while the print is under way), by its window closed, or by SIGTERM. The end cuts the
// print's wait (the pool's work is waited for at the end) and says which print was not made; nothing
// goes to the folder "printouts". Run as a child process of the test below.
constexpr const char* kPrintEndChild = "VL_EXPORT_PRINT_END_CHILD";
constexpr const char* kPrintHeld = "the printer export is held by the print service";

TEST_F(FrmExportTest, PrintEndChild) {
  if (!common::testsupport::isSignalledChild(kPrintEndChild)) GTEST_SKIP() << "the program of the end test: runs only as its child";
  const reporting::testing::SilentPrintService& service = common::testsupport::heldPrintService();
  ASSERT_TRUE(service.listening()) << "no listener on 127.0.0.1";
  common::ProgramStart start({QStringLiteral("vl-export"), QStringLiteral("Result Export"), QString()});
  ASSERT_EQ(common::testsupport::startProgram(start), common::ProgramStart::kDone);
  int code = -1;
  {
    frmExport form(frmExport::StartedBy::User, &drives);
    form.show();
    form.SSpnlExportMethodOption_Click(2);
    form.SScmdExport_Click();
    ASSERT_TRUE(common::testsupport::sayReadyOnceHeld(service, kPrintHeld));
    // Pressed as a person presses it: a disabled Close takes no click.
    common::testsupport::endOnceRunning(form, [&form] { form.findChild<QPushButton*>(QStringLiteral("SScmdClose"))->click(); });
    code = start.exec();
  }
  EXPECT_EQ(code, common::ProgramStart::kDone);
  EXPECT_TRUE(QDir(service.printouts()).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

TEST(FrmExportEnd, EveryEndDuringAPrinterExportHeldByTheServiceEndsTheProgramAtOnceWithThePrintNotMade) {
  common::testsupport::expectEveryEndCutsThePrint(kPrintEndChild, QStringLiteral("FrmExportTest.PrintEndChild"), kPrintHeld,
                                                  QStringLiteral("the printer export of 3 rows"),
                                                  QStringLiteral("Result Export was asked to end"),
                                                  {common::testsupport::EndBy::OwnButton, common::testsupport::EndBy::LastWindowClosed,
                                                   common::testsupport::EndBy::Signal, common::testsupport::EndBy::HangUp});
}

TEST_F(FrmExportTest, ARemovedDriveSetsTheFileBackAndEjectGoesThroughTheDrives) {
  drives.Arrive({QStringLiteral("stick"), stick.path(), QStringLiteral("STICK")});
  frmExport form(frmExport::StartedBy::User, &drives);
  form.SSpnlExportMethodOption_Click(1);
  chooseFile(form, stick.path(), QStringLiteral("out"));
  form.SScmdEjectUSB_Click();
  EXPECT_EQ(drives.Ejected(), QStringList{QStringLiteral("stick")});
  EXPECT_EQ(messageText(form), Globals().text(1494) + QLatin1Char(' ') + stick.path());
  EXPECT_EQ(form.message()->timer().interval(), 5000);
  EXPECT_EQ(form.fileName(), frmExport::DefaultFileName());
  EXPECT_EQ(form.exportMethod(), 0);
  EXPECT_FALSE(child<QPushButton>(form, "SScmdEjectUSB")->isEnabled());
}

TEST_F(FrmExportTest, ForTheHostTheScreenReportsEnablingAndClosing) {
  Globals().g_bStandalone = false;
  RecordingOwner owner;
  frmExport form(frmExport::StartedBy::Host, &drives);
  owner.listenTo(&form);
  form.Load();
  form.SSpnlDataTypeOption_Click(4);
  exportNow(form);  // nothing found: a message
  form.answerMessage(common::OK);
  const common::frmMessage* before = form.message();
  drives.Arrive({QStringLiteral("stick"), stick.path(), QStringLiteral("STICK")});
  EXPECT_EQ(form.message(), before);  // no message for the host, only the drive list
  form.SScmdClose_Click();
  EXPECT_EQ(owner.events, (QStringList{"FormEnabled 0", "FormEnabled 1", "CloseForm"}));
  EXPECT_TRUE(child<QPushButton>(form, "SScmdEjectUSB")->isEnabled());
}

TEST_F(FrmExportTest, ForTheHostAnUnansweredErrorEndsInFatalErrorAndTheScreenUnloads) {
  Globals().g_bStandalone = false;
  RecordingOwner owner;
  ExportScreen screen(&drives);
  showForHost(screen, owner);
  ASSERT_NE(screen.form(), nullptr);
  const QString database = platform::SettingsStore::value(QStringLiteral("Paths"), QStringLiteral("PATH_TO_MAINDB")).value_or(QString());
  setPath(QStringLiteral("PATH_TO_MAINDB"), folderPath(QStringLiteral("missing/main.db")));
  {
    QSignalSpy finished(screen.form(), &frmExport::exportFinished);
    child<QPushButton>(*screen.form(), "SScmdExport")->click();
    if (screen.form()->isExporting()) {
      ASSERT_TRUE(finished.wait(60000));
    }
  }
  ASSERT_FALSE(owner.events.isEmpty());
  EXPECT_TRUE(owner.events.last().startsWith(QStringLiteral("FatalError ")));
  EXPECT_TRUE(owner.events.last().endsWith(QStringLiteral("|frmExport::SScmdExport_Click"))) << owner.events.last().toStdString();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(screen.form(), nullptr);
  setPath(QStringLiteral("PATH_TO_MAINDB"), database);
  screen.Show();  // a new screen
  ASSERT_NE(screen.form(), nullptr);
  EXPECT_TRUE(screen.form()->isVisible());
}

// A print that fails off the window's thread reaches the person as the fatal error, with what the
// report writer knows more: the layout file it could not read.
TEST_F(FrmExportTest, ForTheHostAFailedPrintIsTheFatalErrorWithTheFileAndTheReason) {
  Globals().g_bStandalone = false;
  RecordingOwner owner;
  ExportScreen screen(&drives);
  showForHost(screen, owner);
  ASSERT_NE(screen.form(), nullptr);
  const QString layouts = folderPath(QStringLiteral("no-layouts/"));
  setPath(QStringLiteral("PATH_TO_REPORTS"), layouts);
  screen.form()->SSpnlExportMethodOption_Click(2);
  exportNow(*screen.form());
  ASSERT_FALSE(owner.events.isEmpty());
  EXPECT_TRUE(owner.events.last().endsWith(QStringLiteral("|frmExport::ExportToPrinter|frmExport::SScmdExport_Click")))
      << owner.events.last().toStdString();
  ASSERT_EQ(owner.fatalDescriptions.size(), 1);
  EXPECT_TRUE(owner.fatalDescriptions[0].contains(layouts)) << owner.fatalDescriptions[0].toStdString();
}

}  // namespace
}  // namespace outfeed::testing

namespace outfeed::testing {
namespace {

// Standalone, the fatal message is the message form with the critical icon and the title "Fatal Error":
// the error's source, CR LF, its number, ": " and its description.
TEST_F(FrmExportTest, TheFatalMessageHasTheCriticalIconAndItsTitle) {
  QString title;
  QString text;
  QImage icon;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    title = modal->windowTitle();
    text = modal->findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
    icon = modal->findChild<QLabel*>(QStringLiteral("imgIcon"))->pixmap().toImage();
    modal->findChild<QPushButton*>(QStringLiteral("SScmdAction0"))->click();
  });
  frmExport::ShowFatalMessage(91, QStringLiteral("frmExport::Form_Load"), QStringLiteral("Object variable not set"));
  EXPECT_EQ(title, QStringLiteral("Fatal Error"));
  EXPECT_EQ(text, QStringLiteral("frmExport::Form_Load\r\n91: Object variable not set"));
  const int side = icon.width();
  ASSERT_GT(side, 0);
  EXPECT_EQ(icon, QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side).toImage());
  EXPECT_NE(icon, QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side).toImage());
}

}  // namespace
}  // namespace outfeed::testing
